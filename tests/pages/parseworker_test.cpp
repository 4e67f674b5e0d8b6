// Pages are parsed in a worker process: pages on which the parser fails or
// never ends, and workers that crash, hang or answer what no page answers,
// each refuse that one page, within the time limit, while the program goes
// on pumping events; the next page loads as usual.
#include "network/WebBrowser.h"
#include "pages/FlatPage.h"
#include "pages/ParseWorker.h"
#include "support/RecordingPlatform.h"
#include "support/TestServer.h"
#include "support/TickGaps.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using md::FlatPage;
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

// Far beyond any pause of a program that keeps pumping events on a busy
// machine, far below a freeze a user would notice.
constexpr qint64 kLongestGapMs = 600;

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
        {"unclosed forms", real, "<a href=/a>a</a>" + times("<form><input>", 1030) + "<a href=/b>b</a>", Loads, "", 2},
        {"deep divs", real, "<html><body>" + times("<div>", 100000) + "<a href=/x>x</a>", Either, "long", 1},
        {"text flood", real, times("<div>", 1015) + "<b>" + std::string(15 * 1024 * 1024, 'x'), Either, "long", 0},
        {"worker crashes", fake, "crash", Refused, "failed", 0},
        {"worker aborts", fake, "abort", Refused, "failed", 0},
        {"worker killed from outside", fake, "killed", Refused, "stopped", 0},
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
        // The program goes on pumping events while the worker works: no
        // moment between two ticks of a short timer is long.
        double longestGap = 0;
        {
            md::test::TickGaps gaps(5);
            browser.Navigate(server.url(QStringLiteral("/p%1").arg(n++)));
            ASSERT_TRUE(RecordingPlatform::waitFor([&] { return !browser.Busy(); }, 20000));
            longestGap = gaps.longestMs();
        }
        EXPECT_LT(longestGap, kLongestGapMs);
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

// A worker is started for the next page after one was killed.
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

namespace {

// What a page's callback was given.
struct Answer {
    int calls = 0;
    QString refusal;
    QStringList links; // every href in the page, in order

    ParseWorker::Done take()
    {
        return [this](FlatPage &page, const QString &why) {
            ++calls;
            refusal = why;
            for (int i = 0; i < page.count(); ++i)
                if (page.hasAttribute(i, "href"))
                    links << page.attributeText(i, "href");
        };
    }
};

} // namespace

// A kept worker that ends on its own right after its answer: the page the
// callback of that answer starts must not go to the worker on its way out.
TEST(ParseWorkerTest, AWorkerThatEndsRightAfterAnsweringLeavesTheNextPageToANewOne)
{
    WorkerSettings settings;
    ASSERT_TRUE(ParseWorker::keepsWorker());
    ParseWorker::setProgram(QStringLiteral(MELODRIFT_FAKE_PARSER));
    ParseWorker worker;
    Answer first, second;
    worker.start("answer and end", {}, {}, [&](FlatPage &page, const QString &refusal) {
        first.take()(page, refusal);
        worker.start("answer and end", {}, {}, second.take());
    });
    ASSERT_TRUE(RecordingPlatform::waitFor([&] { return second.calls > 0; }));
    EXPECT_TRUE(first.refusal.isEmpty()) << first.refusal.toStdString();
    EXPECT_TRUE(second.refusal.isEmpty()) << second.refusal.toStdString();
    EXPECT_EQ(second.links, QStringList{QStringLiteral("/answered")});
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
}

// The first page's answer comes in only after the program has given up on
// that page and gone on to the next: that late answer lands nowhere.
TEST(ParseWorkerTest, ALateAnswerForAnEarlierPageIsDropped)
{
    WorkerSettings settings;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto exists = [&](const char *name) { return QFileInfo::exists(folder.filePath(QLatin1String(name))); };
    ParseWorker::setProgram(QStringLiteral(MELODRIFT_FAKE_PARSER));
    ParseWorker worker;
    Answer early, next;
    worker.start("late " + folder.path().toUtf8(), {}, {}, early.take());
    ASSERT_TRUE(RecordingPlatform::waitFor([&] { return exists("took"); }));

    // Allowed to answer now; no event is processed until its answer is out,
    // so that the answer waits unread when the next page starts.
    QFile go(folder.filePath(QStringLiteral("go")));
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    for (int i = 0; i < 1000 && !exists("answered"); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(exists("answered"));

    ParseWorker::setProgram(QString());
    worker.start("<a href=/next>next</a>", {}, {}, next.take());
    ASSERT_TRUE(RecordingPlatform::waitFor([&] { return next.calls > 0; }));
    // Whatever is still on its way from the first worker has time to land.
    RecordingPlatform::waitFor([] { return false; }, 50);
    EXPECT_EQ(early.calls, 0);
    EXPECT_EQ(next.calls, 1);
    EXPECT_TRUE(next.refusal.isEmpty()) << next.refusal.toStdString();
    EXPECT_EQ(next.links, QStringList{QStringLiteral("/next")});
}
