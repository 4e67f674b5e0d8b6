/*
 * Rebuilds a page from the parser worker's flat answer: a preamble (charset, byte order mark,
 * optionally the decoded page), then open, text and close tokens. feed() can be called again and
 * again with the buffer as it grows; it resumes at m_read and stops at the first token not wholly
 * in, so each call must pass a buffer that begins with the bytes earlier calls saw. The order is
 * start(), feed() any number of times, then end(), which keeps the buffer; names, attributes and
 * texts are later read as offsets into it. While reading, each element records its parent, its
 * subtree's extent and its range of shown text, and elements that hide their content keep that
 * text in separate scopes. Any malformed token goes through refuse(), which empties the page.
 */
#include "pages/FlatPage.h"

#include "pagewire/PageWire.h"

#include <gumbo.h>

#include <QString>

#include <cstring>

namespace md {

namespace {

// A bounds-checked reader over the buffer. A failed read means the token is not wholly in yet; the
// caller drops this cursor and starts a fresh one at the token's start on the next arrival, so a
// cursor left partly moved does no harm.
class Cursor {
public:
    Cursor(const char *data, std::size_t size, std::size_t at) : m_data(data), m_size(size), m_at(at) {}
    bool atEnd() const { return m_at == m_size; }
    std::size_t at() const { return m_at; }
    bool byte(char *c)
    {
        if (m_at >= m_size)
            return false;
        *c = m_data[m_at++];
        return true;
    }
    template <typename T>
    bool number(T *v)
    {
        // m_at never passes m_size, so the subtraction cannot wrap. memcpy reads the number in
        // host byte order at any alignment.
        if (m_size - m_at < sizeof(T))
            return false;
        std::memcpy(v, m_data + m_at, sizeof(T));
        m_at += sizeof(T);
        return true;
    }
    // A length and that many bytes: where they start.
    bool piece(std::uint32_t *offset, std::uint32_t *length)
    {
        // The offset returned counts from the start of the buffer, which is what makes it usable
        // later against m_payload.
        if (!number(length) || m_size - m_at < *length)
            return false;
        *offset = static_cast<std::uint32_t>(m_at);
        m_at += *length;
        return true;
    }

private:
    const char *m_data;
    std::size_t m_size;
    std::size_t m_at;
};

inline bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// ASCII only, used to compare attribute names without regard to case.
inline char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Elements whose edges break the text the way a line or block does.
bool breaksText(int t)
{
    switch (t) {
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIR:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_OPTION:
    case GUMBO_TAG_P:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_UL:
        return true;
    default:
        return false;
    }
}

// Elements whose content is never shown as text.
bool hidesText(int t)
{
    switch (t) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_IFRAME:
        return true;
    default:
        return false;
    }
}

} // namespace

// The reserve sizes are guesses from the expected answer size (about one element per 64 bytes) and
// only affect capacity.
void FlatPage::start(std::size_t at, std::size_t expected)
{
    *this = FlatPage();
    m_read = at;
    m_elements.reserve(expected / 64 + 16);
    m_nodes.reserve(expected / 32 + 16);
    // Scope 0 is the document's own text; its base is 0 because it is read from m_documentText,
    // not from m_shown.
    m_scopes.push_back({std::string(), 0, false});
    m_scopes.back().text.reserve(expected / 4);
    m_scopeBase.push_back(0);
}

// The charset, the byte order mark and the decoded page, ahead of the tokens.
bool FlatPage::readPreamble(const QByteArray &buffer)
{
    // The layout is one byte giving the name's length, the name, a 4-byte byte order mark code, a
    // one-byte flag, and a length-prefixed decoded text when the flag is 1. If any part is still
    // missing, it returns true with m_preambleRead unset, so feed() waits for more.
    Cursor c(buffer.constData(), static_cast<std::size_t>(buffer.size()), m_read);
    char n = 0;
    if (!c.byte(&n))
        return true;
    const auto nameLength = static_cast<unsigned char>(n);
    if (static_cast<std::size_t>(buffer.size()) - c.at() < nameLength)
        return true;
    const auto name = static_cast<std::uint32_t>(c.at());
    Cursor rest(buffer.constData(), static_cast<std::size_t>(buffer.size()), c.at() + nameLength);
    std::uint32_t bom = 0;
    char decoded = 0;
    if (!rest.number(&bom) || !rest.byte(&decoded))
        return true;
    // A byte order mark code above 3 or a flag other than 0 or 1 cannot be a partial arrival, so
    // the page is refused.
    if (bom > 3 || (decoded != 0 && decoded != 1))
        return refuse();
    std::uint32_t text = 0, textLength = 0;
    if (decoded && !rest.piece(&text, &textLength))
        return true;
    m_charset = name;
    m_charsetLength = nameLength;
    m_bom = bom;
    m_decoded = decoded != 0;
    m_decodedText = text;
    m_decodedLength = textLength;
    // m_read moves past the preamble only once all of it is in.
    m_read = rest.at();
    m_preambleRead = true;
    return true;
}

// Shown text: markup dropped, every run of white space (and every line or
// block break) one blank. Blanks at either end of an element's text are cut
// when it is read (see shownText()).
void FlatPage::addText(const char *p, std::size_t n)
{
    // pending records that a blank is owed. The blank is written only before the next non-space
    // byte, and never at the start of the scope's text, so runs collapse and no blank trails. For
    // example, "  a \n b " becomes "a b". UTF-8 bytes of non-ASCII characters are all 0x80 or
    // above and pass through unchanged.
    TextScope &scope = m_scopes.back();
    for (const char *end = p + n; p < end; ++p) {
        if (isAsciiSpace(*p)) {
            scope.pending = true;
            continue;
        }
        if (scope.pending && !scope.text.empty())
            scope.text.push_back(' ');
        scope.pending = false;
        scope.text.push_back(*p);
    }
}

void FlatPage::openText(Element &e)
{
    // A hiding element opens a scope numbered by the next m_scopeBase slot; that slot's real base
    // is filled in when the element closes.
    if (hidesText(e.tag)) {
        e.textScope = static_cast<std::uint32_t>(m_scopeBase.size());
        m_scopeBase.push_back(0);
        m_scopes.push_back({std::string(), e.textScope, false});
    } else {
        e.textScope = m_scopes.back().index;
        // A break element or <br> makes a blank owed, so text on either side does not run
        // together. The blank itself may land inside this element's range, which is why
        // shownText() drops a leading blank.
        if (breaksText(e.tag) || e.tag == GUMBO_TAG_BR)
            m_scopes.back().pending = true;
    }
    e.textBegin = static_cast<std::uint32_t>(m_scopes.back().text.size());
}

void FlatPage::closeText(Element &e)
{
    TextScope &scope = m_scopes.back();
    e.textEnd = static_cast<std::uint32_t>(scope.text.size());
    // Nested hiding elements close innermost first, so each scope's text is appended to m_shown
    // whole. This text never reaches the enclosing scope.
    if (hidesText(e.tag)) { // its scope is the one open last
        m_scopeBase[scope.index] = static_cast<std::uint32_t>(m_shown.size());
        m_shown += scope.text;
        m_scopes.pop_back();
    } else if (breaksText(e.tag)) {
        scope.pending = true;
    }
}

// Token by token; a token not yet wholly in waits for the next arrival.
bool FlatPage::feed(const QByteArray &buffer)
{
    const auto size = static_cast<std::size_t>(buffer.size());
    // Keeping the buffer below this size keeps every offset within a 32-bit field.
    if (size >= 0xFFFFFFF0u)
        return refuse();
    if (!m_preambleRead) {
        if (!readPreamble(buffer))
            return false;
        if (!m_preambleRead)
            return true;
    }
    for (;;) {
        Cursor c(buffer.constData(), size, m_read);
        char kind = 0;
        if (!c.byte(&kind))
            return true;
        if (kind == wire::kOpen) {
            Element e{};
            std::uint8_t ns;
            // An open token is the tag, a namespace byte, the name as a length-prefixed piece, and
            // the attribute count, followed by that many name and value pieces.
            if (!c.number(&e.tag) || !c.number(&ns) || !c.piece(&e.name, &e.nameLength) || !c.number(&e.attributeCount))
                return true;
            if (e.tag > GUMBO_TAG_LAST || ns > GUMBO_NAMESPACE_MATHML)
                return refuse();
            e.ns = ns;
            e.attributes = static_cast<std::uint32_t>(c.at());
            // Attributes are only stepped over here. attribute() walks them again later, starting
            // from e.attributes.
            for (std::uint32_t k = 0; k < e.attributeCount; ++k) {
                std::uint32_t off, len;
                if (!c.piece(&off, &len) || !c.piece(&off, &len))
                    return true;
            }
            e.node = static_cast<std::uint32_t>(m_nodes.size());
            // Elements arrive in document order, so a parent's index is always lower than its
            // children's; formOwners() relies on this.
            e.parent = m_open.empty() ? -1 : m_open.back();
            openText(e);
            const auto index = static_cast<std::int32_t>(m_elements.size());
            m_elements.push_back(e);
            m_nodes.push_back({index, 0, 0});
            m_open.push_back(index);
        } else if (kind == wire::kText) {
            Node n{-1, 0, 0};
            if (!c.piece(&n.text, &n.length))
                return true;
            m_nodes.push_back(n);
            addText(buffer.constData() + n.text, n.length);
        } else if (kind == wire::kClose) {
            // A close token with no element open means the token stream is broken.
            if (m_open.empty())
                return refuse();
            Element &e = m_elements[static_cast<std::size_t>(m_open.back())];
            m_open.pop_back();
            // Both ends are one past the element's last descendant: nodeEnd in m_nodes and
            // elementEnd in m_elements.
            e.nodeEnd = static_cast<std::uint32_t>(m_nodes.size());
            e.elementEnd = static_cast<std::uint32_t>(m_elements.size());
            closeText(e);
        } else {
            return refuse();
        }
        // m_read moves only after a whole token has been taken, so a token that stopped halfway is
        // read again from its start.
        m_read = c.at();
    }
}

bool FlatPage::end(const QByteArray &buffer)
{
    // The last feed must consume every byte, leave no element open and leave only the document
    // scope. Anything else is a refusal.
    if (!feed(buffer) || !m_preambleRead || m_read != static_cast<std::size_t>(buffer.size()) || !m_open.empty() ||
        m_scopes.size() != 1)
        return refuse();
    m_open = {};
    // The document's own text is most of it: kept as it is, not copied.
    m_documentText = std::move(m_scopes.front().text);
    m_scopes = {};
    // Every stored offset points into this buffer, so it must be kept for as long as the page is.
    m_payload = buffer;
    return true;
}

// This leaves an empty page, with no elements and no preamble read, and returns false for callers
// to pass on as the refusal.
bool FlatPage::refuse()
{
    *this = FlatPage();
    return false;
}

QByteArray FlatPage::charset() const
{
    return QByteArray(m_payload.constData() + m_charset, static_cast<qsizetype>(m_charsetLength));
}

QByteArray FlatPage::decodedText() const
{
    if (!m_decoded)
        return QByteArray();
    return QByteArray(m_payload.constData() + m_decodedText, static_cast<qsizetype>(m_decodedLength));
}

QByteArray FlatPage::name(int i) const
{
    const Element &e = element(i);
    return QByteArray(m_payload.constData() + e.name, static_cast<qsizetype>(e.nameLength));
}

// The walk visits each name and value pair at e.attributes and matches the name ASCII
// case-insensitively; the first match wins. It returns nullptr when the attribute is absent, while
// an attribute that is present but empty gives a non-null pointer with a length of 0. Values are
// not null-terminated, so the length must be used.
const char *FlatPage::attribute(int i, const char *name, std::uint32_t *length) const
{
    const Element &e = element(i);
    const char *base = m_payload.constData();
    const std::size_t wanted = std::strlen(name);
    std::size_t at = e.attributes;
    for (std::uint32_t k = 0; k < e.attributeCount; ++k) {
        std::uint32_t nameLength, valueLength;
        std::memcpy(&nameLength, base + at, 4);
        const char *n = base + at + 4;
        at += 4 + nameLength;
        std::memcpy(&valueLength, base + at, 4);
        const char *v = base + at + 4;
        at += 4 + valueLength;
        if (nameLength != wanted)
            continue;
        bool same = true;
        for (std::size_t j = 0; j < wanted && same; ++j)
            same = lower(n[j]) == lower(name[j]);
        if (same) {
            *length = valueLength;
            return v;
        }
    }
    return nullptr;
}

bool FlatPage::hasAttribute(int i, const char *name) const
{
    std::uint32_t length;
    return attribute(i, name, &length) != nullptr;
}

QByteArray FlatPage::attributeBytes(int i, const char *name) const
{
    std::uint32_t length = 0;
    const char *v = attribute(i, name, &length);
    return v ? QByteArray(v, static_cast<qsizetype>(length)) : QByteArray();
}

QString FlatPage::attributeText(int i, const char *name) const
{
    std::uint32_t length = 0;
    const char *v = attribute(i, name, &length);
    return v ? QString::fromUtf8(v, static_cast<qsizetype>(length)) : QString();
}

bool FlatPage::isHtml(int i, int tag) const
{
    const Element &e = element(i);
    return e.tag == tag && e.ns == GUMBO_NAMESPACE_HTML;
}

std::string_view FlatPage::shownText(int i) const
{
    const Element &e = element(i);
    // Hiding elements read from their own slice of m_shown, and every other element reads from the
    // document text.
    const char *scope = e.textScope == 0 ? m_documentText.data() : m_shown.data() + m_scopeBase[e.textScope];
    std::string_view text(scope + e.textBegin, e.textEnd - e.textBegin);
    // A blank due from before the element lands at its front.
    if (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return text;
}

// The result is every text node in the subtree, in order and without collapsing, including text
// inside child elements. It is what a textarea's value is built from.
std::string FlatPage::rawText(int i) const
{
    std::string out;
    const Element &root = element(i);
    for (std::uint32_t k = root.node + 1; k < root.nodeEnd; ++k) {
        const Node &n = m_nodes[k];
        if (n.element < 0)
            out.append(m_payload.constData() + n.text, n.length);
    }
    return out;
}

} // namespace md
