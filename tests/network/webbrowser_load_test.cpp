// The hidden browser against a real HTTP server on 127.0.0.1: pages that
// fail, navigations that overtake each other, and hostile pages that must
// neither crash nor hang the program.
#include "WebBrowserFixture.h"
#include "pages/ParseWorker.h"
#include "support/RawServer.h"
#include "system/Failure.h"
#include "system/Settings.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

using md::DomDocument;
using md::Failure;
using md::WebBrowser;
using md::test::load;
using md::test::page;
using md::test::RawServer;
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

namespace {

const std::string kGzipHead("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10); // no name, no time, from Unix

// A result page long enough to come in several pieces and to decode in
// several, its link last.
std::string resultPage()
{
    std::string page = "<html><head><meta charset=\"utf-8\"></head><body><ul>";
    for (int i = 0; i < 12000; ++i)
        page += "<li>곡 " + std::to_string(i * 7919 % 10007) + "</li>";
    return page + "</ul><a class=\"title\" href=\"/post/2024?id=7\">봄날의 노래</a></body></html>";
}

// zlib's deflate: a gzip (windowBits 31), zlib-wrapped (15) or bare (-15)
// stream, ended (Z_FINISH) or left open at a byte boundary (Z_FULL_FLUSH, so
// that copies of it one after the other make one longer stream).
std::string deflated(const std::string &bytes, int windowBits, int flush = Z_FINISH)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, bytes.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, flush), flush == Z_FINISH ? Z_STREAM_END : Z_OK);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Through the test server's own brotli encoder.
std::string brotli(const std::string &bytes)
{
    std::string out;
    httplib::detail::brotli_compressor encoder;
    EXPECT_TRUE(encoder.compress(bytes.data(), bytes.size(), true, [&out](const char *data, size_t size) {
        out.append(data, size);
        return true;
    }));
    return out;
}

// A gzip page of the letter a without end: 1 MB of it for every kilobyte or
// so sent, for as long as the reader takes it (up to 256 MB sent), its
// encoded length declared or not. `sent` counts the bytes of the body taken.
md::test::RawServer::Talk gzipBomb(qint64 declared, std::atomic<qint64> &sent)
{
    return [declared, &sent](int socket, const std::function<bool()> &running) {
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\n";
        head += declared > 0 ? "Content-Length: " + std::to_string(declared) + "\r\n\r\n" : "Connection: close\r\n\r\n";
        head += kGzipHead;
        const std::string megabyte = deflated(std::string(1024 * 1024, 'a'), -15, Z_FULL_FLUSH);
        if (!md::test::sendAll(socket, head, running))
            return;
        for (qint64 body = 0; body < 256 * 1024 * 1024 && md::test::sendAll(socket, megabyte, running);
             body += static_cast<qint64>(megabyte.size()))
            sent += static_cast<qint64>(megabyte.size());
    };
}

} // namespace

// The page is asked for unencoded; one that comes encoded all the same is
// read as the page it is, decoded as it comes, under the page limit in
// decoded bytes (the header is what counts, not the bytes). One that does not
// decode, or comes in a coding not read here, fails with its coding named.
TEST(WebBrowserTest, EncodedPagesAreReadAsThePageTheyAre)
{
    const std::string page = resultPage();
    const std::string gzipped = deflated(page, 31);
    std::string badCheck = gzipped;
    badCheck[badCheck.size() - 8] ^= 0x55; // the CRC-32 that ends it
    std::atomic<qint64> unlimitedSent{0};
    std::atomic<qint64> declaredSent{0};
    RawServer unlimited(gzipBomb(0, unlimitedSent));
    RawServer declared(gzipBomb(17 * 1024 * 1024, declaredSent));
    struct Case {
        const char *name;
        const char *coding;
        std::string body;
        QString address; // a route on the test server unless set
        QString error;   // how the error begins ("…: " and the address follow); empty: the page is read
        std::atomic<qint64> *sent = nullptr; // what the server got out of a page too large
    };
    const QString undecodable = QStringLiteral("The page could not be decoded (%1)");
    const QString tooLarge = QStringLiteral("Page larger than 16777216 bytes");
    Case cases[] = {
        {"gzip", "gzip", gzipped, {}, {}},
        {"x-gzip", "x-gzip", gzipped, {}, {}},
        {"deflate, zlib-wrapped", "deflate", deflated(page, 15), {}, {}},
        {"deflate, bare", "deflate", deflated(page, -15), {}, {}},
        {"br", "br", brotli(page), {}, {}},
        {"coding named in capitals", "GZip", gzipped, {}, {}},
        {"gzip, corrupt", "gzip", kGzipHead + std::string(64, '\xff'), {}, undecodable.arg(QStringLiteral("gzip"))},
        {"gzip, its check wrong", "gzip", badCheck, {}, undecodable.arg(QStringLiteral("gzip"))},
        {"gzip, cut short", "gzip", gzipped.substr(0, gzipped.size() / 2), {}, undecodable.arg(QStringLiteral("gzip"))},
        {"br, corrupt", "br", std::string(200, '\xff'), {}, undecodable.arg(QStringLiteral("br"))},
        {"unknown coding", "zstd", page, {}, QStringLiteral("The page came encoded (zstd)")},
        {"codings stacked", "gzip, br", brotli(gzipped), {}, QStringLiteral("The page came encoded (gzip, br)")},
        // A few kilobytes would be gigabytes decoded: the page is refused as
        // soon as it passes the limit, and the rest is not read. A declared
        // length counts the encoded bytes, and refuses them at once.
        {"decodes past the limit", nullptr, {}, unlimited.url(QStringLiteral("/")), tooLarge, &unlimitedSent},
        {"declared past the limit", nullptr, {}, declared.url(QStringLiteral("/")), tooLarge, &declaredSent},
    };
    TestServer server;
    for (size_t i = 0; i < std::size(cases); ++i) {
        Case &c = cases[i];
        if (!c.address.isEmpty())
            continue;
        const std::string path = "/page" + std::to_string(i);
        c.address = server.url(QString::fromStdString(path));
        server.server().Get(path, [&c](const httplib::Request &, httplib::Response &res) {
            res.set_header("Content-Encoding", c.coding);
            res.set_content(c.body, "text/html");
        });
    }
    WebBrowser browser;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(browser, c.address);
        EXPECT_EQ(browser.lastStatus(), 200);
        EXPECT_FALSE(browser.timedOut());
        if (c.error.isEmpty()) {
            EXPECT_TRUE(browser.lastError().isEmpty()) << browser.lastError().toStdString();
            EXPECT_TRUE(browser.html() == QByteArray::fromStdString(page)) << browser.html().size() << " bytes";
            const auto anchors = browser.Document()->getElementsByTagName(QStringLiteral("a"));
            EXPECT_EQ(anchors.size(), 1u);
            if (anchors.size() == 1) {
                EXPECT_EQ(anchors[0].outerText(), QStringLiteral("봄날의 노래"));
                EXPECT_EQ(anchors[0].href(), server.url(QStringLiteral("/post/2024?id=7")));
            }
            continue;
        }
        EXPECT_EQ(browser.lastError().toStdString(), (c.error + QStringLiteral(": ") + c.address).toStdString());
        EXPECT_TRUE(browser.Document()->getElementsByTagName(QStringLiteral("*")).empty());
        EXPECT_TRUE(browser.htmlText().isEmpty());
        if (c.sent) {
            // What the network layer and the system hold on the way.
            ASSERT_TRUE(RecordingPlatform::waitFor([&] { return !unlimited.talking() && !declared.talking(); }));
            EXPECT_LT(c.sent->load(), 24 * 1024 * 1024);
        }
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
