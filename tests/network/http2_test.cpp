// The hidden browser behind a TLS front on 127.0.0.1 that speaks HTTP/2 as
// readily as HTTP/1.1, as most https sites do (nghttpx, in front of the
// tests' own loopback servers). A page far larger than the browser reads must
// be refused with no more of it held than the page limit and the read-ahead
// allow, even when the UI thread is busy elsewhere while the page pours in.
#include "WebBrowserFixture.h"
#include "support/RawServer.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using md::WebBrowser;
using md::test::hugePage;
using md::test::load;
using md::test::RawServer;
using md::test::RecordingPlatform;
using md::test::TestServer;

namespace {

constexpr qint64 kMb = 1024 * 1024;

// Resident memory figures of this process, in KB.
long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Makes the peak resident figure start again from the present one.
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

QByteArray pem(int (*write)(BIO *, void *), void *what)
{
    BIO *bio = BIO_new(BIO_s_mem());
    write(bio, what);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray bytes(data, static_cast<qsizetype>(size));
    BIO_free(bio);
    return bytes;
}

// A key and a self-signed certificate for 127.0.0.1, made at test time.
struct Certificate {
    QByteArray keyPem;
    QByteArray certPem;

    Certificate()
    {
        EVP_PKEY *key = EVP_EC_gen("P-256");
        X509 *cert = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_set_version(cert, 2);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
        X509_set_pubkey(cert, key);
        X509_NAME *name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1,
                                   -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        X509_EXTENSION *san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1");
        X509_add_ext(cert, san, -1);
        X509_EXTENSION_free(san);
        X509_sign(cert, key, EVP_sha256());
        keyPem = pem(
            [](BIO *bio, void *k) {
                return PEM_write_bio_PrivateKey(bio, static_cast<EVP_PKEY *>(k), nullptr, nullptr, 0, nullptr, nullptr);
            },
            key);
        certPem = pem([](BIO *bio, void *c) { return PEM_write_bio_X509(bio, static_cast<X509 *>(c)); }, cert);
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

// A port on 127.0.0.1 that was free a moment ago.
int freePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

bool accepts(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<quint16>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

class Http2Front : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Debian installs it where a user's PATH may not look.
        m_program = QStandardPaths::findExecutable(QStringLiteral("nghttpx"));
        if (m_program.isEmpty())
            m_program = QStandardPaths::findExecutable(
                QStringLiteral("nghttpx"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
        if (m_program.isEmpty())
            GTEST_SKIP() << "nghttpx is not installed (Debian package nghttp2-proxy)";
        ASSERT_TRUE(m_dir.isValid());
        const Certificate certificate;
        ASSERT_TRUE(write(QStringLiteral("key.pem"), certificate.keyPem));
        ASSERT_TRUE(write(QStringLiteral("cert.pem"), certificate.certPem));
        ASSERT_TRUE(write(QStringLiteral("empty.conf"), QByteArray()));
        QSslConfiguration trusting = m_savedSsl;
        trusting.addCaCertificate(QSslCertificate(certificate.certPem));
        QSslConfiguration::setDefaultConfiguration(trusting);
        m_trusting = true;
    }

    void TearDown() override
    {
        if (m_front.state() != QProcess::NotRunning) {
            m_front.kill();
            m_front.waitForFinished(5000);
        }
        if (m_trusting)
            QSslConfiguration::setDefaultConfiguration(m_savedSsl);
    }

    bool write(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    // Starts the front: `catchAll` answers every path but those of `routes`
    // (path, backend port). Another program may take the port between its
    // pick and the front's bind: then another port is tried.
    void startFront(int catchAll, const std::vector<std::pair<QString, int>> &routes)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            m_port = freePort();
            QStringList args{QStringLiteral("--conf=") + m_dir.filePath(QStringLiteral("empty.conf")),
                             QStringLiteral("--single-process"),
                             QStringLiteral("--workers=1"),
                             QStringLiteral("--no-ocsp"),
                             QStringLiteral("--errorlog-file=") + m_dir.filePath(QStringLiteral("error.log")),
                             QStringLiteral("--frontend=127.0.0.1,%1").arg(m_port),
                             QStringLiteral("--backend=127.0.0.1,%1").arg(catchAll)};
            for (const auto &route : routes)
                args << QStringLiteral("--backend=127.0.0.1,%1;%2").arg(route.second).arg(route.first);
            args << m_dir.filePath(QStringLiteral("key.pem")) << m_dir.filePath(QStringLiteral("cert.pem"));
            m_front.setProgram(m_program);
            m_front.setArguments(args);
            m_front.setProcessChannelMode(QProcess::MergedChannels);
            m_front.start();
            ASSERT_TRUE(m_front.waitForStarted(5000)) << m_front.errorString().toStdString();
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (m_front.state() == QProcess::Running && !accepts(m_port) && std::chrono::steady_clock::now() < until)
                m_front.waitForFinished(10);
            if (m_front.state() == QProcess::Running && accepts(m_port))
                return;
            m_front.kill();
            m_front.waitForFinished(5000);
        }
        QFile log(m_dir.filePath(QStringLiteral("error.log")));
        log.open(QIODevice::ReadOnly);
        FAIL() << "the TLS front did not start: " << log.readAll().toStdString();
    }

    QString url(const QString &path) const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port) + path; }

    RecordingPlatform platform;
    QSslConfiguration m_savedSsl = QSslConfiguration::defaultConfiguration();
    bool m_trusting = false;
    QTemporaryDir m_dir;
    QString m_program;
    QProcess m_front;
    int m_port = 0;
};

} // namespace

TEST_F(Http2Front, PagePastTheLimitIsRefusedWithLittleHeldWhileTheUiThreadIsBusy)
{
    // The most a page's server gets out when the browser holds its bound:
    // 16 MB of page, the 1 MiB read-ahead, and what the system and the front
    // hold on the way.
    constexpr qint64 kMostSent = 40 * kMb;
    // What the server makes up at most, so that a browser that reads on
    // without a bound stops the test long before 1 GB.
    constexpr qint64 kAtMost = 256 * kMb;
    // How long the UI thread stays away once the page pours in: until the
    // server stood still this long (its answer is held up by the bound), or
    // got out twice the bound (nothing holds it up).
    constexpr auto kStill = std::chrono::milliseconds(200);

    TestServer server;
    server.serve("/page.html", "<html><body><a href=\"/next\">next</a></body></html>");
    std::atomic<qint64> chunkedSent{0};
    std::atomic<qint64> declaredSent{0};
    std::atomic<bool> asked{false};
    auto counted = [&asked](RawServer::Talk talk) {
        return [&asked, talk](int socket, const std::function<bool()> &running) {
            asked = true;
            talk(socket, running);
        };
    };
    RawServer chunked(counted(hugePage(true, chunkedSent, kAtMost)));
    RawServer declared(counted(hugePage(false, declaredSent, kAtMost)));
    startFront(server.port(), {{QStringLiteral("/chunked"), QUrl(chunked.url(QString())).port()},
                               {QStringLiteral("/declared"), QUrl(declared.url(QString())).port()}});
    if (HasFatalFailure())
        return;
    platform.step = 0.001;

    struct Case {
        const char *name;
        QString path;
        std::atomic<qint64> *sent;
    } cases[] = {
        {"1 GB, chunked", QStringLiteral("/chunked"), &chunkedSent},
        {"1 GB, length declared", QStringLiteral("/declared"), &declaredSent},
    };
    WebBrowser browser;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An ordinary page through the same front first, so that the
        // connection is set up before the figures.
        load(browser, url(QStringLiteral("/page.html")));
        ASSERT_TRUE(browser.lastError().isEmpty()) << browser.lastError().toStdString();
        ASSERT_EQ(browser.Document()->getElementsByTagName(QStringLiteral("a")).size(), 1u);

        *c.sent = 0;
        asked = false;
        const long idleKb = statusKb("VmRSS:");
        ASSERT_TRUE(resetPeak());
        browser.Navigate(url(c.path));
        ASSERT_TRUE(RecordingPlatform::waitFor([&] { return asked.load(); }));
        // The UI thread busy elsewhere: no event reaches the browser.
        qint64 last = -1;
        auto lastChange = std::chrono::steady_clock::now();
        const auto until = lastChange + std::chrono::seconds(10);
        while (*c.sent < 2 * kMostSent && std::chrono::steady_clock::now() < until) {
            const auto now = std::chrono::steady_clock::now();
            if (*c.sent != last) {
                last = *c.sent;
                lastChange = now;
            } else if (last > 0 && now - lastChange >= kStill) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(RecordingPlatform::waitFor([&] { return !browser.Busy(); }, 20000));
        const long peakKb = statusKb("VmHWM:");

        EXPECT_TRUE(browser.lastError().startsWith(QStringLiteral("Page larger than 16777216 bytes")))
            << browser.lastError().toStdString();
        EXPECT_LE(*c.sent, kMostSent) << "MB sent: " << *c.sent / kMb;
        EXPECT_LT(peakKb - idleKb, kMostSent / 1024) << "peak resident growth, MB: " << (peakKb - idleKb) / 1024;
    }
}
