// Redirects whose answer carries a body of its own, large or without end:
// the browser and the transfer go on to the next hop at once, without
// reading that body, under the same rules as any redirect (at most ten
// hops, never from https to http, the method a browser keeps), and the next
// page reads as usual.
#include "TransferFixture.h"
#include "WebBrowserFixture.h"
#include "system/Settings.h"

#include <QElapsedTimer>

#include <iostream>
#include <mutex>

using namespace md;
using namespace md::test;

namespace {

constexpr qint64 kRedirectBody = 2 * 1024 * 1024;
// Far more than any socket and read-ahead hold on the way: a client that
// read the endless body would let the server get this far.
constexpr qint64 kSentAtMost = 64 * 1024 * 1024;

const std::string kFinalPage = "<html><body><p id=\"ok\">final page</p></body></html>";

// The redirects under test: /r/STATUS/BODY/N answers STATUS with a body of
// its own (BODY "sized": 2 MB with its length declared, "endless": chunked
// without end) and sends the client on to /r/STATUS/BODY/N-1, relative to
// where it is; /r/STATUS/BODY/1 sends it on to /final (on `to`, whose
// address it gets as a whole). `sent` counts the redirects' body bytes the
// server got out, and `activity` moves whenever the server takes a request
// or gets bytes out, so that a test can tell a stalled exchange.
class RedirectRoutes {
public:
    std::atomic<qint64> sent{0};
    std::atomic<int> activity{0};
    std::atomic<bool> released{false};

    void install(httplib::Server &on, const QString &finalUrl)
    {
        const std::string finalAddress = finalUrl.toStdString();
        const auto handler = [this, finalAddress](const httplib::Request &req, httplib::Response &res) {
            ++activity;
            const int status = std::stoi(req.matches[1].str());
            const bool endless = req.matches[2].str() == "endless";
            const int left = std::stoi(req.matches[3].str());
            res.status = status;
            res.set_header("Location", left > 1 ? "/r/" + req.matches[1].str() + "/" + req.matches[2].str() + "/" +
                                                      std::to_string(left - 1)
                                                : finalAddress);
            const auto write = [this](httplib::DataSink &sink, size_t size) {
                const std::string block(size, 'r');
                if (released || !sink.write(block.data(), block.size()))
                    return false;
                sent += static_cast<qint64>(size);
                ++activity;
                return true;
            };
            if (endless) {
                res.set_chunked_content_provider("text/html", [this, write](size_t, httplib::DataSink &sink) {
                    return sent < qint64(1024) * 1024 * 1024 && write(sink, 64 * 1024);
                });
            } else {
                res.set_content_provider(
                    kRedirectBody, "text/html", [write](size_t offset, size_t length, httplib::DataSink &sink) {
                        return write(sink, std::min<size_t>({length, 64 * 1024, size_t(kRedirectBody) - offset}));
                    });
            }
        };
        on.Get(R"(/r/(\d+)/(sized|endless)/(\d+))", handler);
        on.Post(R"(/r/(\d+)/(sized|endless)/(\d+))", handler);
    }
};

// The final page, for GET and POST alike, noting how it was asked for.
struct FinalPage {
    std::mutex mutex;
    int asked = 0;
    std::string method;
    std::string body;
    std::string referrer;

    void install(httplib::Server &on)
    {
        const auto handler = [this](const httplib::Request &req, httplib::Response &res) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++asked;
                method = req.method;
                body = req.body;
                referrer = req.get_header_value("Referer");
            }
            res.set_content(kFinalPage, "text/html");
        };
        on.Get("/final", handler);
        on.Post("/final", handler);
    }
};

class Redirects : public ::testing::Test {
protected:
    void SetUp() override
    {
        finalPage.install(server.server());
        routes.install(server.server(), server.url("/final"));
        routes.install(tls.server, server.url("/final"));
        // The clock stands still while the server gets on, and runs fast once
        // nothing has moved for a while: a load stalled on a redirect's body
        // runs into its limit within a few turns, a slow machine does not.
        platform.step = 0;
        still.start();
        platform.onIdle = [this] {
            const int now = routes.activity;
            if (now != seenActivity) {
                seenActivity = now;
                still.restart();
            } else if (still.elapsed() > 300) {
                platform.advance(1.0);
            }
        };
        Settings::setText(QStringLiteral("Services"), QStringLiteral("BrowserTimeout"), QStringLiteral("30"));
        Settings::setText(QStringLiteral("Services"), QStringLiteral("BrowserLoadLimit"), QStringLiteral("60"));
    }
    void TearDown() override
    {
        platform.onIdle = nullptr;
        routes.released = true;
        Settings::setText(QStringLiteral("Services"), QStringLiteral("BrowserTimeout"), QString());
        Settings::setText(QStringLiteral("Services"), QStringLiteral("BrowserLoadLimit"), QString());
    }

    // Turns the platform's waiting loop while `busy` holds.
    void turnWhile(const std::function<bool()> &busy)
    {
        for (int turn = 0; turn < 200000 && busy(); ++turn)
            platform.idle();
    }

    RecordingPlatform platform;
    RedirectRoutes routes;
    FinalPage finalPage;
    TestServer server;
    TlsServer tls; // declared before the clients, so that their connections close first
    QElapsedTimer still;
    int seenActivity = 0;
};

TEST_F(Redirects, ABodyOfItsOwnIsNotReadAndTheNextHopStartsAtOnce)
{
    enum class Via { Browser, Transfer };
    const QByteArray form = "song=%EA%B0%80&n=1";
    struct Case {
        const char *name;
        Via via;
        QString address;
        bool post;
        QString refusal;  // the failure's words, empty when the final page loads
        bool finalPosted; // the final page was asked for by a POST with the form
    } cases[] = {
        {"302 with 2 MB", Via::Browser, server.url("/r/302/sized/1"), false, {}, false},
        {"302 without end", Via::Browser, server.url("/r/302/endless/1"), false, {}, false},
        {"ten hops", Via::Browser, server.url("/r/302/sized/10"), false, {}, false},
        {"eleven hops", Via::Browser, server.url("/r/302/endless/11"), false, QStringLiteral("Too many redirects"),
         false},
        {"301 from a POST", Via::Browser, server.url("/r/301/endless/1"), true, {}, false},
        {"303 from a POST", Via::Browser, server.url("/r/303/endless/2"), true, {}, false},
        {"307 keeps the POST", Via::Browser, server.url("/r/307/sized/2"), true, {}, true},
        {"308 keeps the POST", Via::Browser, server.url("/r/308/endless/1"), true, {}, true},
        {"https to http", Via::Browser, tls.url("/r/302/endless/1"), false, QStringLiteral("Insecure redirect"), false},
        {"302 with 2 MB", Via::Transfer, server.url("/r/302/sized/1"), false, {}, false},
        {"302 without end", Via::Transfer, server.url("/r/302/endless/1"), false, {}, false},
        {"ten hops", Via::Transfer, server.url("/r/301/endless/10"), false, {}, false},
        {"eleven hops", Via::Transfer, server.url("/r/302/sized/11"), false, QStringLiteral("Too many redirects"),
         false},
        {"https to http", Via::Transfer, tls.url("/r/302/sized/1"), false, QStringLiteral("Insecure redirect"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.via == Via::Browser ? "browser, " : "transfer, ") + c.name);
        routes.sent = 0;
        {
            std::lock_guard<std::mutex> lock(finalPage.mutex);
            finalPage.asked = 0;
        }
        const double start = platform.elapsed;
        if (c.via == Via::Browser) {
            WebBrowser browser;
            if (c.post)
                browser.submit(QUrl(c.address), "POST", form, "application/x-www-form-urlencoded",
                               QUrl(server.url("/form")));
            else
                browser.Navigate(c.address);
            turnWhile([&] { return browser.Busy(); });
            ASSERT_FALSE(browser.Busy());
            EXPECT_FALSE(browser.timedOut()) << browser.lastError().toStdString();
            EXPECT_EQ(browser.lastError().toStdString(), c.refusal.toStdString());
            if (c.refusal.isEmpty()) {
                EXPECT_EQ(browser.lastStatus(), 200);
                EXPECT_EQ(browser.locationUrl().toStdString(), server.url("/final").toStdString());
                const std::vector<DomElement> paragraphs =
                    browser.Document()->getElementsByTagName(QStringLiteral("p"));
                EXPECT_EQ(paragraphs.empty() ? std::string() : paragraphs[0].outerText().toStdString(), "final page");
            } else {
                EXPECT_TRUE(browser.Document()->getElementsByTagName(QStringLiteral("*")).empty());
            }
        } else {
            Transfer ine;
            ine.Execute(c.address);
            const int failure = failureOf([&] { ine.waitWhileExecuting(true); });
            EXPECT_FALSE(ine.timedOut()) << ine.lastError().toStdString();
            EXPECT_EQ(ine.lastError().toStdString(), c.refusal.toStdString());
            if (c.refusal.isEmpty()) {
                EXPECT_EQ(failure, 0);
                EXPECT_EQ(ine.statusCode(), 200);
                EXPECT_EQ(ine.GetHeader(QStringLiteral("Content-Length")).toStdString(),
                          std::to_string(kFinalPage.size()));
                EXPECT_EQ(ine.GetChunkBytes(4096).toStdString(), kFinalPage);
            } else {
                EXPECT_EQ(failure, Failure::network(QString()).number());
                EXPECT_EQ(ine.statusCode(), 0);
            }
        }
        // At once, and with no more of the redirects' bodies read than the
        // sockets and one read-ahead hold.
        EXPECT_LT(platform.elapsed - start, 5.0);
        std::cout << "[ redirect ] " << c.name << ": " << routes.sent / 1024 << " KB of redirect bodies sent\n";
        EXPECT_LT(routes.sent.load(), kSentAtMost);
        std::lock_guard<std::mutex> lock(finalPage.mutex);
        EXPECT_EQ(finalPage.asked, c.refusal.isEmpty() ? 1 : 0);
        if (c.refusal.isEmpty() && c.via == Via::Browser) {
            EXPECT_EQ(finalPage.method, c.finalPosted ? "POST" : "GET");
            EXPECT_EQ(finalPage.body, c.finalPosted ? form.toStdString() : "");
            EXPECT_EQ(finalPage.referrer, c.post ? server.url("/form").toStdString() : "");
        }
    }
}

} // namespace
