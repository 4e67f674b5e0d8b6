// The hidden browser behind a TLS front on 127.0.0.1 that speaks HTTP/2 as
// readily as HTTP/1.1, as most https sites do (nghttpx, in front of the
// tests' own loopback servers). A page far larger than the browser reads must
// be refused with no more of it held than the page limit and the read-ahead
// allow, even when the UI thread is busy elsewhere while the page pours in.
#include "TransferFixture.h"
#include "WebBrowserFixture.h"
#include "support/RawServer.h"
#include "support/ResidentMemory.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <openssl/pem.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using md::WebBrowser;
using md::test::hugePage;
using md::test::load;
using md::test::loopbackCertificate;
using md::test::RawServer;
using md::test::RecordingPlatform;
using md::test::resetPeak;
using md::test::statusKb;
using md::test::TestServer;

namespace {

constexpr qint64 kMb = 1024 * 1024;

// What `write` puts in a PEM buffer.
template <typename Write>
QByteArray pem(Write write)
{
    BIO *bio = BIO_new(BIO_s_mem());
    write(bio);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray bytes(data, static_cast<qsizetype>(size));
    BIO_free(bio);
    return bytes;
}

// A port on 127.0.0.1 that was free a moment ago: the system's pick, let go
// at once.
int freePort()
{
    return md::test::RefusingPort().port();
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
        // The tests' own certificate, which this process trusts already.
        const md::test::LoopbackCertificate &certificate = loopbackCertificate();
        ASSERT_TRUE(write(QStringLiteral("key.pem"), pem([&](BIO *bio) {
                              return PEM_write_bio_PrivateKey(bio, certificate.key, nullptr, nullptr, 0, nullptr,
                                                              nullptr);
                          })));
        ASSERT_TRUE(write(QStringLiteral("cert.pem"),
                          pem([&](BIO *bio) { return PEM_write_bio_X509(bio, certificate.cert); })));
        ASSERT_TRUE(write(QStringLiteral("empty.conf"), QByteArray()));
    }

    void TearDown() override
    {
        if (m_front.state() != QProcess::NotRunning) {
            m_front.kill();
            m_front.waitForFinished(5000);
        }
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
