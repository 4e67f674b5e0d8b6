// What ends a Transfer other than a whole answer: a busy control, cancels,
// time limits on the fake clock, broken and refused connections, redirects
// and addresses it will not follow, error statuses, and a control deleted
// while it waits.
#include "TransferFixture.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>

using namespace md;
using namespace md::test;

namespace {

TEST_F(TransferTest, RequestWhileStillExecutingFailsAndCancelFreesTheControl)
{
    server.server().Get("/slow", [&](const httplib::Request &, httplib::Response &res) {
        stall();
        res.set_content("slow", "text/plain");
    });
    server.serve("/ok", "ok", "text/plain");
    ine.Execute(server.url("/slow"));
    EXPECT_EQ(failureOf([&] { ine.Execute(server.url("/ok")); }), Failure::stillExecuting().number());
    EXPECT_TRUE(ine.StillExecuting());
    ine.Cancel();
    EXPECT_FALSE(ine.StillExecuting());
    EXPECT_FALSE(ine.failed());
    EXPECT_EQ(ine.GetChunkBytes(10), "");

    ine.Execute(server.url("/ok"), QStringLiteral("GET"));
    ine.waitWhileExecuting();
    EXPECT_EQ(ine.statusCode(), 200);
    EXPECT_EQ(ine.GetChunkBytes(10), "ok");
}

TEST_F(TransferTest, CancelFromAnEventWhileAChunkWaits)
{
    auto body = std::make_shared<const std::string>(randomBytes(10000));
    // The declared body is 10000 bytes, but only its first 1000 go out before the server stalls,
    // so a read asking for 2048 cannot be filled.
    serveStream("/stuck", body, 1000, 1000, After::Stall);
    server.serve("/ok", "ok", "text/plain");
    ine.Execute(server.url("/stuck"), QStringLiteral("GET"));
    ine.waitWhileExecuting();
    // The cancel comes from the event loop while GetChunkBytes is blocked waiting for more. The
    // read returns the 1000 bytes it has, and the cancel counts neither as a time-out nor as a
    // failure.
    QTimer::singleShot(100, &ine, [this] { ine.Cancel(); });
    EXPECT_EQ(ine.GetChunkBytes(2048).toStdString(), body->substr(0, 1000));
    EXPECT_FALSE(ine.timedOut());
    EXPECT_FALSE(ine.failed());
    // After the cancel, the same control serves a fresh request as usual.
    ine.Execute(server.url("/ok"));
    ine.waitWhileExecuting();
    EXPECT_EQ(ine.GetChunkBytes(10), "ok");
}

TEST_F(TransferTest, StalledServerTimesOutAndIsNoCancel)
{
    // The limit is in seconds of the fake clock, checked below against platform.elapsed.
    ine.RequestTimeout = 10;
    fastForwardStalls();
    // Mid-body: the chunk hands over what came, then the body ends.
    auto body = std::make_shared<const std::string>(randomBytes(10000));
    serveStream("/stuck", body, 1000, 1000, After::Stall);
    // Real time, measured next to the fake clock, shows that the ten seconds passed without being
    // waited out.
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
    // With no answer yet, the time-out reaches the caller as a Failure thrown from the wait rather
    // than as a short chunk.
    EXPECT_EQ(failureOf([&] { ine.waitWhileExecuting(); }), Failure::timedOut().number());
    EXPECT_TRUE(ine.timedOut());
    ine.Cancel();
    EXPECT_TRUE(ine.timedOut()); // a later cancel does not hide it
}

TEST_F(TransferTest, BodyCutShortEndsTheChunks)
{
    auto body = std::make_shared<const std::string>(randomBytes(10000));
    // Content-Length says 10000, but the connection closes after 3000 bytes. The reads deliver
    // those 3000 and then end, and the short body marks a failure but not a time-out.
    serveStream("/cut", body, 1000, 3000, After::Close);
    ine.Execute(server.url("/cut"), QStringLiteral("GET"));
    ine.waitWhileExecuting();
    EXPECT_EQ(ine.GetHeader("Content-Length"), "10000");
    EXPECT_EQ(readAll(2048).toStdString(), body->substr(0, 3000));
    EXPECT_TRUE(ine.failed());
    EXPECT_FALSE(ine.timedOut());
}

TEST_F(TransferTest, RefusedConnectionIsANetworkFailure)
{
    // A loopback port where the connection is refused. Failure::network is built here with an
    // empty text only for its number.
    RefusingPort refusing;
    ine.Execute(refusing.url(QStringLiteral("/x.mp3")), QStringLiteral("GET"));
    EXPECT_EQ(failureOf([&] { ine.waitWhileExecuting(); }), Failure::network(QString()).number());
    EXPECT_TRUE(ine.failed());
    EXPECT_FALSE(ine.timedOut());
    EXPECT_FALSE(ine.lastError().isEmpty());
    EXPECT_EQ(ine.GetChunkBytes(2048), "");
}

TEST_F(TransferTest, RedirectsAreFollowedWithinBounds)
{
    server.server().Get("/old",
                        [](const httplib::Request &, httplib::Response &res) { res.set_redirect("/new", 301); });
    server.server().Get("/hop",
                        [](const httplib::Request &, httplib::Response &res) { res.set_redirect("/old", 302); });
    server.serve("/new", "new place", "text/plain");
    server.serveRedirectLoop("/loop");
    server.server().Get("/tofile", [](const httplib::Request &, httplib::Response &res) {
        res.set_redirect("file:///etc/passwd", 302);
    });

    // /hop answers 302 to /old, which answers 301 to /new, so two hops end on a 200. Passing true
    // makes any failure, an error status included, throw out of the wait.
    ine.Execute(server.url("/hop"));
    ine.waitWhileExecuting(true);
    EXPECT_EQ(ine.statusCode(), 200);
    EXPECT_EQ(ine.GetChunkBytes(100), "new place");

    // /loop redirects without end and /tofile points at a file: address. Each must fail with
    // nothing to read.
    for (const char *path : {"/loop", "/tofile"}) {
        ine.Execute(server.url(QString::fromLatin1(path)));
        EXPECT_NE(failureOf([&] { ine.waitWhileExecuting(); }), 0) << path;
        EXPECT_TRUE(ine.failed()) << path;
        EXPECT_EQ(ine.GetChunkBytes(100), "") << path;
    }
    // The loop was followed at least once and cut off by the tenth hop.
    EXPECT_GT(server.deepestHop("/loop"), 0);
    EXPECT_LE(server.deepestHop("/loop"), 10); // ten redirects at the most
}

TEST_F(TransferTest, OnlyWebAddressesAreTaken)
{
    // Every scheme other than a web one, a relative path and the empty string are refused inside
    // Execute itself. The control is not left executing, and the server never sees a request.
    for (const char *address : {"file:///etc/passwd", "data:text/plain,hello", "ftp://127.0.0.1/a.mp3",
                                "javascript:alert(1)", "mms://127.0.0.1/a.wma", "/relative/a.mp3", ""}) {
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
    // With true, a 404 throws a Failure whose description names the status. Reaching ADD_FAILURE
    // means nothing was thrown.
    try {
        ine.waitWhileExecuting(true);
        ADD_FAILURE() << "no failure raised";
    } catch (const Failure &f) {
        EXPECT_TRUE(f.description().contains(QStringLiteral("404"))) << f.description().toStdString();
    }

    // With false, the same 404 is an ordinary answer: its status and body can be read, and
    // failed() stays false.
    ine.Execute(server.url("/gone.mp3"), QStringLiteral("GET"));
    ine.waitWhileExecuting(false);
    EXPECT_EQ(ine.statusCode(), 404);
    EXPECT_EQ(ine.GetChunkBytes(2048), "<html>no such file</html>");
    EXPECT_FALSE(ine.failed());
}

TEST_F(TransferTest, ControlDeletedWhileAChunkWaits)
{
    auto body = std::make_shared<const std::string>(randomBytes(10000));
    serveStream("/stuck", body, 1000, 1000, After::Stall);
    // The QPointer turns null once the Transfer is deleted, which is checked after the blocked
    // read returns.
    QPointer<Transfer> control = new Transfer;
    control->Execute(server.url("/stuck"), QStringLiteral("GET"));
    control->waitWhileExecuting();
    // The delete runs from the event loop while GetChunkBytes on that same object is still
    // waiting. The read must still hand back the first 1000 bytes.
    QTimer::singleShot(100, control.data(), [control] { delete control.data(); });
    EXPECT_EQ(control->GetChunkBytes(2048).toStdString(), body->substr(0, 1000));
    EXPECT_TRUE(control.isNull());
    delete control.data(); // still there only when the test failed
}

TEST_F(TransferTest, RedirectNeverGoesFromHttpsToHttp)
{
    // The https server below needs TLS support in Qt's sockets.
    ASSERT_TRUE(QSslSocket::supportsSsl());
    TlsServer tls;
    server.serve("/plain.mp3", "plain", "audio/mpeg");
    tls.server.Get("/secure.mp3",
                   [](const httplib::Request &, httplib::Response &res) { res.set_content("secure", "audio/mpeg"); });
    const std::string down = server.url("/plain.mp3").toStdString();
    tls.server.Get("/down", [down](const httplib::Request &, httplib::Response &res) { res.set_redirect(down, 302); });
    const std::string up = tls.url("/secure.mp3").toStdString();
    server.server().Get("/up", [up](const httplib::Request &, httplib::Response &res) { res.set_redirect(up, 302); });

    Transfer secure;
    // A redirect from https down to http fails, and the plain server is never asked for
    // /plain.mp3.
    secure.Execute(tls.url("/down"), QStringLiteral("GET"));
    EXPECT_NE(failureOf([&] { secure.waitWhileExecuting(); }), 0);
    EXPECT_TRUE(secure.failed());
    EXPECT_EQ(server.count("/plain.mp3"), 0);

    // The opposite direction, from http up to https, is followed and yields the secure body.
    secure.Execute(server.url("/up"), QStringLiteral("GET"));
    secure.waitWhileExecuting(true);
    EXPECT_EQ(secure.statusCode(), 200) << secure.lastError().toStdString();
    EXPECT_EQ(secure.GetChunkBytes(100), "secure") << secure.lastError().toStdString();
}

} // namespace
