// The hidden browser against a real HTTP server on 127.0.0.1: pages that
// fail, navigations that overtake each other, and hostile pages that must
// neither crash nor hang the program.
#include "WebBrowserFixture.h"
#include "pages/ParseWorker.h"
#include "system/Failure.h"
#include "system/Settings.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using md::DomDocument;
using md::Failure;
using md::WebBrowser;
using md::test::load;
using md::test::page;
using md::test::RecordingPlatform;
using md::test::RefusingPort;
using md::test::TestServer;

TEST(WebBrowserTest, FailedLoadsEndBusyWithADocumentWithoutElements)
{
    // The limits run on the fake clock: a second of silence is a hundred turns.
    RecordingPlatform platform;
    md::Settings::setText(QStringLiteral("Services"), QStringLiteral("BrowserTimeout"), QStringLiteral("1"));
    std::atomic<int> slowAsked{0};
    std::atomic<bool> released{false};
    TestServer server;
    server.serve("/dir/results.html", page("results.html"));
    server.server().Get("/slow", [&slowAsked, &released](const httplib::Request &, httplib::Response &res) {
        ++slowAsked;
        for (int i = 0; i < 500 && !released; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        res.set_content("<a>late</a>", "text/html");
    });
    RefusingPort refusing;
    struct Case {
        const char *name;
        QString address;
        int status;
        bool timedOut;
    };
    const Case cases[] = {
        {"refused", refusing.url(QStringLiteral("/")), 0, false},
        {"not found", server.url("/missing"), 404, false},
        {"time-out", server.url("/slow"), 0, true},
        {"file scheme", QStringLiteral("file:///etc/hostname"), 0, false},
        {"ftp scheme", QStringLiteral("ftp://127.0.0.1/x"), 0, false},
        {"script address", QStringLiteral("javascript:alert(1)"), 0, false},
        {"empty address", QString(), 0, false},
    };
    WebBrowser browser;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A good page first, so that a failure visibly replaces it.
        load(browser, server.url("/dir/results.html"));
        ASSERT_FALSE(browser.Document()->getElementsByTagName(QStringLiteral("a")).empty());

        browser.Navigate(c.address);
        EXPECT_TRUE(browser.Busy());
        for (int turn = 0; turn < 5000 && browser.Busy(); ++turn)
            platform.idle();
        ASSERT_FALSE(browser.Busy());
        EXPECT_EQ(browser.lastStatus(), c.status);
        EXPECT_EQ(browser.timedOut(), c.timedOut);
        EXPECT_FALSE(browser.lastError().isEmpty());
        auto doc = browser.Document();
        for (const char *tag : {"a", "span", "input", "html", "*"})
            EXPECT_TRUE(doc->getElementsByTagName(QString::fromLatin1(tag)).empty()) << tag;
        EXPECT_TRUE(browser.htmlText().isEmpty());
        EXPECT_THROW(doc->getElementById(QStringLiteral("q")), Failure);
    }
    // Only the two addresses on the test server were asked for, once each.
    EXPECT_EQ(server.count("/missing"), 1);
    EXPECT_EQ(slowAsked.load(), 1);
    released = true;
    md::Settings::setText(QStringLiteral("Services"), QStringLiteral("BrowserTimeout"), QString());
}

// The page is asked for unencoded; one that comes encoded all the same is
// not read as its encoded bytes (the header is what counts, not the bytes).
TEST(WebBrowserTest, EncodedPagesFailWithTheirCoding)
{
    TestServer server;
    for (const char *coding : {"gzip", "deflate", "br"}) {
        server.server().Get(std::string("/") + coding, [coding](const httplib::Request &, httplib::Response &res) {
            res.set_header("Content-Encoding", coding);
            res.set_content("<html><body><p id=\"ok\">page</p></body></html>", "text/html");
        });
    }
    WebBrowser browser;
    for (const char *coding : {"gzip", "deflate", "br"}) {
        SCOPED_TRACE(coding);
        const QString address = server.url(QStringLiteral("/") + QString::fromLatin1(coding));
        load(browser, address);
        EXPECT_EQ(
            browser.lastError().toStdString(),
            QStringLiteral("The page came encoded (%1): %2").arg(QString::fromLatin1(coding), address).toStdString());
        EXPECT_EQ(browser.lastStatus(), 200);
        EXPECT_FALSE(browser.timedOut());
        EXPECT_TRUE(browser.Document()->getElementsByTagName(QStringLiteral("*")).empty());
        EXPECT_TRUE(browser.htmlText().isEmpty());
    }
}

TEST(WebBrowserTest, ANewNavigationAbortsTheEarlierOne)
{
    TestServer server;
    server.serve("/dir/results.html", page("results.html"));
    std::atomic<bool> started{false};
    server.server().Get("/slow", [&started](const httplib::Request &, httplib::Response &res) {
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        res.set_content("<a>late</a>", "text/html");
    });
    WebBrowser browser;
    QSignalSpy completed(&browser, &WebBrowser::documentComplete);
    browser.Navigate(server.url("/slow"));
    // The earlier request is under way on the server when the next one starts.
    ASSERT_TRUE(RecordingPlatform::waitFor([&] { return started.load(); }));
    EXPECT_TRUE(browser.Busy());
    browser.Navigate(server.url("/dir/results.html"));
    ASSERT_TRUE(RecordingPlatform::waitFor([&] { return !browser.Busy(); }));
    // Give the slow answer time to arrive: it must not replace the page.
    RecordingPlatform::waitFor([] { return false; }, 1500);
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(browser.Document()->getElementsByTagName(QStringLiteral("a")).size(), 6u);
    EXPECT_EQ(browser.locationUrl(), server.url("/dir/results.html"));
}

// Hostile pages: each must come to an end well within the bound, and leave
// either a readable document or one without elements and a reason.
TEST(WebBrowserTest, HostilePagesLoadWithinABound)
{
    std::string deep = "<html><body>";
    for (int i = 0; i < 100000; ++i)
        deep += "<div>";
    deep += "x";
    std::string unclosedDivs = "<html><body>";
    for (int i = 0; i < 50000; ++i)
        unclosedDivs += "<div class=a>";
    std::string unclosedParagraphs = "<html><body><ul>";
    for (int i = 0; i < 50000; ++i)
        unclosedParagraphs += i % 2 ? "<p>x" : "<li>y";
    std::string text = "<html><body><p id=t>";
    const std::string words = "lorem ipsum 가나다 ";
    int repeats = 0;
    for (; text.size() < 5 * 1024 * 1024; ++repeats)
        text += words;

    TestServer server;
    server.serve("/deep", deep);
    server.serve("/unclosed-divs", unclosedDivs);
    server.serve("/unclosed-paragraphs", unclosedParagraphs);
    server.serve("/text", text);
    WebBrowser browser;
    // The parser's work on the deep pages grows with the square of the depth:
    // a short limit ends them, as the usual one does in longer.
    const md::ParseWorker::Limits saved = md::ParseWorker::limits();
    md::ParseWorker::setLimits({1, 1000});
    struct Restore {
        md::ParseWorker::Limits limits;
        ~Restore() { md::ParseWorker::setLimits(limits); }
    } restore{saved};

    for (const char *path : {"/deep", "/unclosed-divs"}) {
        SCOPED_TRACE(path);
        load(browser, server.url(QString::fromLatin1(path)), 60000);
        EXPECT_EQ(browser.lastStatus(), 200);
        EXPECT_TRUE(browser.lastError().contains(QStringLiteral("too long"))) << browser.lastError().toStdString();
        EXPECT_TRUE(browser.Document()->getElementsByTagName(QStringLiteral("div")).empty());
    }
    md::ParseWorker::setLimits(saved);

    load(browser, server.url("/unclosed-paragraphs"), 60000);
    EXPECT_TRUE(browser.lastError().isEmpty()) << browser.lastError().toStdString();
    EXPECT_EQ(browser.Document()->getElementsByTagName(QStringLiteral("p")).size(), 25000u);
    EXPECT_EQ(browser.Document()->getElementsByTagName(QStringLiteral("li")).size(), 25000u);

    load(browser, server.url("/text"), 60000);
    EXPECT_TRUE(browser.lastError().isEmpty()) << browser.lastError().toStdString();
    // The element's text is read whole, and shown up to the cap.
    const QString shown = browser.Document()->getElementById(QStringLiteral("t")).outerText();
    const QString whole = QString::fromStdString(words).repeated(repeats).trimmed();
    EXPECT_EQ(shown, whole.left(static_cast<qsizetype>(md::DomElement::kMaxShownText)));
}

// However deep the tree the parser builds from a page, the program reads the
// worker's flat answer without recursion: long tag soup and deep trees load
// alike. Only a page whose tree grows far beyond its size is refused.
TEST(WebBrowserTest, LongTagSoupAndDeepTreesAreRead)
{
    auto times = [](const std::string &s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    std::string rebuilt;
    for (int i = 0; i < 3000; ++i)
        rebuilt += "<div><b x=" + std::to_string(i) + "></div>";
    struct Case {
        const char *name;
        std::string html;
        bool refused;
    };
    const Case cases[] = {
        {"unclosed p", times("<p>x", 3000), false},
        {"unclosed li", "<ul>" + times("<li>x", 3000), false},
        {"unclosed dd/dt", "<dl>" + times("<dt>a<dd>b", 3000), false},
        {"unclosed options", "<select>" + times("<option>x", 3000), false},
        {"cells without ends", "<table>" + times("<tr><td>x<td>y", 3000), false},
        {"svg self-closing", "<svg>" + times("<path d='M0'/>", 3000) + "</svg>", false},
        {"script text", "<script>" + times("if(a<b){s='<div>'}", 3000) + "</script>", false},
        {"comment", "<!--" + times("<div>", 3000) + "-->", false},
        {"void elements", times("<br><img src=x><input><hr>", 3000), false},
        {"balanced", times("<div><span><a href=x>x</a></span></div>", 3000), false},
        {"unclosed links", times("<a href=x>x", 3000), false},
        {"misnested formatting", times("<b><i>x</b></i><font><p>para</font></p>", 3000), false},
        {"formatting across cells", "<table>" + times("<tr><td><b>x<td><font size=2>y</b>", 3000), false},
        {"link around a block", times("<a href=x><div>t</a></div>", 3000), false},
        {"svg icons and scripts", times("<svg><path d='M0'/></svg><script>if(a<b){}</script><span>x</span>", 3000),
         false},
        {"html self-closing syntax", times("<div/>", 3000), false},
        {"quoted > in attribute", times("<div title='a>b'>", 3000), false},
        {"svg style", "<svg><style>" + times("<div>", 3000), false},
        {"abrupt comment", "<!-->" + times("<div>", 3000), false},
        {"formatting rebuilt by the parser", rebuilt, true},
        {"misnested blocks", times("<span><div></span>", 3000), false},
        {"unclosed font", times("<font color=red>x", 3000), false},
        {"nested tables", times("<table><tr><td>", 1000), false},
        {"buttons rebuilding formatting", times("<button><em>", 3000), false},
        {"end tags stopped by blocks", times("<noscript><dt></noscript>", 3000), false},
        {"heading ends", times("<h2></h1><h1><dl>", 3000), false},
        {"end of br", times("</center></br><center><s>", 3000), false},
        {"nested option groups", times("<optgroup x=0><optgroup>", 3000), false},
        {"raw text in templates", times("<template><iframe></template></iframe>", 3000), false},
        {"svg in selects", times("<image><select><svg>", 1000), false},
        {"end tags inside svg", times("<svg></colgroup><colgroup><title><ul>", 3000), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = DomDocument::parse(QByteArray::fromStdString(c.html), QUrl(QStringLiteral("http://127.0.0.1/")));
        EXPECT_EQ(!doc->parseError().isEmpty(), c.refused) << doc->parseError().toStdString();
        EXPECT_EQ(doc->getElementsByTagName(QStringLiteral("html")).empty(), c.refused);
    }
}

// Pages on which the parser itself gives up (one trips an internal check of
// gumbo's that would end the program), or that are too large to read, are
// refused with a reason; the next page reads as usual.
TEST(WebBrowserTest, PagesTheParserCannotTakeAreRefusedNotFatal)
{
    const QUrl url(QStringLiteral("http://127.0.0.1/"));
    const QByteArray pages[] = {
        QByteArray("<table><math x=1><select><mi><select><tr>"),
        QByteArray(17 * 1024 * 1024, 'x'),
    };
    for (const QByteArray &bytes : pages) {
        auto doc = DomDocument::parse(bytes, url);
        EXPECT_FALSE(doc->parseError().isEmpty()) << bytes.left(60).toStdString();
        EXPECT_TRUE(doc->getElementsByTagName(QStringLiteral("*")).empty());
        auto next = DomDocument::parse("<p id=x>still reading</p>", url);
        EXPECT_TRUE(next->parseError().isEmpty());
        EXPECT_EQ(next->getElementById(QStringLiteral("x")).outerText(), QStringLiteral("still reading"));
    }
}
