/*
 * Tests Transfer, a control that fetches one HTTP or HTTPS address at a time. Execute returns
 * before the answer, waitWhileExecuting blocks until the headers are in, and GetChunkBytes or
 * GetChunkText then hand out the body in bounded pieces while events keep running; Cancel or a new
 * Execute drops what is left. The answers come from httplib servers on their own threads: a plain
 * TestServer in the fixture, and a TlsServer whose certificate is made in memory and trusted
 * through Qt's default TLS configuration. A stalled server thread stays stalled until TearDown
 * sets released, and the fake clock of RecordingPlatform lets time limits run out without real
 * waiting.
 */
#include "platform/Codec.h"
#include "platform/Failure.h"
#include "platform/Transfer.h"
#include "support/RecordingPlatform.h"
#include "support/TestServer.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>

using namespace md;
using namespace md::test;

namespace {

std::string randomBytes(size_t size)
{
    // The seed is fixed, so equal sizes give equal bytes; each test still compares against the
    // very string it served.
    std::mt19937 gen(1234);
    std::string s(size, '\0');
    for (auto &c : s)
        c = static_cast<char>(gen() & 0xFF);
    return s;
}

// The failure number a call raises, or 0 when it raises none.
template <typename F> int failureOf(F &&f)
{
    // Only Failure is caught; any other exception leaves this function and fails the test.
    try {
        f();
    } catch (const Failure &e) {
        return e.number();
    }
    return 0;
}

// A key and a self-signed certificate for 127.0.0.1, made in memory, which
// this process's TLS then trusts.
struct LoopbackCertificate {
    // key is declared before cert, so the key already exists when the constructor body puts it
    // into the certificate.
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *cert = X509_new();

    LoopbackCertificate()
    {
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Version numbers count from zero, so 2 means an X.509 v3 certificate, which is needed to
        // carry the extension added below.
        X509_set_version(cert, 2);
        // Valid from an hour ago until a day ahead, so a small clock difference cannot make it not
        // yet valid.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
        X509_set_pubkey(cert, key);
        X509_NAME *name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
        // Issuer equals subject: the certificate signs itself and is its own authority.
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        // A TLS name check against an IP address looks at the subject alternative name, so the
        // address is given there as well as in the CN.
        X509_EXTENSION *san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1");
        X509_add_ext(cert, san, -1);
        X509_EXTENSION_free(san);
        // Signing comes last: a field or extension changed after this would no longer match the
        // signature.
        X509_sign(cert, key, EVP_sha256());

        // The certificate goes out as PEM into a memory buffer so that Qt can read it; the buffer
        // is freed once the QSslCertificate holds its own copy.
        BIO *bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, cert);
        char *data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        const QSslCertificate qtCert(QByteArray(data, static_cast<int>(size)));
        BIO_free(bio);
        // Every QSslSocket made after this in the process starts from the default configuration
        // and so trusts this certificate, the Transfer's sockets included.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.addCaCertificate(qtCert);
        QSslConfiguration::setDefaultConfiguration(config);
    }
    // Only the OpenSSL objects are freed; the Qt copy stays in the default configuration.
    ~LoopbackCertificate()
    {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

// One per process: two certificates of the same name would confuse the lookup.
const LoopbackCertificate &loopbackCertificate()
{
    // A function-local static is made once, on the first call, and lives until the process ends,
    // so every TlsServer shares one certificate.
    static const LoopbackCertificate certificate;
    return certificate;
}

// An HTTPS server on 127.0.0.1 beside the plain one. Declare the Transfer
// that uses it after it, so that the client's idle connections close first.
struct TlsServer {
    // Members are made in order of declaration: the server, then the thread, then the port, which
    // binds a free port on the already built server.
    httplib::SSLServer server{loopbackCertificate().cert, loopbackCertificate().key};
    std::thread thread;
    int port = server.bind_to_any_port("127.0.0.1");

    TlsServer()
    {
        // The constructor does not return until the server listens, so no request can come before
        // the listen starts.
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::yield();
    }
    ~TlsServer()
    {
        // stop makes listen_after_bind return, and only then can join end.
        server.stop();
        thread.join();
    }
    QString url(const QString &path) const { return QStringLiteral("https://127.0.0.1:%1").arg(port) + path; }
};

// Each test gets a new fake platform, plain server and Transfer; ine is declared last so it is
// destroyed first, before the server it talks to.
class TransferTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The idle hook captures this; clearing it keeps the platform from calling into a fixture
        // that is being torn down.
        platform.onIdle = nullptr;
        // Set before the members are destroyed, so every stalled server thread, and every /huge
        // writer, returns before its server stops.
        released = true;
    }

    // Holds a server thread until the test ends (or a few seconds pass), so
    // a stalled answer never outlives the test by much.
    void stall()
    {
        // stalling counts the threads now held here; fastForwardStalls reads it from the main
        // thread, so it is atomic.
        ++stalling;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!released && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        --stalling;
    }

    // The fake clock runs fast while the server stalls on purpose, so a time
    // limit of the transfer runs out within a few turns.
    void fastForwardStalls()
    {
        platform.onIdle = [this] {
            // Each idle turn moves the fake clock 1.0 ahead, so a RequestTimeout of 10 runs out
            // after about ten turns and takes little real time.
            if (stalling > 0)
                platform.advance(1.0);
        };
    }

    // Serves `body` in pieces of `piece` bytes with its length announced;
    // after `stopAt` bytes it either stalls or breaks the connection.
    enum class After { Nothing, Stall, Close };
    // body->size() is announced as the length; when the provider stops early, the connection ends
    // short of that length.
    void serveStream(const std::string &path, std::shared_ptr<const std::string> body, size_t piece = 1000,
                     size_t stopAt = SIZE_MAX, After after = After::Nothing)
    {
        server.server().Get(path, [=](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(body->size(), "application/octet-stream",
                                     [=](size_t offset, size_t length, httplib::DataSink &sink) {
                                         // Returning false ends the provider; with Stall the
                                         // thread is held first, so the client sees a silent
                                         // connection and not a closed one.
                                         if (offset >= stopAt) {
                                             if (after == After::Stall)
                                                 stall();
                                             return false;
                                         }
                                         // Example: 716877 bytes in pieces of 1000 give 716 full
                                         // pieces and a last one of 877; stopAt - offset only
                                         // bites when a stop point is set.
                                         const size_t n = std::min({length, piece, stopAt - offset});
                                         sink.write(body->data() + offset, n);
                                         return true;
                                     });
        });
    }

    // Reads the whole body in chunks of `size`, checking that no chunk is larger.
    QByteArray readAll(qint64 size)
    {
        QByteArray all;
        // The guard bounds the loop should a body never end; an empty chunk marks the end.
        for (int guard = 0; guard < 1000000; ++guard) {
            const QByteArray chunk = ine.GetChunkBytes(size);
            EXPECT_LE(chunk.size(), size);
            if (chunk.isEmpty())
                break;
            all += chunk;
        }
        return all;
    }

    // Written by server threads, so they outlive the servers.
    std::atomic<bool> released{false};
    std::atomic<int> stalling{0};
    // The offset the /huge writer has reached, read by the test to see how far the server got.
    std::atomic<size_t> sent{0};
    RecordingPlatform platform;
    TestServer server;
    Transfer ine;
};

TEST_F(TransferTest, HeadersAndStatusOfAnAnswer)
{
    std::string acceptEncoding;
    server.server().Get("/h", [&](const httplib::Request &req, httplib::Response &res) {
        acceptEncoding = req.get_header_value("Accept-Encoding");
        res.set_header("X-Melody", "la");
        res.set_content("0123456789", "audio/mpeg");
    });
    ine.Execute(server.url("/h"), QStringLiteral("GET"));
    // True straight after Execute: the call returns without waiting for the server.
    EXPECT_TRUE(ine.StillExecuting()); // returns before the answer
    ine.waitWhileExecuting(true);
    EXPECT_FALSE(ine.StillExecuting());
    EXPECT_EQ(ine.statusCode(), 200);
    EXPECT_EQ(ine.GetHeader("Content-Length"), "10");
    // Header names are matched without regard to case, and a missing header reads as empty.
    EXPECT_EQ(ine.GetHeader("content-length"), "10");
    EXPECT_EQ(ine.GetHeader("X-MELODY"), "la");
    EXPECT_EQ(ine.GetHeader("X-Absent"), "");
    // The request asks for the body unencoded, so the bytes read match Content-Length.
    EXPECT_EQ(acceptEncoding, "identity");
    EXPECT_EQ(ine.GetChunkBytes(2048), "0123456789");
    EXPECT_EQ(ine.GetChunkBytes(2048), "");
    EXPECT_FALSE(ine.failed());
}

TEST_F(TransferTest, ChunksReassembleTheBodyByteForByte)
{
    // Larger than the read-ahead, sent in pieces that do not line up with the chunks.
    auto body = std::make_shared<const std::string>(randomBytes(700 * 1024 + 77));
    serveStream("/song.mp3", body, 1000);
    ine.Execute(server.url("/song.mp3"), QStringLiteral("GET"));
    ine.waitWhileExecuting();
    EXPECT_EQ(ine.GetHeader("Content-Length").toLongLong(), static_cast<qint64>(body->size()));
    QByteArray all;
    int shortChunks = 0;
    // 716877 bytes are 350 chunks of 2048 and a last one of 77; a short chunk earlier would mean a
    // chunk came back before it was full.
    for (QByteArray chunk; !(chunk = ine.GetChunkBytes(2048)).isEmpty();) {
        shortChunks += chunk.size() < 2048;
        all += chunk;
    }
    EXPECT_EQ(shortChunks, 1); // only the last one
    EXPECT_EQ(all.toStdString(), *body);
    EXPECT_EQ(ine.GetChunkBytes(2048), "");
    EXPECT_FALSE(ine.failed());
}

TEST_F(TransferTest, ChunkWaitsForTheAnswerWhenAskedEarly)
{
    server.server().Get("/late", [&](const httplib::Request &, httplib::Response &res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        res.set_content("late body", "text/plain");
    });
    // No waitWhileExecuting here: the first chunk must itself wait the server's 100 ms for the
    // headers and body.
    ine.Execute(server.url("/late"));
    EXPECT_EQ(ine.GetChunkBytes(4), "late");
    // Asking for 100 bytes with 5 left gives those 5.
    EXPECT_EQ(ine.GetChunkBytes(100), " body");
}

TEST_F(TransferTest, TextChunkIsDecodedByTheAnswersCharset)
{
    const QString words = QStringLiteral("음악 검색 결과 - 노래.mp3 똠방각하 ");
    QString longText;
    // Repeated to at least 6000 characters, so every encoded page is longer than the 8192 bytes
    // read below.
    while (longText.size() < 6000)
        longText += words;
    const struct {
        const char *path;
        QByteArray charset;     // bytes made in this charset
        std::string type;       // Content-Type sent
        QByteArray meta;        // <meta> inside the page
    } cases[] = {
        {"/utf8", "UTF-8", "text/html; charset=utf-8", ""},
        {"/euckr-header", "CP949", "text/html; charset=euc-kr", ""},
        {"/euckr-meta", "CP949", "text/html", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=euc-kr\">"},
        {"/plain", "UTF-8", "text/html", ""},
        // Named nowhere and not UTF-8: the code page, as a Korean system reads it.
        {"/euckr-undeclared", "CP949", "text/html", ""},
    };
    for (const auto &c : cases) {
        const QByteArray page = "<html><head>" + c.meta + "</head><body>"
            + codec::encode(longText, c.charset) + "</body></html>";
        ASSERT_GT(page.size(), 8192);
        server.serve(c.path, page.toStdString(), c.type);
        ine.Execute(server.url(QString::fromLatin1(c.path)));
        ine.waitWhileExecuting();
        const QString text = ine.GetChunkText(8192);
        // Drops the rest of the page, so the next case can Execute without a request still under
        // way.
        ine.Cancel();
        EXPECT_TRUE(text.contains(words)) << c.path;
        EXPECT_TRUE(text.startsWith(QStringLiteral("<html>"))) << c.path;
        // Only the first 8192 bytes were taken.
        EXPECT_LT(text.size(), 8192) << c.path;
        EXPECT_FALSE(text.contains(QStringLiteral("</body>"))) << c.path;
    }
}

TEST_F(TransferTest, RequestWhileStillExecutingFailsAndCancelFreesTheControl)
{
    server.server().Get("/slow", [&](const httplib::Request &, httplib::Response &res) {
        stall();
        res.set_content("slow", "text/plain");
    });
    server.serve("/ok", "ok", "text/plain");
    ine.Execute(server.url("/slow"));
    // A second Execute while the first runs raises stillExecuting and leaves the first running.
    EXPECT_EQ(failureOf([&] { ine.Execute(server.url("/ok")); }), Failure::stillExecuting().number());
    EXPECT_TRUE(ine.StillExecuting());
    // Cancel ends the stalled request without counting as a failure; the server thread stays held
    // until TearDown.
    ine.Cancel();
    EXPECT_FALSE(ine.StillExecuting());
    EXPECT_FALSE(ine.failed());
    EXPECT_EQ(ine.GetChunkBytes(10), "");

    ine.Execute(server.url("/ok"), QStringLiteral("GET"));
    ine.waitWhileExecuting();
    EXPECT_EQ(ine.statusCode(), 200);
    EXPECT_EQ(ine.GetChunkBytes(10), "ok");
}

TEST_F(TransferTest, CancelOrNewRequestMidBody)
{
    auto big = std::make_shared<const std::string>(randomBytes(2 * 1024 * 1024));
    auto small = std::make_shared<const std::string>(randomBytes(5000));
    serveStream("/big", big, 16384);
    serveStream("/small", small);

    // A new request after the answer arrived replaces the one being read.
    ine.Execute(server.url("/big"), QStringLiteral("GET"));
    ine.waitWhileExecuting();
    // One chunk of the 2 MiB body is read, then a new Execute drops the rest and the small body
    // reads whole.
    EXPECT_EQ(ine.GetChunkBytes(2048).size(), 2048);
    ine.Execute(server.url("/small"), QStringLiteral("GET"));
    ine.waitWhileExecuting();
    EXPECT_EQ(readAll(2048).toStdString(), *small);

    // Cancel mid-body, then a new request reads whole.
    ine.Execute(server.url("/big"), QStringLiteral("GET"));
    ine.waitWhileExecuting();
    EXPECT_EQ(ine.GetChunkBytes(2048).size(), 2048);
    ine.Cancel();
    EXPECT_EQ(ine.GetChunkBytes(2048), "");
    // After Cancel the old answer's headers are gone too.
    EXPECT_EQ(ine.GetHeader("Content-Length"), "");
    ine.Execute(server.url("/big"), QStringLiteral("GET"));
    ine.waitWhileExecuting();
    EXPECT_EQ(readAll(2048).toStdString(), *big);
    EXPECT_FALSE(ine.failed());
}

TEST_F(TransferTest, CancelFromAnEventWhileAChunkWaits)
{
    auto body = std::make_shared<const std::string>(randomBytes(10000));
    // 1000 bytes arrive, then the server goes silent with 9000 still owed.
    serveStream("/stuck", body, 1000, 1000, After::Stall);
    server.serve("/ok", "ok", "text/plain");
    ine.Execute(server.url("/stuck"), QStringLiteral("GET"));
    ine.waitWhileExecuting();
    // The timer fires from the event loop while GetChunkBytes waits, so that wait must keep
    // processing events; ine is the context, so the timer dies with it.
    QTimer::singleShot(100, &ine, [this] { ine.Cancel(); });
    // The chunk hands over the 1000 bytes that came before the cancel.
    EXPECT_EQ(ine.GetChunkBytes(2048).toStdString(), body->substr(0, 1000));
    EXPECT_FALSE(ine.timedOut());
    EXPECT_FALSE(ine.failed());
    ine.Execute(server.url("/ok"));
    ine.waitWhileExecuting();
    EXPECT_EQ(ine.GetChunkBytes(10), "ok");
}

TEST_F(TransferTest, StalledServerTimesOutAndIsNoCancel)
{
    // Ten on the fake clock, which fastForwardStalls moves while a server thread stalls.
    ine.RequestTimeout = 10;
    fastForwardStalls();
    // Mid-body: the chunk hands over what came, then the body ends.
    auto body = std::make_shared<const std::string>(randomBytes(10000));
    serveStream("/stuck", body, 1000, 1000, After::Stall);
    QElapsedTimer t;
    t.start();
    const double start = platform.elapsed;
    ine.Execute(server.url("/stuck"), QStringLiteral("GET"));
    ine.waitWhileExecuting();
    EXPECT_EQ(ine.GetChunkBytes(2048).toStdString(), body->substr(0, 1000));
    EXPECT_GE(platform.elapsed - start, 10.0); // the limit, on the fake clock
    EXPECT_LT(t.elapsed(), 3000);              // and not in real seconds
    EXPECT_TRUE(ine.timedOut());
    EXPECT_TRUE(ine.failed());
    EXPECT_EQ(ine.lastError(), Failure::timedOut().description());
    EXPECT_EQ(ine.GetChunkBytes(2048), "");
    EXPECT_EQ(ine.GetHeader("Content-Length"), "10000"); // the answer's headers stay readable

    // Before the headers: the wait ends with the time-out failure.
    server.server().Get("/silent", [&](const httplib::Request &, httplib::Response &res) {
        stall();
        res.set_content("late", "text/plain");
    });
    ine.Execute(server.url("/silent"));
    EXPECT_EQ(failureOf([&] { ine.waitWhileExecuting(); }), Failure::timedOut().number());
    EXPECT_TRUE(ine.timedOut());
    ine.Cancel();
    EXPECT_TRUE(ine.timedOut()); // a later cancel does not hide it
}

TEST_F(TransferTest, BodyCutShortEndsTheChunks)
{
    auto body = std::make_shared<const std::string>(randomBytes(10000));
    // The server breaks the connection after 3000 of the 10000 announced bytes.
    serveStream("/cut", body, 1000, 3000, After::Close);
    ine.Execute(server.url("/cut"), QStringLiteral("GET"));
    ine.waitWhileExecuting();
    EXPECT_EQ(ine.GetHeader("Content-Length"), "10000");
    // The 3000 bytes that arrived still read out; the shortfall is marked by failed, not by
    // timedOut.
    EXPECT_EQ(readAll(2048).toStdString(), body->substr(0, 3000));
    EXPECT_TRUE(ine.failed());
    EXPECT_FALSE(ine.timedOut());
}

TEST_F(TransferTest, RefusedConnectionIsANetworkFailure)
{
    RefusingPort refusing;
    ine.Execute(refusing.url(QStringLiteral("/x.mp3")), QStringLiteral("GET"));
    // Only the number is compared, so the empty message given to Failure::network does not matter.
    EXPECT_EQ(failureOf([&] { ine.waitWhileExecuting(); }), Failure::network(QString()).number());
    EXPECT_TRUE(ine.failed());
    EXPECT_FALSE(ine.timedOut());
    EXPECT_FALSE(ine.lastError().isEmpty());
    EXPECT_EQ(ine.GetChunkBytes(2048), "");
}

TEST_F(TransferTest, RedirectsAreFollowedWithinBounds)
{
    server.server().Get("/old", [](const httplib::Request &, httplib::Response &res) {
        res.set_redirect("/new", 301);
    });
    server.server().Get("/hop", [](const httplib::Request &, httplib::Response &res) {
        res.set_redirect("/old", 302);
    });
    server.serve("/new", "new place", "text/plain");
    server.server().Get("/loop", [](const httplib::Request &, httplib::Response &res) {
        res.set_redirect("/loop", 302);
    });
    server.server().Get("/tofile", [](const httplib::Request &, httplib::Response &res) {
        res.set_redirect("file:///etc/passwd", 302);
    });

    ine.Execute(server.url("/hop"));
    ine.waitWhileExecuting(true);
    EXPECT_EQ(ine.statusCode(), 200);
    EXPECT_EQ(ine.GetChunkBytes(100), "new place");

    // /loop redirects to itself without end; /tofile points to a file address, which the control
    // does not take.
    for (const char *path : {"/loop", "/tofile"}) {
        ine.Execute(server.url(QString::fromLatin1(path)));
        EXPECT_NE(failureOf([&] { ine.waitWhileExecuting(); }), 0) << path;
        EXPECT_TRUE(ine.failed()) << path;
        EXPECT_EQ(ine.GetChunkBytes(100), "") << path;
    }
    // At most 11 requests reach /loop before the control gives up.
    EXPECT_LE(server.count("/loop"), 11);
}

TEST_F(TransferTest, OnlyWebAddressesAreTaken)
{
    for (const char *address : {"file:///etc/passwd", "data:text/plain,hello", "ftp://127.0.0.1/a.mp3",
                                "javascript:alert(1)", "mms://127.0.0.1/a.wma", "/relative/a.mp3", ""}) {
        // The failure comes from Execute itself, before any request: a relative path and an empty
        // address raise it too.
        EXPECT_EQ(failureOf([&] { ine.Execute(QString::fromLatin1(address)); }), Failure::badScheme().number())
            << address;
        EXPECT_FALSE(ine.StillExecuting()) << address;
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(TransferTest, ErrorStatusFailsOnlyWhenAskedTo)
{
    server.server().Get("/gone.mp3", [](const httplib::Request &, httplib::Response &res) {
        res.status = 404;
        res.set_content("<html>no such file</html>", "text/html");
    });
    ine.Execute(server.url("/gone.mp3"), QStringLiteral("GET"));
    try {
        // With true, a 404 answer raises a Failure whose text names the status.
        ine.waitWhileExecuting(true);
        ADD_FAILURE() << "no failure raised";
    } catch (const Failure &f) {
        EXPECT_TRUE(f.description().contains(QStringLiteral("404"))) << f.description().toStdString();
    }

    ine.Execute(server.url("/gone.mp3"), QStringLiteral("GET"));
    // With false, the 404 answer reads like any other and counts as no failure.
    ine.waitWhileExecuting(false);
    EXPECT_EQ(ine.statusCode(), 404);
    EXPECT_EQ(ine.GetChunkBytes(2048), "<html>no such file</html>");
    EXPECT_FALSE(ine.failed());
}

TEST_F(TransferTest, ReadAheadStaysBoundedWhileNobodyReads)
{
    // A body far larger than any socket buffer; the server only notes how far
    // it got, so nothing of it is held in memory.
    constexpr size_t kSize = 64 * 1024 * 1024;
    server.server().Get("/huge", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(kSize, "application/octet-stream",
                                 [&](size_t offset, size_t length, httplib::DataSink &sink) {
                                     // One 64 KiB block is written again and again, so the 64 MiB
                                     // body costs no memory; it stops once TearDown sets released.
                                     static const std::string block(65536, 'x');
                                     if (released)
                                         return false;
                                     const size_t n = std::min(length, block.size());
                                     const bool ok = sink.write(block.data(), n);
                                     sent = offset + n;
                                     return ok;
                                 });
    });
    ine.Execute(server.url("/huge"), QStringLiteral("GET"));
    ine.waitWhileExecuting();
    RecordingPlatform::waitFor([] { return false; }, 500);
    // After half a second of events with nobody reading, the server got less than a quarter of the
    // body, so the read-ahead stays bounded.
    EXPECT_LT(sent.load(), kSize / 4);
    EXPECT_EQ(ine.GetChunkBytes(2048), QByteArray(2048, 'x'));
    ine.Cancel();
}

TEST_F(TransferTest, TextPiecesNeverBreakACharacter)
{
    const QString text = QStringLiteral("가나다 음악 ABC 똠방각하 노래 1234 검색결과 끝");
    for (const QByteArray charset : {QByteArray("UTF-8"), QByteArray("CP949")}) {
        const std::string type = "text/plain; charset=" + charset.toStdString();
        server.serve("/" + charset.toStdString(), codec::encode(text, charset).toStdString(), type);
        // Pieces of 1 or 2 bytes are smaller than one Hangul character; joined, the pieces still
        // give back the exact text.
        for (const qint64 piece : {1, 2, 3, 5, 7}) {
            ine.Execute(server.url(QStringLiteral("/") + QString::fromLatin1(charset)));
            ine.waitWhileExecuting();
            QString all;
            for (QString chunk; !(chunk = ine.GetChunkText(piece)).isEmpty();)
                all += chunk;
            EXPECT_EQ(all, text) << charset.constData() << " in pieces of " << piece;
        }
    }
}

TEST_F(TransferTest, ControlDeletedWhileAChunkWaits)
{
    auto body = std::make_shared<const std::string>(randomBytes(10000));
    serveStream("/stuck", body, 1000, 1000, After::Stall);
    // The QPointer turns null when the control is deleted, so the test can see that it is gone.
    QPointer<Transfer> control = new Transfer;
    control->Execute(server.url("/stuck"), QStringLiteral("GET"));
    control->waitWhileExecuting();
    // The timer deletes the control while it waits inside GetChunkBytes; that call must still
    // return what it had.
    QTimer::singleShot(100, control.data(), [control] { delete control.data(); });
    EXPECT_EQ(control->GetChunkBytes(2048).toStdString(), body->substr(0, 1000));
    EXPECT_TRUE(control.isNull());
    delete control.data(); // still there only when the test failed
}

TEST_F(TransferTest, HttpsReadsWholeWithTheSameBoundedReadAhead)
{
    ASSERT_TRUE(QSslSocket::supportsSsl());
    TlsServer tls;
    auto body = std::make_shared<const std::string>(randomBytes(600 * 1024 + 5));
    // Written in 3000-byte pieces, which do not line up with the reads of 2048.
    tls.server.Get("/song.mp3", [body](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(body->size(), "audio/mpeg", [body](size_t offset, size_t length, httplib::DataSink &sink) {
            return sink.write(body->data() + offset, std::min<size_t>(length, 3000));
        });
    });
    constexpr size_t kSize = 64 * 1024 * 1024;
    tls.server.Get("/huge", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(kSize, "audio/mpeg", [&](size_t offset, size_t length, httplib::DataSink &sink) {
            static const std::string block(65536, 'y');
            if (released)
                return false;
            const size_t n = std::min(length, block.size());
            const bool ok = sink.write(block.data(), n);
            sent = offset + n;
            return ok;
        });
    });

    // Declared after tls, so it is destroyed first and its connections close before the server
    // stops.
    Transfer secure;
    secure.Execute(tls.url("/song.mp3"), QStringLiteral("GET"));
    secure.waitWhileExecuting(true);
    QByteArray all;
    for (QByteArray chunk; !(chunk = secure.GetChunkBytes(2048)).isEmpty();)
        all += chunk;
    EXPECT_EQ(all.toStdString(), *body);
    EXPECT_FALSE(secure.failed()) << secure.lastError().toStdString();

    secure.Execute(tls.url("/huge"), QStringLiteral("GET"));
    secure.waitWhileExecuting(true);
    RecordingPlatform::waitFor([] { return false; }, 500);
    EXPECT_LT(sent.load(), kSize / 4);
    EXPECT_EQ(secure.GetChunkBytes(2048), QByteArray(2048, 'y'));
    released = true; // lets the server's writer go before the servers stop
}

TEST_F(TransferTest, RedirectNeverGoesFromHttpsToHttp)
{
    ASSERT_TRUE(QSslSocket::supportsSsl());
    TlsServer tls;
    server.serve("/plain.mp3", "plain", "audio/mpeg");
    tls.server.Get("/secure.mp3", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("secure", "audio/mpeg");
    });
    const std::string down = server.url("/plain.mp3").toStdString();
    tls.server.Get("/down", [down](const httplib::Request &, httplib::Response &res) {
        res.set_redirect(down, 302);
    });
    const std::string up = tls.url("/secure.mp3").toStdString();
    server.server().Get("/up", [up](const httplib::Request &, httplib::Response &res) {
        res.set_redirect(up, 302);
    });

    Transfer secure;
    // The HTTPS answer redirects to a plain HTTP address; the control refuses, and the plain
    // server is never asked.
    secure.Execute(tls.url("/down"), QStringLiteral("GET"));
    EXPECT_NE(failureOf([&] { secure.waitWhileExecuting(); }), 0);
    EXPECT_TRUE(secure.failed());
    EXPECT_EQ(server.count("/plain.mp3"), 0);

    // The other way, from HTTP up to HTTPS, is followed.
    secure.Execute(server.url("/up"), QStringLiteral("GET"));
    secure.waitWhileExecuting(true);
    EXPECT_EQ(secure.statusCode(), 200) << secure.lastError().toStdString();
    EXPECT_EQ(secure.GetChunkBytes(100), "secure") << secure.lastError().toStdString();
}

} // namespace
