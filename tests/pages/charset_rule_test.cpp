// The charset a page is read in, through the page parser worker as the
// hidden browser reads a page: labels as browsers know them (an unknown one
// names nothing), a <meta> that cannot switch a page to a wide charset nor
// be read inside a comment, UTF-16 that loses one code unit to a broken
// one, and text from the worker that is always well-formed UTF-8.
#include "pages/DomDocument.h"
#include "pages/FlatPage.h"
#include "pages/ParseWorker.h"
#include "support/RecordingPlatform.h"
#include "system/Codec.h"

#include <QUrl>
#include <gtest/gtest.h>

#include <string>

using md::DomDocument;
using md::FlatPage;
using md::ParseWorker;
using md::test::RecordingPlatform;

namespace {

const QString kTitle = QStringLiteral("사랑의 노래");

std::string bytesIn(const QString &text, const char *charset)
{
    return md::codec::encode(text, charset).toStdString();
}

// A page with `meta` in its head and one link whose text is `title`, bytes
// of the title as they are.
std::string page(const std::string &meta, const std::string &title, const std::string &href = "/song?id=1")
{
    return "<html><head>" + meta + "</head><body><p>list</p><a href=\"" + href + "\">" + title + "</a></body></html>";
}

// UTF-16 bytes of `before`, one code unit that is a surrogate half on its
// own, then `after`; with a byte order mark when asked.
std::string utf16(const QString &before, char16_t lone, const QString &after, bool bigEndian, bool mark)
{
    std::string out;
    auto unit = [&](char16_t u) {
        const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
        out += bigEndian ? std::string{high, low} : std::string{low, high};
    };
    if (mark)
        unit(0xFEFF);
    for (QChar c : before)
        unit(c.unicode());
    unit(lone);
    for (QChar c : after)
        unit(c.unicode());
    return out;
}

// Well-formed UTF-8: no overlong or five- and six-byte forms, no surrogate
// halves, nothing past U+10FFFF.
bool wellFormed(const QByteArray &text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.constData());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = p[i];
        int length = b < 0x80                 ? 1
                     : b >= 0xC2 && b <= 0xDF ? 2
                     : b >= 0xE0 && b <= 0xEF ? 3
                     : b >= 0xF0 && b <= 0xF4 ? 4
                                              : 0;
        if (length == 0 || i + length > n)
            return false;
        std::uint32_t cp = length == 1 ? b : b & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (p[i + k] & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (length > 1 && (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            return false;
        i += length;
    }
    return true;
}

// What the worker itself answers for a page: its charset and, when it
// decoded the page, the decoded text as it came over the wire.
struct WorkerAnswer {
    bool answered = false;
    QString refusal;
    QByteArray charset;
    bool decoded = false;
    QByteArray text;
};

WorkerAnswer askWorker(const std::string &bytes, const QByteArray &declared, const QByteArray &undeclared)
{
    WorkerAnswer a;
    ParseWorker worker;
    worker.start(QByteArray::fromStdString(bytes), declared, undeclared, [&](FlatPage &page, const QString &why) {
        a.answered = true;
        a.refusal = why;
        a.charset = page.charset();
        a.decoded = page.decoded();
        a.text = page.decodedText();
    });
    RecordingPlatform::waitFor([&] { return a.answered; });
    return a;
}

} // namespace

TEST(CharsetRuleTest, PagesAreReadInTheCharsetTheirLabelsName)
{
    const std::string title949 = bytesIn(kTitle, "CP949");
    const QString latin = QStringLiteral("Café €5 “ok”");
    const std::string latin1252 = bytesIn(latin, "CP1252");
    const std::string metaEucKr = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=euc-kr\">";
    const QString before = QStringLiteral("<html><body><p>");
    const QString after = QStringLiteral("</p><a href=\"/after\">다음 곡</a></body></html>");
    struct Row {
        const char *name;
        const char *contentType; // as the HTTP answer sends it
        std::string page;
        const char *encoding;
        QString text;     // of the page's link; empty: the page shows no link
        const char *href; // where the link leads
    };
    const Row rows[] = {
        // Every label of EUC-KR reads as CP949, by HTTP or by <meta>.
        {"http korean", "text/html; charset=korean", page("", title949), "CP949", kTitle, "/song?id=1"},
        {"http ks_c_5601-1989", "text/html; charset=ks_c_5601-1989", page("", title949), "CP949", kTitle, "/song?id=1"},
        {"meta iso-ir-149", "text/html", page("<meta charset=\"iso-ir-149\">", title949), "CP949", kTitle,
         "/song?id=1"},
        {"http csEUCKR in another case", "text/html; charset=csEUCKR", page("", title949), "CP949", kTitle,
         "/song?id=1"},
        {"http label with blanks around it", "text/html; charset=\" Korean \"", page("", title949), "CP949", kTitle,
         "/song?id=1"},
        // Latin-1's labels read as CP1252, as browsers read them.
        {"http l1", "text/html; charset=l1", page("", latin1252), "CP1252", latin, "/song?id=1"},
        {"meta iso8859-1", "text/html", page("<meta charset=iso8859-1>", latin1252), "CP1252", latin, "/song?id=1"},
        {"http x-cp1252", "text/html; charset=x-cp1252", page("", latin1252), "CP1252", latin, "/song?id=1"},
        // A label browsers do not know names nothing: <meta> decides, else the
        // bytes do (UTF-8, or the code page).
        {"unknown http label, then meta", "text/html; charset=x-korean", page(metaEucKr, title949), "CP949", kTitle,
         "/song?id=1"},
        {"unknown http label, UTF-8 bytes", "text/html; charset=UHC", page("", kTitle.toStdString()), "UTF-8", kTitle,
         "/song?id=1"},
        {"unknown http label, code page bytes", "text/html; charset=x-unknown", page("", title949), "CP949", kTitle,
         "/song?id=1"},
        // Charsets iconv knows and browsers do not: no label at all.
        {"http ISO-IR-193", "text/html; charset=ISO-IR-193", page("", "next"), "UTF-8", "next", "/song?id=1"},
        {"http UCS-4", "text/html; charset=UCS-4", page("", "next"), "UTF-8", "next", "/song?id=1"},
        {"meta WCHAR_T", "text/html", page("<meta charset=WCHAR_T>", "next"), "UTF-8", "next", "/song?id=1"},
        // A page's own <meta> cannot make its ASCII bytes wide.
        {"meta utf-32", "text/html", page("<meta charset=utf-32>", "next"), "UTF-8", "next", "/song?id=1"},
        {"meta ucs-2", "text/html", page("<meta charset=ucs-2>", "next"), "UTF-8", "next", "/song?id=1"},
        {"meta unicode", "text/html", page("<meta charset=\"unicode\">", "next"), "UTF-8", "next", "/song?id=1"},
        {"meta UCS-4", "text/html", page("<meta http-equiv=content-type content='text/html; charset=UCS-4'>", "next"),
         "UTF-8", "next", "/song?id=1"},
        {"meta x-user-defined", "text/html", page("<meta charset=x-user-defined>", latin1252), "CP1252", latin,
         "/song?id=1"},
        // A broken UTF-16 code unit costs itself only.
        {"UTF-16LE lone high surrogate", "text/html", utf16(before, 0xD800, after, false, true), "UTF-16LE",
         QStringLiteral("다음 곡"), "/after"},
        {"UTF-16BE lone low surrogate", "text/html", utf16(before, 0xDC00, after, true, true), "UTF-16BE",
         QStringLiteral("다음 곡"), "/after"},
        {"http utf-16 without a mark", "text/html; charset=utf-16", utf16(before, 0xDBFF, after, false, false),
         "UTF-16LE", QStringLiteral("다음 곡"), "/after"},
        // <meta> in a comment is not read.
        {"meta inside a comment", "text/html", page("<!-- <meta charset=\"euc-kr\"> -->", kTitle.toStdString()),
         "UTF-8", kTitle, "/song?id=1"},
        // A quoted value is a value only: the charset parameter decides.
        {"charset= inside a quoted parameter", "text/html; foo=\"charset=utf-8\"; charset=euc-kr", page("", title949),
         "CP949", kTitle, "/song?id=1"},
        {"x-user-defined by http", "text/html; charset=x-user-defined", page("", "\xE9"), "X-USER-DEFINED",
         QString(QChar(0xF7E9)), "/song?id=1"},
        // An encoding browsers refuse to read shows nothing of the page.
        {"http iso-2022-kr", "text/html; charset=iso-2022-kr", page("", "next"), "REPLACEMENT", QString(), ""},
    };
    const QUrl url(QStringLiteral("http://127.0.0.1/"));
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // The hidden browser hands the worker the HTTP answer's charset.
        const QByteArray declared = md::codec::charsetFromContentType(r.contentType);
        auto doc = DomDocument::parse(QByteArray::fromStdString(r.page), url, declared);
        ASSERT_TRUE(doc->parseError().isEmpty()) << doc->parseError().toStdString();
        EXPECT_EQ(doc->encoding().toStdString(), r.encoding);
        const auto links = doc->getElementsByTagName(QStringLiteral("a"));
        EXPECT_EQ(links.empty(), r.text.isEmpty());
        if (!links.empty() && !r.text.isEmpty()) {
            EXPECT_EQ(links.back().outerText().toStdString(), r.text.toStdString());
            EXPECT_EQ(links.back().href().toStdString(),
                      url.resolved(QUrl(QString::fromLatin1(r.href))).toString().toStdString());
        }
        const WorkerAnswer a = askWorker(r.page, declared, "CP949");
        ASSERT_TRUE(a.answered && a.refusal.isEmpty()) << a.refusal.toStdString();
        EXPECT_TRUE(!a.decoded || wellFormed(a.text));
    }
}

// The code page is the program's own setting, handed to the worker as it
// is; whatever iconv makes of a page in it, the worker's text is UTF-8.
TEST(CharsetRuleTest, DecodedTextIsWellFormedWhateverTheConverterGives)
{
    // Not UTF-8 (a five-byte form, a code point past U+10FFFF), and named
    // nowhere: read in the code page.
    const std::string bytes = "<a href=/x>x</a>\xF8\x88\x80\x80\x80 \xF4\x90\x80\x80";
    for (const char *undeclared : {"UCS-4", "WCHAR_T", "ISO-IR-193"}) {
        SCOPED_TRACE(undeclared);
        const WorkerAnswer a = askWorker(bytes, QByteArray(), undeclared);
        ASSERT_TRUE(a.answered && a.refusal.isEmpty()) << a.refusal.toStdString();
        EXPECT_EQ(a.charset, undeclared);
        EXPECT_TRUE(a.decoded);
        EXPECT_TRUE(wellFormed(a.text)) << a.text.toHex(' ').left(120).toStdString();
    }
}
