#include "report/PageView.h"

#include "network/WebBrowser.h"
#include "system/Platform.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace md {

namespace {

// The rich-text view lays tables and lists out in time that grows steeply
// with their nesting (eight nested tables around a long row take tens of
// seconds) and with the length of the markup, so it is given only a bounded
// page: the first 32 K characters of markup, tables and lists set as plain
// lines, no pictures, at most 4 096 elements and nothing nested deeper than
// 256 levels.
constexpr qsizetype kViewChars = 32 * 1024;
constexpr int kViewDepth = 256;
// Pictures are what the view lays out slowest, and in time that grows faster
// than their number (2 900 take over a second), so none is given to it. Of the
// rest, the costliest (a paragraph or a list line) takes some 10 µs, so 4 096
// elements stay within some 50 ms; ordinary markup spends far more than the
// 8 characters per element it would take to reach the bound within 32 K
// characters, so only markup made of bare tags is cut by it.
constexpr int kViewElements = 4096;

bool isTagNameChar(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

enum class Flat { Keep, Line, Blank };

// Tables and lists are not laid out as such: a row, table, list or item
// begins a new line, a cell is set off by a blank.
Flat flatten(QStringView name)
{
    static const char *const lines[] = {"table", "thead", "tbody", "tfoot", "tr", "caption", "ul",
                                        "ol",    "li",    "dl",    "dt",    "dd", "menu",    "dir"};
    static const char *const blanks[] = {"td", "th", "col", "colgroup"};
    for (const char *l : lines)
        if (name.compare(QLatin1String(l), Qt::CaseInsensitive) == 0)
            return Flat::Line;
    for (const char *b : blanks)
        if (name.compare(QLatin1String(b), Qt::CaseInsensitive) == 0)
            return Flat::Blank;
    return Flat::Keep;
}

bool isMarkupSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\f')
        || c == QLatin1Char('\r');
}

// Just past the '>' of the tag whose name ends at `from`; the text's end when
// the tag has no end. Read as a browser reads a tag: a quote opens a value
// only where a value begins, after '=' and any blanks, and a '>' in such a
// value is not the tag's end. Anywhere else a quote is a character like any
// other (alt=Tom's), and opens nothing that would swallow the page after it.
qsizetype tagEnd(const QString &text, qsizetype from)
{
    enum { BeforeName, Name, AfterName, BeforeValue, Unquoted } state = BeforeName;
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('>'))
            return i + 1;
        const bool space = isMarkupSpace(c);
        switch (state) {
        case BeforeName:
            if (!space && c != QLatin1Char('/'))
                state = Name;
            break;
        case Name:
            if (space)
                state = AfterName;
            else if (c == QLatin1Char('/'))
                state = BeforeName;
            else if (c == QLatin1Char('='))
                state = BeforeValue;
            break;
        case AfterName:
            if (c == QLatin1Char('/'))
                state = BeforeName;
            else if (c == QLatin1Char('='))
                state = BeforeValue;
            else if (!space)
                state = Name;
            break;
        case BeforeValue:
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                const qsizetype close = text.indexOf(c, i + 1);
                if (close < 0)
                    return text.size();
                i = close;
                state = BeforeName;
            } else if (!space) {
                state = Unquoted;
            }
            break;
        case Unquoted:
            if (space)
                state = BeforeName;
            break;
        }
    }
    return text.size();
}

// The name of the tag whose '<' stands at `open`: where it begins and ends,
// and whether it is an end tag. An empty name is no tag at all.
struct TagName {
    bool closing = false;
    qsizetype begin = 0;
    qsizetype end = 0;
    bool isTag() const { return end > begin; }
};

TagName tagNameAt(const QString &text, qsizetype open)
{
    TagName tag;
    tag.begin = open + 1;
    tag.closing = tag.begin < text.size() && text.at(tag.begin) == QLatin1Char('/');
    if (tag.closing)
        ++tag.begin;
    tag.end = tag.begin;
    while (tag.end < text.size() && isTagNameChar(text.at(tag.end)))
        ++tag.end;
    return tag;
}

// Replaced and embedded content: pictures, players, frames and plug-ins. A
// form field is never laid out by the view, and one of type image is a
// picture. The void ones are dropped as a tag; the others with all they
// hold (their fallback is for a browser that cannot show them), when their
// end tag follows.
const char *const kEmbeddedTags[] = {"img", "embed", "input"};
const char *const kEmbeddedElements[] = {"picture", "video", "audio", "object", "iframe", "svg", "canvas"};
constexpr int kEmbeddedElementCount = static_cast<int>(std::size(kEmbeddedElements));

bool isEmbeddedTag(QStringView name)
{
    for (const char *t : kEmbeddedTags)
        if (name.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The index of an embedded element that holds content, or -1.
int embeddedElement(QStringView name)
{
    for (int k = 0; k < kEmbeddedElementCount; ++k)
        if (name.compare(QLatin1String(kEmbeddedElements[k]), Qt::CaseInsensitive) == 0)
            return k;
    return -1;
}

// Where the text of a script or style (whose start tag's name ends at
// `from`) or of a comment ends: markup in it is no markup of the page's.
qsizetype rawTextEnd(const QString &text, qsizetype from, QStringView closing)
{
    const qsizetype end = text.indexOf(closing, from, Qt::CaseInsensitive);
    return end < 0 ? text.size() : end;
}

// Just past the end tag of the embedded element `name` whose start tag ends
// at `from`: the first such end tag, nesting aside; -1 when there is none.
qsizetype embeddedEnd(const QString &text, qsizetype from, QStringView name)
{
    const QString closing = QLatin1String("</") + name.toString();
    for (qsizetype at = from; (at = text.indexOf(closing, at, Qt::CaseInsensitive)) >= 0; at += closing.size()) {
        const TagName end = tagNameAt(text, at);
        if (end.end - end.begin == name.size())
            return tagEnd(text, end.end);
    }
    return -1;
}

bool isVoidElement(QStringView name)
{
    static const char *const voids[] = {"area", "base", "br",   "col",   "embed", "hr",    "img",
                                        "input", "link", "meta", "param", "source", "track", "wbr"};
    for (const char *v : voids)
        if (name.compare(QLatin1String(v), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The deepest nesting of elements the markup's tags open, read much as the
// view reads them: an end tag closes its element and those opened inside it,
// void elements and "/>" open none, and a paragraph or option closes the one
// before it.
int markupDepth(const QString &text)
{
    std::vector<QString> open;
    std::size_t deepest = 0;
    qsizetype i = 0;
    while ((i = text.indexOf(QLatin1Char('<'), i)) >= 0) {
        const TagName at = tagNameAt(text, i);
        if (!at.isTag()) {
            // Text, a comment or a declaration: not an element.
            i = at.begin;
            continue;
        }
        const bool closing = at.closing;
        const QString tag = text.mid(at.begin, at.end - at.begin).toLower();
        const qsizetype end = tagEnd(text, at.end);
        const bool selfClosed = end >= 2 && text.at(end - 1) == QLatin1Char('>') && text.at(end - 2) == QLatin1Char('/');
        i = end;
        if (closing) {
            const auto it = std::find(open.rbegin(), open.rend(), tag);
            if (it != open.rend())
                open.erase(std::next(it).base(), open.end());
            continue;
        }
        if (selfClosed || isVoidElement(tag))
            continue;
        if ((tag == QLatin1String("p") || tag == QLatin1String("option")) && !open.empty() && open.back() == tag)
            open.pop_back();
        open.push_back(tag);
        deepest = std::max(deepest, open.size());
    }
    return static_cast<int>(deepest);
}

} // namespace

QString PageView::viewMarkup(const QString &html)
{
    QString text = html;
    if (text.size() > kViewChars) {
        // Cut before the tag the bound falls in, so no tag is left half open.
        const qsizetype cut = text.lastIndexOf(QLatin1Char('<'), kViewChars - 1);
        text.truncate(cut > 0 ? cut : kViewChars);
    }
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Script, style and comment text runs up to here; nothing in it is
    // dropped or counted.
    qsizetype rawEnd = 0;
    int elements = 0;
    // From here on the page has no end tag of that embedded element (a
    // search for one came back empty, and is not made again).
    qsizetype noEndFrom[kEmbeddedElementCount];
    std::fill(std::begin(noEndFrom), std::end(noEndFrom), n + 1);
    while (i < n) {
        const qsizetype open = text.indexOf(QLatin1Char('<'), i);
        if (open < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, open - i);
        const TagName at = tagNameAt(text, open);
        const bool closing = at.closing;
        const qsizetype nameEnd = at.end;
        const QStringView name = QStringView(text).mid(at.begin, at.end - at.begin);
        const Flat flat = at.isTag() ? flatten(name) : Flat::Keep;
        if (open >= rawEnd) {
            if (!at.isTag()) {
                if (QStringView(text).mid(open, 4) == QLatin1String("<!--"))
                    rawEnd = rawTextEnd(text, open + 4, u"-->");
            } else if (isEmbeddedTag(name)) {
                i = tagEnd(text, nameEnd);
                continue;
            } else if (const int k = embeddedElement(name); k >= 0) {
                i = tagEnd(text, nameEnd);
                const bool selfClosed = text.at(i - 1) == QLatin1Char('>') && text.at(i - 2) == QLatin1Char('/');
                if (!closing && !selfClosed && open < noEndFrom[k]) {
                    const qsizetype end = embeddedEnd(text, i, name);
                    if (end < 0)
                        noEndFrom[k] = i;
                    else
                        i = end;
                }
                continue;
            } else if (!closing) {
                if (flat != Flat::Blank && elements++ == kViewElements)
                    break;
                if (name.compare(QLatin1String("script"), Qt::CaseInsensitive) == 0)
                    rawEnd = rawTextEnd(text, nameEnd, u"</script");
                else if (name.compare(QLatin1String("style"), Qt::CaseInsensitive) == 0)
                    rawEnd = rawTextEnd(text, nameEnd, u"</style");
            }
        }
        if (flat == Flat::Keep) {
            out += QLatin1Char('<');
            i = open + 1;
            continue;
        }
        i = tagEnd(text, nameEnd);
        if (flat == Flat::Blank)
            out += QLatin1Char(' ');
        else if (!closing)
            out += QLatin1String("<br>");
    }
    if (markupDepth(out) > kViewDepth)
        return QString();
    return out;
}

PageView::PageView(QWidget *parent) : QTextBrowser(parent), m_loader(new WebBrowser(this))
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    connect(m_loader, &WebBrowser::documentComplete, this, &PageView::showPage);
    connect(this, &QTextBrowser::anchorClicked, this, &PageView::openLink);
}

void PageView::Navigate(const QString &address)
{
    m_address = QUrl(address);
    m_loader->Navigate(address);
}

bool PageView::Busy() const
{
    return m_loader->Busy();
}

void PageView::showPage()
{
    // Links resolve against where the page ended up, after redirects.
    const QUrl location(m_loader->locationUrl());
    if (location.isValid() && !location.isEmpty())
        m_address = location;
    // A page the loader refused, or one that failed, shows as an empty page.
    QString html;
    try {
        if (m_loader->Document()->parseError().isEmpty())
            html = viewMarkup(m_loader->htmlText());
    } catch (...) {
        html.clear();
    }
    setHtml(html);
}

void PageView::openLink(const QUrl &link)
{
    const QUrl target = m_address.resolved(link);
    if (target.scheme() != QLatin1String("http") && target.scheme() != QLatin1String("https"))
        return;
    try {
        Platform::get().openUrl(target.toString());
    } catch (...) {
        // The desktop browser failing to open leaves the notice as it was.
    }
}

QVariant PageView::loadResource(int, const QUrl &)
{
    return QVariant();
}

} // namespace md
