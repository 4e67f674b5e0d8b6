// Pages are parsed in a worker process: pages on which the parser fails or
// never ends, and workers that crash, hang or answer what no page answers,
// each refuse that one page, within the time limit, while the program goes
// on pumping events; the next page loads as usual.
#include "platform/ParseWorker.h"
#include "platform/WebBrowser.h"
#include "support/RecordingPlatform.h"
#include "support/TestServer.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

using md::ParseWorker;
using md::WebBrowser;
using md::test::RecordingPlatform;
using md::test::TestServer;

namespace {

std::string times(const std::string &s, int n)
{
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Short limits, and the usual worker again afterwards.
struct WorkerSettings {
    ParseWorker::Limits saved = ParseWorker::limits();
    WorkerSettings() { ParseWorker::setLimits({1, 1000}); }
    ~WorkerSettings()
    {
        ParseWorker::setLimits(saved);
        ParseWorker::setProgram(QString());
    }
};

} // namespace

TEST(ParseWorkerTest, BadPagesAndBadWorkersRefuseOnePageOnly)
{
    WorkerSettings settings;
    const QString real = ParseWorker::program();
    const QString fake = QStringLiteral(MELODRIFT_FAKE_PARSER);
    enum Outcome { Loads, Refused, Either };
    struct Case {
        const char *name;
        QString worker;
        std::string page;
        Outcome outcome;
        const char *reason; // part of the refusal
        int anchors;        // when it loads
    };
    const Case cases[] = {
        {"parser's failed check", real, "<table><math x=1><select><mi><select><tr>", Refused, "failed", 0},
        {"unclosed forms", real, "<a href=/a>a</a>" + times("<form><input>", 1030) + "<a href=/b>b</a>", Loads, "",
         2},
        {"deep divs", real, "<html><body>" + times("<div>", 100000) + "<a href=/x>x</a>", Either, "", 1},
        {"text flood", real, times("<div>", 1015) + "<b>" + std::string(15 * 1024 * 1024, 'x'), Either, "long",
         0},
        {"worker crashes", fake, "crash", Refused, "failed", 0},
        {"worker aborts", fake, "abort", Refused, "failed", 0},
        {"worker hangs", fake, "hang", Refused, "too long", 0},
        {"answer claims to be huge", fake, "huge", Refused, "larger", 0},
        {"answer longer than it says", fake, "flood", Refused, "failed", 0},
        {"answer of no known kind", fake, "garbage", Refused, "failed", 0},
        {"answer closes what it never opened", fake, "unbalanced", Refused, "failed", 0},
        {"answer cut off", fake, "cut", Refused, "failed", 0},
        {"no worker to start", QStringLiteral("/nonexistent/parser"), "<p>x", Refused, "started", 0},
        {"ordinary page", real, "<p><a href=/one>one</a> <a href=/two>two</a></p>", Loads, "", 2},
    };
    TestServer server;
    int n = 0;
    for (const Case &c : cases)
        server.serve("/p" + std::to_string(n++), c.page, "text/html; charset=utf-8");

    WebBrowser browser;
    n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ParseWorker::setProgram(c.worker);
        // The program goes on pumping events while the worker works.
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, &ticker, [&ticks] { ++ticks; });
        ticker.start();
        QElapsedTimer clock;
        clock.start();
        browser.Navigate(server.url(QStringLiteral("/p%1").arg(n++)));
        ASSERT_TRUE(RecordingPlatform::waitFor([&] { return !browser.Busy(); }, 20000));
        ticker.stop();
        if (clock.elapsed() > 200)
            EXPECT_GT(ticks, 0);
        const QString error = browser.lastError();
        const auto anchors = browser.Document()->getElementsByTagName(QStringLiteral("a"));
        if (c.outcome == Loads)
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        if (c.outcome == Refused)
            EXPECT_FALSE(error.isEmpty());
        if (error.isEmpty()) {
            EXPECT_EQ(static_cast<int>(anchors.size()), c.anchors);
        } else {
            EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << error.toStdString();
            EXPECT_TRUE(browser.Document()->getElementsByTagName(QStringLiteral("*")).empty());
            EXPECT_EQ(browser.lastStatus(), 200);
        }
    }
}

// A worker is started for the next page after one was killed, and one
// parse's answer never lands on another page.
TEST(ParseWorkerTest, ANewNavigationCancelsTheParseUnderWay)
{
    WorkerSettings settings;
    TestServer server;
    server.serve("/hang", "hang", "text/html");
    server.serve("/ok", "<a href=/x>x</a>", "text/html");
    WebBrowser browser;
    ParseWorker::setProgram(QStringLiteral(MELODRIFT_FAKE_PARSER));
    browser.Navigate(server.url("/hang"));
    ASSERT_TRUE(RecordingPlatform::waitFor([&] { return server.count("/hang") > 0; }));
    RecordingPlatform::waitFor([] { return false; }, 100);
    EXPECT_TRUE(browser.Busy());
    ParseWorker::setProgram(QString());
    browser.Navigate(server.url("/ok"));
    ASSERT_TRUE(RecordingPlatform::waitFor([&] { return !browser.Busy(); }));
    EXPECT_TRUE(browser.lastError().isEmpty()) << browser.lastError().toStdString();
    EXPECT_EQ(browser.Document()->getElementsByTagName(QStringLiteral("a")).size(), 1u);
}
