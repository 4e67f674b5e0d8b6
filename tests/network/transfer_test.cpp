// Reading what a Transfer fetched: headers, the body in chunks of bytes or
// text, a new request or cancel in the middle, and a read-ahead that stays
// bounded over HTTP and HTTPS alike; the desktop's wait for the data.
#include "TransferFixture.h"
#include "system/Codec.h"

#include <QSslSocket>
#include <QTimer>

using namespace md;
using namespace md::test;

namespace {

// The desktop's own wait for events, the one the program's transfer sleeps
// in while a chunk waits for data, with its turns counted. Its clock is fake
// and moves only when a test's server thread moves it: nothing on the UI
// thread wakes the wait but the transfer's own events.
class DesktopWait : public RecordingPlatform {
public:
    struct Shared {
        std::atomic<double> clock{0};
        std::atomic<bool> waiting{false}; // a chunk has slept in the wait
    };
    // Server threads hold it too, so that it outlives them.
    const std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    int wakes = 0;

    double monotonic() override { return shared->clock; }
    void waitForEvents() override
    {
        ++wakes;
        shared->waiting = true;
        m_desktop.waitForEvents();
    }

private:
    QtPlatform m_desktop;
};

// A wait that sleeps until something happens turns a few times for each
// arrival and each look at the time limit; one that spins turns thousands
// of times in the same while.
constexpr int kFewWakes = 200;

TEST_F(TransferTest, HeadersAndStatusOfAnAnswer)
{
    std::string acceptEncoding;
    server.server().Get("/h", [&](const httplib::Request &req, httplib::Response &res) {
        acceptEncoding = req.get_header_value("Accept-Encoding");
        res.set_header("X-Melody", "la");
        res.set_content("0123456789", "audio/mpeg");
    });
    ine.Execute(server.url("/h"), QStringLiteral("GET"));
    EXPECT_TRUE(ine.StillExecuting()); // returns before the answer
    ine.waitWhileExecuting(true);
    EXPECT_FALSE(ine.StillExecuting());
    EXPECT_EQ(ine.statusCode(), 200);
    EXPECT_EQ(ine.GetHeader("Content-Length"), "10");
    EXPECT_EQ(ine.GetHeader("content-length"), "10");
    EXPECT_EQ(ine.GetHeader("X-MELODY"), "la");
    EXPECT_EQ(ine.GetHeader("X-Absent"), "");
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
    ine.Execute(server.url("/late"));
    EXPECT_EQ(ine.GetChunkBytes(4), "late");
    EXPECT_EQ(ine.GetChunkBytes(100), " body");
}

TEST_F(TransferTest, TextChunkIsDecodedByTheAnswersCharset)
{
    const QString words = QStringLiteral("음악 검색 결과 - 노래.mp3 똠방각하 ");
    QString longText;
    while (longText.size() < 6000)
        longText += words;
    const struct {
        const char *path;
        QByteArray charset; // bytes made in this charset
        std::string type;   // Content-Type sent
        QByteArray meta;    // <meta> inside the page
    } cases[] = {
        {"/utf8", "UTF-8", "text/html; charset=utf-8", ""},
        {"/euckr-header", "CP949", "text/html; charset=euc-kr", ""},
        {"/euckr-meta", "CP949", "text/html",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=euc-kr\">"},
        {"/plain", "UTF-8", "text/html", ""},
        // Named nowhere and not UTF-8: the code page, as a Korean system reads it.
        {"/euckr-undeclared", "CP949", "text/html", ""},
    };
    for (const auto &c : cases) {
        const QByteArray page =
            "<html><head>" + c.meta + "</head><body>" + codec::encode(longText, c.charset) + "</body></html>";
        ASSERT_GT(page.size(), 8192);
        server.serve(c.path, page.toStdString(), c.type);
        ine.Execute(server.url(QString::fromLatin1(c.path)));
        ine.waitWhileExecuting();
        const QString text = ine.GetChunkText(8192);
        ine.Cancel();
        EXPECT_TRUE(text.contains(words)) << c.path;
        EXPECT_TRUE(text.startsWith(QStringLiteral("<html>"))) << c.path;
        // Only the first 8192 bytes were taken.
        EXPECT_LT(text.size(), 8192) << c.path;
        EXPECT_FALSE(text.contains(QStringLiteral("</body>"))) << c.path;
    }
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
    EXPECT_EQ(ine.GetHeader("Content-Length"), "");
    ine.Execute(server.url("/big"), QStringLiteral("GET"));
    ine.waitWhileExecuting();
    EXPECT_EQ(readAll(2048).toStdString(), *big);
    EXPECT_FALSE(ine.failed());
}

// A body far larger than any socket buffer, asked for directly and behind a
// redirect (the next hop is a request of its own): the server gets out what
// the read-ahead and the sockets hold, not the body.
TEST_F(TransferTest, ReadAheadStaysBoundedWhileNobodyReads)
{
    constexpr size_t kSize = 64 * 1024 * 1024;
    serveHuge(server.server(), "/huge", kSize, 'x');
    server.server().Get("/hop", [&](const httplib::Request &, httplib::Response &res) {
        res.set_redirect(server.url("/huge").toStdString());
    });
    for (const char *path : {"/huge", "/hop"}) {
        SCOPED_TRACE(path);
        sent = 0;
        ine.Execute(server.url(QString::fromLatin1(path)), QStringLiteral("GET"));
        ine.waitWhileExecuting();
        RecordingPlatform::waitFor([] { return false; }, 500);
        EXPECT_LT(sent.load(), kSize / 4);
        EXPECT_EQ(ine.GetChunkBytes(2048), QByteArray(2048, 'x'));
        ine.Cancel();
    }
}

TEST_F(TransferTest, TextPiecesNeverBreakACharacter)
{
    const QString text = QStringLiteral("가나다 음악 ABC 똠방각하 노래 1234 검색결과 끝");
    for (const QByteArray charset : {QByteArray("UTF-8"), QByteArray("CP949")}) {
        const std::string type = "text/plain; charset=" + charset.toStdString();
        server.serve("/" + charset.toStdString(), codec::encode(text, charset).toStdString(), type);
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

TEST_F(TransferTest, HttpsReadsWholeWithTheSameBoundedReadAhead)
{
    ASSERT_TRUE(QSslSocket::supportsSsl());
    TlsServer tls;
    auto body = std::make_shared<const std::string>(randomBytes(600 * 1024 + 5));
    tls.server.Get("/song.mp3", [body](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(body->size(), "audio/mpeg",
                                 [body](size_t offset, size_t length, httplib::DataSink &sink) {
                                     return sink.write(body->data() + offset, std::min<size_t>(length, 3000));
                                 });
    });
    constexpr size_t kSize = 64 * 1024 * 1024;
    serveHuge(tls.server, "/huge", kSize, 'y');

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

TEST_F(TransferTest, TheDesktopWaitSleepsUntilDataComesOrTheLimitPollEndsIt)
{
    DesktopWait desktop;
    const auto shared = desktop.shared;
    const auto body = std::make_shared<const std::string>(randomBytes(20000));
    constexpr size_t half = 10000;
    // The second half goes out only once the reader sleeps in the wait, so
    // that only its arrival can wake it.
    server.server().Get("/halves", [this, body, shared](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(body->size(), "application/octet-stream",
                                 [this, body, shared](size_t offset, size_t, httplib::DataSink &sink) {
                                     for (int i = 0; offset >= half && i < 500 && !shared->waiting && !released; ++i)
                                         std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                     const size_t end = offset < half ? half : body->size();
                                     return sink.write(body->data() + offset, end - offset);
                                 });
    });
    // Sends the first half, then stalls; the clock runs fast once what was
    // sent has had a moment to arrive.
    server.server().Get("/stalls", [this, body, shared](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(body->size(), "application/octet-stream",
                                 [this, body, shared](size_t offset, size_t, httplib::DataSink &sink) {
                                     if (offset < half)
                                         return sink.write(body->data() + offset, half - offset);
                                     const auto since = std::chrono::steady_clock::now();
                                     for (int i = 0; i < 500 && !released; ++i) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                         if (std::chrono::steady_clock::now() - since > std::chrono::milliseconds(200))
                                             shared->clock = shared->clock + 1.0;
                                     }
                                     return false;
                                 });
    });
    // Only if the wait never ends by itself: it ends here, and the test fails.
    QObject guard;
    QTimer::singleShot(10000, &guard, [this] { ine.Cancel(); });

    ine.Execute(server.url("/halves"));
    ine.waitWhileExecuting();
    EXPECT_EQ(ine.GetChunkBytes(body->size()).toStdString(), *body);
    EXPECT_GE(desktop.wakes, 1);
    EXPECT_LT(desktop.wakes, kFewWakes);

    desktop.wakes = 0;
    ine.RequestTimeout = 5;
    ine.Execute(server.url("/stalls"));
    ine.waitWhileExecuting();
    EXPECT_EQ(ine.GetChunkBytes(body->size()).toStdString(), body->substr(0, half));
    EXPECT_TRUE(ine.timedOut());
    EXPECT_GE(shared->clock, 5.0);
    EXPECT_GE(desktop.wakes, 1);
    EXPECT_LT(desktop.wakes, kFewWakes);
}

} // namespace
