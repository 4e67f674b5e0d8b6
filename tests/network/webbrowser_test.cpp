// The hidden browser against a real HTTP server on 127.0.0.1: what a window
// reads from a loaded page, in its charset and at its addresses, and forms
// posted as a browser posts them.
#include "WebBrowserFixture.h"
#include "system/Codec.h"
#include "system/Failure.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using md::DomElement;
using md::Failure;
using md::WebBrowser;
using md::test::load;
using md::test::page;
using md::test::RecordingPlatform;
using md::test::TestServer;

namespace {

// Encodes text into CP949 bytes through md::codec::encode and returns them as a std::string, the
// body type the test server serves; pages built this way can only be read right if the browser
// picks CP949.
std::string cp949(const QString &text)
{
    return md::codec::encode(text, "CP949").toStdString();
}

// Builds little-endian UTF-16 by hand: a byte order mark, then each QChar's low byte followed by
// its high byte. For example, U+AC00 goes out as 0x00 then 0xAC. A QChar is one UTF-16 unit, so a
// character beyond the BMP comes out as its two surrogate units with no extra step.
std::string utf16le(const QString &text)
{
    // The FF FE mark is the only sign of UTF-16LE in the UTF-16 case, which is served as plain
    // "text/html".
    std::string out = "\xFF\xFE";
    for (QChar c : text) {
        out.push_back(static_cast<char>(c.unicode() & 0xFF));
        out.push_back(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

// A POST or GET that the server answered, as it arrived.
struct Posted {
    // add is called from the server's request handlers and all from the test body; the mutex makes
    // the two take turns on the vector, since handlers may run on the server's own threads.
    std::mutex mutex;
    std::vector<md::test::RecordedRequest> requests;
    // Splits the query off req.target at the first '?', so a target "/dir/find?q=1" records query
    // "q=1"; with no '?' the query stays empty. POST data stays in the body field.
    void add(const httplib::Request &req)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::string query;
        const auto q = req.target.find('?');
        if (q != std::string::npos)
            query = req.target.substr(q + 1);
        requests.push_back({req.method, req.path, query, req.body, req.headers});
    }
    // Returns a copy taken under the lock, so requests arriving later do not change what the
    // caller is checking.
    std::vector<md::test::RecordedRequest> all()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }
};

// Returns an empty string when the header is absent, so a missing Referer or Content-Type fails
// the comparison readably instead of dereferencing end().
std::string header(const md::test::RecordedRequest &r, const char *name)
{
    const auto it = r.headers.find(name);
    return it == r.headers.end() ? std::string() : it->second;
}

} // namespace

// A fresh browser is not busy, and asking it for a document before any page has loaded throws
// Failure number 91 rather than returning an empty document.
TEST(WebBrowserTest, DocumentBeforeAnyNavigationIsNoObject)
{
    WebBrowser browser;
    EXPECT_FALSE(browser.Busy());
    try {
        browser.Document();
        // Reached only if Document() returned instead of throwing.
        FAIL() << "expected a failure";
    } catch (const Failure &f) {
        EXPECT_EQ(f.number(), 91);
    }
}

TEST(WebBrowserTest, ReadsAnchorsAndSpansOfAResultPage)
{
    TestServer server;
    server.serve("/dir/results.html", page("results.html"));
    WebBrowser browser;
    browser.Navigate(server.url("/dir/results.html"));
    // Navigate starts the load and returns; the page arrives later, so Busy() must still be true
    // here.
    EXPECT_TRUE(browser.Busy()); // returns at once, before the page is there
    // waitFor polls until the browser is idle; the ASSERT stops the test if the load never
    // finishes, so the checks below never read a document that is not there.
    ASSERT_TRUE(RecordingPlatform::waitFor([&] { return !browser.Busy(); }));
    EXPECT_EQ(browser.lastStatus(), 200);
    EXPECT_TRUE(browser.lastError().isEmpty()) << browser.lastError().toStdString();
    EXPECT_FALSE(browser.timedOut());

    auto doc = browser.Document();
    const QString pageUrl = server.url("/dir/results.html");
    // No redirect happens here, so the window's address is exactly the one asked for.
    EXPECT_EQ(browser.locationUrl(), pageUrl);

    // The anchor inside the script's text is no element.
    const std::vector<DomElement> anchors = doc->getElementsByTagName(QStringLiteral("a"));
    // One row per anchor in document order: the class, onclick and shown text as the element
    // carries them, and href() after resolving against the page.
    struct Expected {
        const char *className;
        const char *onclick;
        const char *text;
        QString href;
    };
    // The rows require an absolute href to come back unchanged, relative ones to resolve against
    // the server, the anchor labelled "No address" to give an empty href(), the one labelled
    // "Empty address" to give the page's own address, and a javascript: address to stay as
    // written.
    const Expected expected[] = {
        {"link", "return goCR(this,'rd','u='+urlencode('https://blog.example/user1')+'&r=1');", "봄 노래 mp3 모음",
         QStringLiteral("https://blog.example/user1?Redirect=Log&logNo=221")},
        {"link extra", "", "Second line", server.url("/post/2?x=1&y=2")},
        {"Link", "", "Third", server.url("/up/three")},
        {"link", "goCR(this)", "No address", QString()},
        {"link", "", "Empty address", pageUrl},
        {"", "", "Script link", QStringLiteral("javascript:void(0)")},
    };
    // Checks the count first, so indexing expected[i] in the loop can never run past the table.
    ASSERT_EQ(anchors.size(), std::size(expected));
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        // Labels any failure inside the loop with the anchor's index.
        SCOPED_TRACE(i);
        EXPECT_EQ(anchors[i].tagName(), QStringLiteral("a"));
        EXPECT_EQ(anchors[i].className(), QString::fromUtf8(expected[i].className));
        EXPECT_EQ(anchors[i].onclick(), QString::fromUtf8(expected[i].onclick));
        EXPECT_EQ(anchors[i].outerText(), QString::fromUtf8(expected[i].text));
        EXPECT_EQ(anchors[i].href(), expected[i].href);
    }

    const auto spans = doc->getElementsByTagName(QStringLiteral("span"));
    ASSERT_EQ(spans.size(), 4u);
    EXPECT_EQ(spans[0].className(), QStringLiteral("inline"));
    EXPECT_EQ(spans[1].className(), QStringLiteral("title_num"));
    // The shown text keeps the Hangul and the comma exactly.
    EXPECT_EQ(spans[1].outerText(), QStringLiteral("1-6 / 1,234건"));
    EXPECT_EQ(spans[2].outerText(), QStringLiteral("abc"));
    EXPECT_EQ(spans[3].className(), QStringLiteral("inner"));

    // Any tag, in any letter case; unknown tags too.
    const auto inputs = doc->getElementsByTagName(QStringLiteral("INPUT"));
    // The lookup ignores letter case: "INPUT" finds the page's input element.
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].value(), QStringLiteral("first"));
    const auto custom = doc->getElementsByTagName(QStringLiteral("custom-tag"));
    ASSERT_EQ(custom.size(), 1u);
    EXPECT_EQ(custom[0].id(), QStringLiteral("c1"));
    // A tag that does not occur gives an empty list, not a failure; contrast getElementById below,
    // which throws.
    EXPECT_TRUE(doc->getElementsByTagName(QStringLiteral("table")).empty());

    EXPECT_EQ(doc->getElementById(QStringLiteral("q")).attribute(QStringLiteral("name")), QStringLiteral("q"));
    try {
        // An id that does not occur throws Failure 91, the same number as Document() with no page
        // loaded.
        doc->getElementById(QStringLiteral("missing"));
        FAIL() << "expected a failure";
    } catch (const Failure &f) {
        EXPECT_EQ(f.number(), 91);
    }
}

// Each element's text as shown, however the elements nest: blocks and line
// breaks are blanks, scripts and the like are left out of their ancestors'
// text but keep their own, blanks at either end go.
TEST(WebBrowserTest, ShownTextOfNestedElements)
{
    const QByteArray page =
        "<html><head><title id=title> The  title </title></head><body>"
        "<section id=p>  a <b id=b>b</b>\n<div id=div>c</div>d<br>e<script id=script> x  y </script>f </section>"
        "<p id=outer>x <span id=inner>y</span></p>"
        "<span id=blocks><div>one</div><div>two</div></span>"
        "<noscript id=noscript><a id=hidden href=h> in  noscript </a></noscript>"
        "<svg><a id=a1>one <a id=a2>two</a> three</a></svg>"
        "<ul id=list><li>1</li><li>2<style>s</style></li></ul><br id=br></body></html>";
    // Parses bytes directly, without a server, against a base address; no charset is passed.
    auto doc = md::DomDocument::parse(page, QUrl(QStringLiteral("http://127.0.0.1/")));
    ASSERT_TRUE(doc->parseError().isEmpty()) << doc->parseError().toStdString();
    // Worked example for "p": leading blanks go, "a" then "b", the newline becomes one blank, the
    // div block gives "c" with a blank on each side, then "d", the br a blank, "e", the script's
    // text is left out, so "e" and "f" join as "ef", and the trailing blank goes, giving "a b c d
    // ef".
    const std::pair<const char *, const char *> cases[] = {
        {"p", "a b c d ef"},
        {"b", "b"},
        {"div", "c"},
        {"script", "x y"},
        {"outer", "x y"},
        {"inner", "y"},
        {"blocks", "one two"},
        {"noscript", "in noscript"},
        {"hidden", "in noscript"},
        {"a1", "one two three"},
        {"a2", "two"},
        {"list", "1 2"},
        {"br", ""},
        {"title", "The title"},
    };
    for (const auto &[id, text] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(doc->getElementById(QString::fromLatin1(id)).outerText(), QString::fromUtf8(text));
    }
    // The body's text leaves out the head's title and the noscript's "in noscript", though the
    // noscript element keeps that text as its own in the table above.
    const QString body = doc->getElementsByTagName(QStringLiteral("body")).at(0).outerText();
    EXPECT_EQ(body, QStringLiteral("a b c d ef x y one two one two three 1 2"));
}

// An element's text is its own, however its length compares with the cap in
// characters and in bytes (a Hangul syllable is three bytes, a character
// beyond the BMP four bytes and two units): what follows the element, or
// lies past the page's text, never shows in it.
TEST(WebBrowserTest, ShownTextEndsWithItsElementAndAtTheCap)
{
    const QString hangul = QStringLiteral("가");
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E"); // two units
    // The cap is counted in QString units, which is why it is taken as qsizetype and compared with
    // QString sizes below.
    const qsizetype cap = static_cast<qsizetype>(md::DomElement::kMaxShownText);
    // Each row gives the anchor's text and what its outerText() must be. For example, 1400
    // syllables are only 1400 units but 4200 UTF-8 bytes, and "a" plus cap syllables, cap + 1
    // units, must be cut to "a" plus cap - 1 syllables.
    const struct {
        const char *name;
        QString text;
        QString shown;
    } cases[] = {
        {"Hangul under the cap, over it in bytes", hangul.repeated(1400), hangul.repeated(1400)},
        {"Hangul at the cap", hangul.repeated(cap), hangul.repeated(cap)},
        {"Hangul over the cap", hangul.repeated(cap + 1), hangul.repeated(cap)},
        {"ASCII at the cap", QString(cap, QLatin1Char('a')), QString(cap, QLatin1Char('a'))},
        {"ASCII over the cap", QString(cap + 1, QLatin1Char('a')), QString(cap, QLatin1Char('a'))},
        {"ASCII then Hangul over the cap", QStringLiteral("a") + hangul.repeated(cap),
         QStringLiteral("a") + hangul.repeated(cap - 1)},
        {"four-byte characters at the cap", clef.repeated(cap / 2), clef.repeated(cap / 2)},
        {"a four-byte character cut by the cap goes whole", QStringLiteral("a") + clef.repeated(cap / 2),
         QStringLiteral("a") + clef.repeated(cap / 2 - 1)},
    };
    // Each case puts "AFTER" straight after the anchor inside the same paragraph, and a short
    // element after the paragraph, so text leaking past the element's end or past the cap would
    // show.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray page = "<html><body><p><a id=t href=x>" + c.text.toUtf8() + "</a>AFTER</p><b id=short>" +
                                hangul.repeated(3).toUtf8() + "</b></body></html>";
        auto doc = md::DomDocument::parse(page, QUrl(QStringLiteral("http://127.0.0.1/")));
        ASSERT_TRUE(doc->parseError().isEmpty()) << doc->parseError().toStdString();
        const QString shown = doc->getElementById(QStringLiteral("t")).outerText();
        // Comparing sizes first reports a wrong length as two numbers before the long strings are
        // compared.
        EXPECT_EQ(shown.size(), c.shown.size());
        EXPECT_EQ(shown, c.shown);
        EXPECT_FALSE(shown.contains(QStringLiteral("AFTER")));
        // The element after a long one still reads its own three syllables, so cutting one
        // element's text does not affect the next.
        EXPECT_EQ(doc->getElementById(QStringLiteral("short")).outerText(), hangul.repeated(3));
    }
}

TEST(WebBrowserTest, AddressesFollowTheBaseElementAndRedirects)
{
    TestServer server;
    // The base element's "/other/" replaces the page's own directory, so "x?1" must resolve to
    // /other/x?1, not /a/x?1.
    server.serve("/a/base.html", "<html><head><base href=\"/other/\"></head><body><a href=\"x?1\">x</a></body></html>");
    server.serve("/dir/results.html", page("results.html"));
    server.server().Get(
        "/moved", [](const httplib::Request &, httplib::Response &res) { res.set_redirect("/dir/results.html"); });
    server.serveRedirectLoop("/loop");
    server.server().Get(
        "/to-file", [](const httplib::Request &, httplib::Response &res) { res.set_redirect("file:///etc/hostname"); });
    WebBrowser browser;

    load(browser, server.url("/a/base.html"));
    EXPECT_EQ(browser.Document()->getElementsByTagName(QStringLiteral("a")).at(0).href(), server.url("/other/x?1"));

    // Relative addresses resolve against where the redirect ended.
    load(browser, server.url("/moved"));
    EXPECT_EQ(browser.lastStatus(), 200);
    EXPECT_EQ(browser.locationUrl(), server.url("/dir/results.html"));
    // Index 2 is the anchor that resolved to /up/three on a direct load; the same result after
    // /moved shows resolution uses the address the redirect ended at.
    EXPECT_EQ(browser.Document()->getElementsByTagName(QStringLiteral("a")).at(2).href(), server.url("/up/three"));

    // A redirect loop, and a redirect away from the web, end as failed loads.
    load(browser, server.url("/loop"));
    // A failed load still leaves Document() usable, with an empty document in place of the
    // previous page.
    EXPECT_FALSE(browser.lastError().isEmpty());
    EXPECT_TRUE(browser.Document()->getElementsByTagName(QStringLiteral("a")).empty());
    EXPECT_GT(server.deepestHop("/loop"), 0);
    // deepestHop shows how far into the loop the browser got before it gave up.
    EXPECT_LE(server.deepestHop("/loop"), 10); // ten redirects at the most
    load(browser, server.url("/to-file"));
    EXPECT_FALSE(browser.lastError().isEmpty());
    // "*" matches every tag, so an empty list means no elements at all; html() is empty as well.
    EXPECT_TRUE(browser.Document()->getElementsByTagName(QStringLiteral("*")).empty());
    EXPECT_TRUE(browser.html().isEmpty());
}

TEST(WebBrowserTest, KoreanPagesReadByHttpCharsetThenMetaThenUtf8OrTheCodePage)
{
    const QString utf8Page = QString::fromUtf8(md::test::fixture(QStringLiteral("browser/korean.html")));
    // noMeta drops the charset declaration; utf8Meta instead makes it claim utf-8 while the served
    // bytes stay CP949.
    const QString noMeta = QString(utf8Page).remove(
        QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=euc-kr\">"));
    const QString utf8Meta =
        QString(utf8Page).replace(QStringLiteral("charset=euc-kr"), QStringLiteral("charset=utf-8"));
    struct Case {
        const char *name;
        std::string body;
        std::string contentType;
        const char *encoding;
    };
    // Between them the rows require the HTTP charset to win over <meta>, a byte order mark to win
    // over the HTTP charset, and, with neither, UTF-8 if the bytes are valid UTF-8, else CP949.
    const Case cases[] = {
        {"meta only", cp949(utf8Page), "text/html", "CP949"},
        {"http only", cp949(noMeta), "text/html; charset=EUC-KR", "CP949"},
        {"http before a wrong meta", cp949(utf8Meta), "text/html; charset=euc-kr", "CP949"},
        {"neither: UTF-8", noMeta.toStdString(), "text/html", "UTF-8"},
        {"neither, not UTF-8: the code page", cp949(noMeta), "text/html", "CP949"},
        {"a byte order mark before the HTTP charset", "\xEF\xBB\xBF" + noMeta.toStdString(),
         "text/html; charset=euc-kr", "UTF-8"},
        {"UTF-16 by its byte order mark", utf16le(noMeta), "text/html", "UTF-16LE"},
    };
    TestServer server;
    int n = 0;
    // Case k is served at /pk; both loops count n the same way, so each load reaches its own case.
    for (const Case &c : cases)
        server.serve("/p" + std::to_string(n++), c.body, c.contentType);
    WebBrowser browser;
    // Resets n so the addresses line up with the serve loop above.
    n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(browser, server.url(QStringLiteral("/p%1").arg(n++)));
        auto doc = browser.Document();
        EXPECT_EQ(doc->encoding(), QString::fromLatin1(c.encoding));
        const auto anchors = doc->getElementsByTagName(QStringLiteral("a"));
        ASSERT_EQ(anchors.size(), 2u);
        EXPECT_EQ(anchors[0].outerText(), QStringLiteral("사랑의 노래"));
        EXPECT_EQ(anchors[0].onclick(), QStringLiteral("playMusicSong('1')"));
        EXPECT_EQ(anchors[1].outerText(), QStringLiteral("가수 이름"));
        EXPECT_EQ(doc->getElementsByTagName(QStringLiteral("span")).at(0).outerText(),
                  QStringLiteral("2008.03.01 15:00"));
        // htmlText() gives the decoded page source, so the title reads right whatever charset the
        // page was served in.
        EXPECT_TRUE(browser.htmlText().contains(QStringLiteral("<title>실시간 차트</title>")));
    }
}

TEST(WebBrowserTest, SubmitPostsTheFormAsABrowserDoes)
{
    TestServer server;
    Posted posted;
    server.serve("/dir/form.html", page("form.html"));
    // One handler for four routes: it records the request and answers 201 with a page holding
    // "done", so the test can tell the submit's answer was loaded in the window.
    auto answer = [&posted](const httplib::Request &req, httplib::Response &res) {
        posted.add(req);
        res.status = 201;
        res.set_content("<html><body><p id=\"done\">등록됨</p></body></html>", "text/html; charset=utf-8");
    };
    server.server().Post("/comment/add", answer);
    server.server().Post("/dir/form.html", answer);
    server.server().Post("/table", answer);
    server.server().Get("/dir/find", answer);

    WebBrowser browser;
    load(browser, server.url("/dir/form.html"));
    auto doc = browser.Document();
    doc->getElementById(QStringLiteral("name")).setValue(QStringLiteral("홍길동 [5]"));
    doc->getElementById(QStringLiteral("password")).setValue(QStringLiteral("pw5"));
    // Mixed line endings go in; value() returns them unchanged, but the body below expects each
    // break as %0D%0A, so a bare \n is sent as CR LF only on submit.
    doc->getElementById(QStringLiteral("comment")).setValue(QStringLiteral("line1\r\nline2\nline3"));
    EXPECT_EQ(doc->getElementById(QStringLiteral("comment")).value(), QStringLiteral("line1\r\nline2\nline3"));
    EXPECT_EQ(doc->getElementById(QStringLiteral("homepage")).value(), QStringLiteral("http://x/"));

    // Clicking what submits nothing sends nothing.
    doc->getElementById(QStringLiteral("plain")).click();
    doc->getElementById(QStringLiteral("notSubmit")).click();
    // Still idle after both clicks, so neither click started a load.
    EXPECT_FALSE(browser.Busy());

    // The first input of class "submit" that a window would pick is the
    // preview button; clicking the second one ("등록") submits as that one.
    const auto inputs = doc->getElementsByTagName(QStringLiteral("input"));
    // Points into the inputs vector, which outlives its use; the loop has no break, so the last
    // input named "go" is the one kept.
    const DomElement *go = nullptr;
    for (const DomElement &e : inputs)
        if (e.attribute(QStringLiteral("name")) == QLatin1String("go"))
            go = &e;
    ASSERT_NE(go, nullptr);
    // Clicks a copy of the const element the pointer refers to.
    DomElement(*go).click();
    // Busy right after the click means the submit started a load.
    EXPECT_TRUE(browser.Busy());
    ASSERT_TRUE(RecordingPlatform::waitFor([&] { return !browser.Busy(); }));
    EXPECT_EQ(browser.lastStatus(), 201);
    EXPECT_EQ(browser.Document()->getElementById(QStringLiteral("done")).outerText(), QStringLiteral("등록됨"));

    auto requests = posted.all();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/comment/add");
    // Fields come in the order shown; a space is sent as '+', and '&', '=', '/' and ':' inside a
    // value are percent-encoded so they cannot split fields. The clicked button's name and value
    // come last.
    EXPECT_EQ(requests[0].body, "key=a+b%26c%3Dd"
                                "&name=%ED%99%8D%EA%B8%B8%EB%8F%99+%5B5%5D"
                                "&password=pw5"
                                "&homepage=http%3A%2F%2Fx%2F"
                                "&comment=line1%0D%0Aline2%0D%0Aline3"
                                "&secret=1&kind=b&level=two"
                                "&go=%EB%93%B1%EB%A1%9D");
    EXPECT_EQ(header(requests[0], "Content-Type"), "application/x-www-form-urlencoded");
    // The Referer is the form page the submit came from.
    EXPECT_EQ(header(requests[0], "Referer"), server.url("/dir/form.html").toStdString());

    // A form without method goes by GET, its data replacing the action's query;
    // a form without action posts to the page's own address; a form the
    // parser left empty between table rows still takes its controls.
    struct Case {
        const char *clicked;
        const char *method;
        const char *path;
        const char *data;
    };
    // Each row names the control clicked, and the method, path and data the server must receive.
    const Case cases[] = {
        {"find", "GET", "/dir/find", "q=%EA%B2%80%EC%83%89%EC%96%B4"},
        {"hereSubmit", "POST", "/dir/form.html", "x=1"},
        {"tableSubmit", "POST", "/table", "cell=in+table"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clicked);
        // Reloads the form before each click, because the previous submit replaced the document
        // with the server's answer.
        load(browser, server.url("/dir/form.html"));
        browser.Document()->getElementById(QString::fromLatin1(c.clicked)).click();
        ASSERT_TRUE(RecordingPlatform::waitFor([&] { return !browser.Busy(); }));
        requests = posted.all();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().method, c.method);
        EXPECT_EQ(requests.back().path, c.path);
        // GET data arrives in the query and POST data in the body, so the check picks the field by
        // method.
        EXPECT_EQ(std::string(c.method) == "GET" ? requests.back().query : requests.back().body, c.data);
    }
}

TEST(WebBrowserTest, SubmitEncodesInThePagesCharset)
{
    const QString form =
        QStringLiteral("<html><head><meta charset=\"euc-kr\"></head><body><form method=\"post\" action=\"/ko\">"
                       "<input name=\"이름\" value=\"홍길동\"><textarea name=\"t\"></textarea>"
                       "<input type=\"submit\" id=\"s\" class=\"submit\"></form></body></html>");
    TestServer server;
    Posted posted;
    // Served as plain "text/html", so the page's <meta charset="euc-kr"> alone decides the
    // charset.
    server.serve("/ko.html", cp949(form), "text/html");
    server.server().Post("/ko", [&posted](const httplib::Request &req, httplib::Response &res) {
        posted.add(req);
        res.set_content("ok", "text/plain");
    });
    WebBrowser browser;
    load(browser, server.url("/ko.html"));
    auto doc = browser.Document();
    // A character the charset lacks goes as a character reference.
    doc->getElementsByTagName(QStringLiteral("textarea")).at(0).setValue(QStringLiteral("가 나😀"));
    doc->getElementById(QStringLiteral("s")).click();
    ASSERT_TRUE(RecordingPlatform::waitFor([&] { return !browser.Busy(); }));
    const auto requests = posted.all();
    ASSERT_EQ(requests.size(), 1u);
    // Names and values are sent as CP949 bytes, percent-encoded; the character reference's '&',
    // '#' and ';' are escaped like any other value bytes.
    EXPECT_EQ(requests[0].body, "%C0%CC%B8%A7=%C8%AB%B1%E6%B5%BF&t=%B0%A1+%B3%AA%26%23128512%3B");
}
