// Servers that try to hold the program: an answer that trickles, headers
// that never end, pages far larger than the browser reads, and pages the
// update notice must not lay out. Each wait ends at its limit on the fake
// clock, the window keeps repainting meanwhile, and the next ordinary page
// loads as usual.
#include "common/ErrorReportContext.h"
#include "network/Transfer.h"
#include "network/WebBrowser.h"
#include "report/FrmError.h"
#include "report/FrmUpdate.h"
#include "report/PageView.h"
#include "report/frmWarning.h"
#include "search/MainWindowFixture.h"
#include "search/frmMain.h"
#include "support/RawServer.h"
#include "support/RecordingPlatform.h"
#include "support/TestServer.h"
#include "support/TickGaps.h"
#include "system/Failure.h"
#include "system/Settings.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextFrame>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

using namespace md;
using namespace md::test;

namespace {

// Headers (of a page within the size the browser reads), then one byte of
// the page every 10 ms, for ever.
void trickle(int socket, const std::function<bool()> &running)
{
    if (!sendAll(socket, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 10000000\r\n\r\n<p>", running))
        return;
    while (sendAll(socket, "x", running))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// How much of a huge page the server makes up at most.
constexpr qint64 kHugeSentAtMost = qint64(256) * 1024 * 1024;

// A status line and then header lines without end (8 MB and more).
void endlessHeaders(int socket, const std::function<bool()> &running)
{
    if (!sendAll(socket, "HTTP/1.1 200 OK\r\n", running))
        return;
    const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
    std::string block;
    for (int i = 0; i < 64; ++i)
        block += line;
    while (sendAll(socket, block, running)) {
    }
}

// Counts the paints of a widget.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// How a wait went: turns, fake and real time, the longest single turn, and
// how often the watched window was painted meanwhile.
struct Wait {
    int turns = 0;
    double fakeSeconds = 0;
    qint64 realMs = 0;
    qint64 longestTurnMs = 0;
    int paints = 0;
};

// No more than this between two ticks, however heavy the machine's load.
constexpr qint64 kGenerousGapMs = 1000;

// Turns the platform's waiting loop while `busy` holds (at most `maxTurns`),
// asking `window` to repaint at every turn.
Wait waitWhile(RecordingPlatform &platform, QWidget *window, const std::function<bool()> &busy,
               int maxTurns = 20000)
{
    PaintCounter counter;
    window->installEventFilter(&counter);
    Wait w;
    const double start = platform.elapsed;
    QElapsedTimer real;
    real.start();
    while (w.turns < maxTurns && busy()) {
        window->update();
        const qint64 before = real.elapsed();
        platform.idle();
        w.longestTurnMs = std::max(w.longestTurnMs, real.elapsed() - before);
        ++w.turns;
    }
    w.fakeSeconds = platform.elapsed - start;
    w.realMs = real.elapsed();
    w.paints = counter.paints;
    window->removeEventFilter(&counter);
    return w;
}

std::string nested(const std::string &open, int depth, const std::string &inside)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += open;
    return "<!DOCTYPE html><html><body>" + s + inside + "</body></html>";
}

class HostileServers : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.serve("/ordinary", "<html><body><p id=\"ok\">ordinary page</p></body></html>");
        window.resize(200, 100);
        window.show();
    }
    void TearDown() override
    {
        platform.onIdle = nullptr;
        for (const char *key : {"BrowserTimeout", "BrowserLoadLimit", "MakerBlogHost", "SearchHost", "ChartHost",
                                "BlogHost", "AttachmentHost"})
            Settings::setText(QStringLiteral("Services"), QString::fromLatin1(key), QString());
        frmMain::instance().Unload();
        FrmUpdate::instance().Unload();
        FrmError::instance().Unload();
        frmWarning::instance().Unload();
    }
    void report(const char *name, const Wait &w)
    {
        std::cout << "[ bound    ] " << name << ": " << w.fakeSeconds << " fake s in " << w.turns << " turns, "
                  << w.realMs << " ms real, longest turn " << w.longestTurnMs << " ms, " << w.paints
                  << " paints\n";
    }

    RecordingPlatform platform;
    TestServer server;
    QWidget window;
};

} // namespace

TEST_F(HostileServers, EachLoadEndsAtItsLimitAndTheNextPageLoads)
{
    RawServer trickling(trickle);
    RawServer flooding(endlessHeaders);
    std::atomic<qint64> chunkedSent{0};
    std::atomic<qint64> declaredSent{0};
    RawServer chunked(hugePage(true, chunkedSent, kHugeSentAtMost));
    RawServer declared(hugePage(false, declaredSent, kHugeSentAtMost));
    server.server().Get("/hop", [&](const httplib::Request &, httplib::Response &res) {
        res.set_redirect(chunked.url(QStringLiteral("/page")).toStdString());
    });
    std::string pictures = "<p>before the pictures</p>";
    for (int i = 0; i < 6000; ++i)
        pictures += "<img>";
    server.serve("/pictures", pictures + "<p>after the pictures</p>");
    server.serve(kChartPath, page(chartBody(99)));
    server.serve("/search.naver", "<html><body><p id=\"ok\">ordinary page</p></body></html>");
    for (const char *key : {"MakerBlogHost", "ChartHost", "BlogHost", "AttachmentHost"})
        Settings::setText(QStringLiteral("Services"), QString::fromLatin1(key), server.base());

    // Through what the page is asked for: the browser itself, the update
    // notice's view, or the main window's search (whose failure names the
    // limit that ended it).
    enum class Via { Browser, Notice, Search };
    struct Case {
        const char *name;
        Via via;
        QString address;       // the search host, for a search
        const char *silence;   // BrowserTimeout
        const char *overall;   // BrowserLoadLimit
        bool fastWhileSilent;  // the server sends nothing a browser can see
        bool timedOut;
        double limit;              // fake seconds a time-out takes; other loads end well before
        QString error;             // how the browser's error or the search's failure begins
        std::atomic<qint64> *sent; // what the server got out of a page too large
        int mostSentMb;            // and how much of it may have gone
    } cases[] = {
        // Bytes keep coming, so only the overall limit (60 s unless set) ends it.
        {"trickle", Via::Browser, trickling.url(QStringLiteral("/")), "1000", "", false, true, 60,
         QStringLiteral("Not loaded within 60 s"), nullptr, 0},
        // Nothing comes that the network layer passes on: the silence limit.
        {"endless headers", Via::Browser, flooding.url(QStringLiteral("/")), "30", "", true, true, 30,
         QStringLiteral("Timed out after 30 s"), nullptr, 0},
        // Pages larger than the browser reads are given up as soon as that
        // shows, not read to their end: after 16 MB and what the network
        // layer and the system hold on the way, or, declared, at once.
        {"chunked past the limit", Via::Browser, chunked.url(QStringLiteral("/page")), "30", "", false, false, 30,
         QStringLiteral("Page larger than 16777216 bytes"), &chunkedSent, 40},
        {"chunked past the limit, redirected to", Via::Browser, server.url(QStringLiteral("/hop")), "30", "", false,
         false, 30, QStringLiteral("Page larger than 16777216 bytes"), &chunkedSent, 40},
        {"declared past the limit", Via::Browser, declared.url(QStringLiteral("/page")), "30", "", false, false, 30,
         QStringLiteral("Page larger than 16777216 bytes"), &declaredSent, 16},
        // Thousands of pictures: the text shows, no picture is laid out.
        {"6 000 pictures", Via::Notice, server.url(QStringLiteral("/pictures")), "30", "", false, false, 30, QString(),
         nullptr, 0},
        {"search, trickle", Via::Search, trickling.url(QString()), "1000", "45", false, true, 45,
         QStringLiteral("The search page did not finish loading within the overall limit of 45 seconds"), nullptr, 0},
    };
    WebBrowser browser;
    frmMain &main = frmMain::instance();
    ErrorReportContext &ctx = ErrorReportContext::get();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Settings::setText(QStringLiteral("Services"), QStringLiteral("BrowserTimeout"), QString::fromLatin1(c.silence));
        Settings::setText(QStringLiteral("Services"), QStringLiteral("BrowserLoadLimit"),
                          QString::fromLatin1(c.overall));
        RawServer &hostile = c.fastWhileSilent ? flooding : trickling;
        platform.onIdle = [&] {
            if (c.fastWhileSilent && hostile.talking())
                platform.advance(0.5);
        };
        // A load that ends by itself moves the fake clock hardly at all, so a
        // slow machine does not run it into a time limit.
        platform.step = c.fastWhileSilent ? 0.01 : c.timedOut ? 0.05 : 0.001;
        if (c.sent)
            *c.sent = 0;

        Wait w;
        QString error;
        qint64 longestGap = 0;
        if (c.via == Via::Browser) {
            TickGaps gaps;
            browser.Navigate(c.address);
            w = waitWhile(platform, &window, [&] { return browser.Busy(); });
            longestGap = gaps.longestMs();
            ASSERT_FALSE(browser.Busy());
            EXPECT_EQ(browser.timedOut(), c.timedOut);
            error = browser.lastError();
            EXPECT_TRUE(browser.Document()->getElementsByTagName(QStringLiteral("*")).empty());
            if (c.sent)
                EXPECT_EQ(browser.lastStatus(), 200);
        } else if (c.via == Via::Notice) {
            FrmUpdate &f = FrmUpdate::instance();
            f.Show();
            ASSERT_TRUE(f.isLoaded());
            waitWhile(platform, f.W()->viewport(), [&] { return f.W()->Busy(); });
            TickGaps gaps;
            f.W()->Navigate(c.address);
            w = waitWhile(platform, f.W()->viewport(), [&] { return f.W()->Busy(); });
            longestGap = gaps.longestMs();
            const QString text = f.W()->toPlainText();
            EXPECT_TRUE(text.contains(QStringLiteral("before the pictures"))) << text.left(80).toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("after the pictures"))) << text.right(80).toStdString();
            int laidOut = 0;
            for (QTextBlock b = f.W()->document()->begin(); b.isValid(); b = b.next())
                for (auto it = b.begin(); !it.atEnd(); ++it)
                    laidOut += it.fragment().charFormat().isImageFormat();
            EXPECT_EQ(laidOut, 0) << "pictures laid out";
        } else {
            main.Show();
            ASSERT_TRUE(main.isLoaded());
            Settings::setText(QStringLiteral("Services"), QStringLiteral("SearchHost"), c.address);
            main.txtKeyword()->setText(QStringLiteral("x"));
            const double start = platform.elapsed;
            QElapsedTimer real;
            real.start();
            TickGaps gaps;
            PaintCounter counter;
            main.window()->installEventFilter(&counter);
            main.cmdSearch_Click();
            longestGap = gaps.longestMs();
            w.fakeSeconds = platform.elapsed - start;
            w.realMs = real.elapsed();
            w.paints = counter.paints;
            if (main.window())
                main.window()->removeEventFilter(&counter);
            EXPECT_EQ(ctx.errorLocation, QStringLiteral("0x0000004"));
            error = ctx.errorDescription;
            EXPECT_FALSE(main.isLoaded());
            FrmError::instance().Unload();
        }
        report(c.name, w);
        std::cout << "[ bound    ] " << c.name << ": longest gap between ticks " << longestGap << " ms\n";
        EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
        if (c.timedOut) {
            EXPECT_GE(w.fakeSeconds, c.limit - 1);
            EXPECT_LT(w.fakeSeconds, c.limit + 2); // the search's own short waits come on top
        } else {
            EXPECT_LT(w.fakeSeconds, c.limit - 1);
        }
        if (c.sent) {
            std::cout << "[ bound    ] " << c.name << ": " << *c.sent / (1024 * 1024) << " MB of the page sent\n";
            EXPECT_LT(*c.sent, qint64(c.mostSentMb) * 1024 * 1024)
                << "more of the page was read than the browser takes";
        }
        EXPECT_GT(w.paints, 0) << "the window was not repainted during the wait";
        EXPECT_LT(longestGap, kGenerousGapMs) << "the window stood still";

        // The same way goes on to an ordinary page.
        platform.onIdle = nullptr;
        if (c.via == Via::Browser) {
            browser.Navigate(server.url(QStringLiteral("/ordinary")));
            waitWhile(platform, &window, [&] { return browser.Busy(); });
            EXPECT_FALSE(browser.timedOut());
            EXPECT_EQ(browser.Document()->getElementById(QStringLiteral("ok")).outerText(),
                      QStringLiteral("ordinary page"));
        } else if (c.via == Via::Notice) {
            FrmUpdate &f = FrmUpdate::instance();
            f.W()->Navigate(server.url(QStringLiteral("/ordinary")));
            waitWhile(platform, f.W()->viewport(), [&] { return f.W()->Busy(); });
            EXPECT_TRUE(f.W()->toPlainText().contains(QStringLiteral("ordinary page")));
            f.window()->close();
            EXPECT_FALSE(f.isLoaded());
            frmWarning::instance().Unload();
        } else {
            Settings::setText(QStringLiteral("Services"), QStringLiteral("SearchHost"), server.base());
            main.Show();
            ASSERT_TRUE(main.isLoaded());
            main.cmdSearch_Click();
            ASSERT_TRUE(main.isLoaded()) << ctx.errorDescription.toStdString();
            EXPECT_FALSE(main.W()->timedOut());
            EXPECT_EQ(main.W()->Document()->getElementById(QStringLiteral("ok")).outerText(),
                      QStringLiteral("ordinary page"));
            main.Unload();
        }
    }
}

TEST_F(HostileServers, TransferGivesUpEndlessHeadersAndTakesTheNextRequest)
{
    RawServer flooding(endlessHeaders);
    server.serve("/next", "next", "text/plain");
    platform.onIdle = [&] {
        if (flooding.talking())
            platform.advance(0.5);
    };
    Transfer ine;
    ine.RequestTimeout = 60;
    ine.Execute(flooding.url(QStringLiteral("/x.mp3")));
    const double start = platform.elapsed;
    QElapsedTimer real;
    real.start();
    int failure = 0;
    try {
        ine.waitWhileExecuting();
    } catch (const Failure &f) {
        failure = f.number();
    }
    std::cout << "[ bound    ] transfer, endless headers: " << platform.elapsed - start << " fake s, "
              << real.elapsed() << " ms real\n";
    EXPECT_EQ(failure, Failure::timedOut().number());
    EXPECT_TRUE(ine.timedOut());
    EXPECT_GE(platform.elapsed - start, 60.0);
    EXPECT_LT(platform.elapsed - start, 62.0);

    platform.onIdle = nullptr;
    ine.Execute(server.url(QStringLiteral("/next")));
    ine.waitWhileExecuting(true);
    EXPECT_EQ(ine.GetChunkBytes(100), "next");
    EXPECT_FALSE(ine.failed());
}

TEST_F(HostileServers, WindowsWaitingOnATricklingPageGoOnAtTheOverallLimit)
{
    RawServer trickling(trickle);
    Settings::setText(QStringLiteral("Services"), QStringLiteral("MakerBlogHost"),
                      trickling.url(QString()));
    Settings::setText(QStringLiteral("Services"), QStringLiteral("BrowserTimeout"), QStringLiteral("1000"));
    platform.step = 0.05;

    // The report window waits for its page before it shows.
    double start = platform.elapsed;
    FrmError::instance().Show();
    EXPECT_TRUE(FrmError::instance().isLoaded());
    EXPECT_TRUE(FrmError::instance().window()->isVisible());
    EXPECT_GE(platform.elapsed - start, 60.0);
    EXPECT_LT(platform.elapsed - start, 61.0);
    FrmError::instance().Unload();

    // The notice refuses its close while the page loads, and not after.
    FrmUpdate &f = FrmUpdate::instance();
    start = platform.elapsed;
    f.Show();
    f.window()->close();
    EXPECT_TRUE(f.isLoaded());
    const Wait w = waitWhile(platform, f.W()->viewport(), [&] {
        f.window()->close();
        return f.isLoaded();
    });
    report("notice close, trickle", w);
    EXPECT_FALSE(f.isLoaded());
    EXPECT_GE(platform.elapsed - start, 60.0);
    EXPECT_LT(platform.elapsed - start, 61.0);
    EXPECT_GT(w.paints, 0);
}

TEST_F(HostileServers, TheNoticeShowsRefusedPagesEmptyAndOthersBounded)
{
    std::string cells;
    for (int i = 0; i < 8000; ++i)
        cells += "<td>cell</td>";
    struct Case {
        const char *name;
        std::string page;
        bool shown; // some text of it is on the view
    } cases[] = {
        {"refused: 100 000 nested blocks", nested("<div>", 100000, "deep"), false},
        {"refused: larger than the browser reads", std::string(17 * 1024 * 1024, 'x'), false},
        {"eight nested tables around a long row", nested("<table><tr><td>", 8, "<table><tr>" + cells), true},
        {"four hundred nested lists", nested("<ul><li>", 400, "item"), true},
        {"one long word", "<p>" + std::string(1024 * 1024, 'y') + "</p>", true},
    };
    int n = 0;
    for (const Case &c : cases)
        server.serve("/notice" + std::to_string(n++), c.page);
    Settings::setText(QStringLiteral("Services"), QStringLiteral("MakerBlogHost"), server.base());
    FrmUpdate &f = FrmUpdate::instance();
    f.Show();
    ASSERT_TRUE(f.isLoaded());
    waitWhile(platform, f.W()->viewport(), [&] { return f.W()->Busy(); });

    n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        f.W()->Navigate(server.url(QStringLiteral("/notice%1").arg(n++)));
        const Wait w = waitWhile(platform, f.W()->viewport(), [&] { return f.W()->Busy(); });
        ASSERT_FALSE(f.W()->Busy());
        // The page was laid out within the turn that ended the load: the
        // longest turn is the time the window stood still.
        report(c.name, w);
        EXPECT_GT(w.paints, 0);
        const QString text = f.W()->toPlainText();
        EXPECT_EQ(!text.trimmed().isEmpty(), c.shown) << text.left(80).toStdString();
        EXPECT_LE(text.size(), 32 * 1024);
        // Nothing is laid out as a table.
        EXPECT_TRUE(f.W()->document()->rootFrame()->childFrames().isEmpty());
    }

    // The next ordinary page shows, and the notice closes.
    f.W()->Navigate(server.url(QStringLiteral("/ordinary")));
    waitWhile(platform, f.W()->viewport(), [&] { return f.W()->Busy(); });
    EXPECT_TRUE(f.W()->toPlainText().contains(QStringLiteral("ordinary page")));
    f.window()->close();
    EXPECT_FALSE(f.isLoaded());
}

TEST(NoticeMarkup, TablesAndListsBecomeLinesAndTheMarkupIsCut)
{
    EXPECT_EQ(PageView::viewMarkup(QStringLiteral("<TABLE class=\"a>b\"><tr><td>1</td><TD x='>'>2</td></tr></table>")),
              QStringLiteral("<br><br> 1  2 "));
    EXPECT_EQ(PageView::viewMarkup(QStringLiteral("<ul><li><b>a</b><li>b</ul><p>c</p>")),
              QStringLiteral("<br><br><b>a</b><br>b<p>c</p>"));
    EXPECT_EQ(PageView::viewMarkup(QStringLiteral("<tablet><trx>")), QStringLiteral("<tablet><trx>"));
    const QString longPage = QStringLiteral("<p>") + QString(40000, QLatin1Char('z')) + QStringLiteral("<b>end</b>");
    EXPECT_EQ(PageView::viewMarkup(longPage).size(), 32 * 1024);
    const QString cutInTag = QString(32760, QLatin1Char('z')) + QStringLiteral("<b class=\"long\">");
    EXPECT_EQ(PageView::viewMarkup(cutInTag), QString(32760, QLatin1Char('z')));
    QString deep;
    for (int i = 0; i < 300; ++i)
        deep += QStringLiteral("<div>");
    EXPECT_TRUE(PageView::viewMarkup(deep + QStringLiteral("x")).isEmpty());
}

TEST(NoticeMarkup, PicturesPlayersAndFramesAreDroppedAndElementsCounted)
{
    const struct {
        const char *page;
        const char *shown;
    } cases[] = {
        {"a<img src=x>b<IMG/>c<embed src=y><input type=image src=z>d", "abcd"},
        {"a<video src=v><source src=w>fallback</video>b<svg/>c", "abc"},
        {"a<svg><text>logo</text></svg>b<iframe src=f>no frames</IFRAME >c", "abc"},
        // Without an end tag only the start tag goes.
        {"a<object data=o>text", "atext"},
        // A script's or a comment's text is no markup.
        {"<script>s='<video>'</script>text</video>", "<script>s='<video>'</script>text"},
        {"<!-- <object> -->text</object>", "<!-- <object> -->text"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PageView::viewMarkup(QString::fromLatin1(c.page)), QString::fromLatin1(c.shown)) << c.page;

    QString paragraphs;
    for (int i = 0; i < 5000; ++i)
        paragraphs += QStringLiteral("<p>x");
    EXPECT_EQ(PageView::viewMarkup(paragraphs).count(QStringLiteral("<p>")), 4096);
    QString pictures;
    for (int i = 0; i < 5000; ++i)
        pictures += QStringLiteral("<img>");
    EXPECT_EQ(PageView::viewMarkup(pictures + QStringLiteral("<p>text")), QStringLiteral("<p>text"));
}

// A quote opens an attribute's value only right after '='; anywhere else it
// is a character of the tag, and the page after the tag still shows, as it
// does in a browser. Each page is laid out by the view as well.
TEST(NoticeMarkup, AQuoteOutsideAValueOpensNothing)
{
    const struct {
        const char *page;
        const char *shown;
    } cases[] = {
        {"<img src=photo.jpg alt=Tom's>after", "after"},
        {"<img src=photo.jpg alt=Tom's><p>after</p>", "<p>after</p>"},
        {"<input value=it's>a<embed src=x\"y>b<img alt='>'>after", "abafter"},
        {"<img alt = 'x>y' title=\"a'b\">after", "after"},
        {"<img a'b=\"c>\">after", "after"},
        {"<video title=Tom's><source src=v>fallback</video>after", "after"},
        {"<svg title=it's/>after", "after"},
        {"<table title=it's><tr><td>1</td></tr></table>after", "<br><br> 1 after"},
        {"<p title=Tom's>para</p>after", "<p title=Tom's>para</p>after"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        const QString markup = PageView::viewMarkup(QString::fromLatin1(c.page));
        EXPECT_EQ(markup, QString::fromLatin1(c.shown));
        QTextBrowser view;
        view.setHtml(markup);
        EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("after"))) << view.toPlainText().toStdString();
    }
}
