#include "platform/HtmlNesting.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace md::html {

namespace {

// What the estimate needs to know of a tag name.
enum : std::uint32_t {
    Void = 1u << 0,          // never has content
    Special = 1u << 1,       // stops the search of an end tag of an ordinary element
    Scope = 1u << 2,         // bounds "in scope" searches
    Formatting = 1u << 3,    // kept in the list of formatting elements that the parser rebuilds
    Marker = 1u << 4,        // puts a marker into that list, taken out when it closes
    RawText = 1u << 5,       // content is text up to the matching end tag
    ClosesP = 1u << 6,       // a start tag that ends an open p
    Breakout = 1u << 7,      // leaves svg/math content
    TableScope = 1u << 8,    // bounds table searches
    Merged = 1u << 10,       // html, head, body: never a new level
    ForeignRoot = 1u << 11,  // svg, math
    ForeignPoint = 1u << 12, // svg or math element whose content is HTML again
    Heading = 1u << 13,
    RowGroup = 1u << 14,     // tbody, thead, tfoot
    ListBox = 1u << 15,      // ol, ul
    TablePart = 1u << 16,    // caption, colgroup, tbody, thead, tfoot, tr, td, th
    ScopedEnd = 1u << 17,    // an end tag that closes its element wherever it is in scope
    OwnMarker = 1u << 18,    // puts a marker into that list, taken out by its own end tag only
};

constexpr std::uint32_t kFnvBasis = 2166136261u;
constexpr std::uint32_t kFnvPrime = 16777619u;

constexpr std::uint32_t hashName(const char *s)
{
    std::uint32_t h = kFnvBasis;
    for (; *s; ++s)
        h = (h ^ static_cast<unsigned char>(*s)) * kFnvPrime;
    return h;
}

struct TagInfo {
    const char *name;
    std::uint32_t flags;
};

const TagInfo kTags[] = {
    {"a", Formatting},
    {"address", Special | ClosesP | ScopedEnd},
    {"applet", Special | Scope | OwnMarker | ScopedEnd},
    {"area", Special | Void},
    {"article", Special | ClosesP | ScopedEnd},
    {"aside", Special | ClosesP | ScopedEnd},
    {"b", Formatting | Breakout},
    {"base", Special | Void},
    {"basefont", Special | Void},
    {"bgsound", Special | Void},
    {"big", Formatting | Breakout},
    {"blockquote", Special | ClosesP | Breakout | ScopedEnd},
    {"body", Special | Merged | Breakout},
    {"br", Special | Void | Breakout},
    {"button", Special | ScopedEnd},
    {"caption", Special | Scope | Marker | TablePart | ScopedEnd},
    {"center", Special | ClosesP | Breakout | ScopedEnd},
    {"code", Formatting | Breakout},
    {"col", Special | Void},
    {"colgroup", Special | TablePart | ScopedEnd},
    {"dd", Special | ClosesP | Breakout | ScopedEnd},
    {"details", Special | ClosesP | ScopedEnd},
    {"dialog", ClosesP | ScopedEnd},
    {"dir", Special | ClosesP | ScopedEnd},
    {"div", Special | ClosesP | Breakout | ScopedEnd},
    {"dl", Special | ClosesP | Breakout | ScopedEnd},
    {"dt", Special | ClosesP | Breakout | ScopedEnd},
    {"em", Formatting | Breakout},
    {"embed", Special | Void | Breakout},
    {"fieldset", Special | ClosesP | ScopedEnd},
    {"figcaption", Special | ClosesP | ScopedEnd},
    {"figure", Special | ClosesP | ScopedEnd},
    {"font", Formatting},
    {"footer", Special | ClosesP | ScopedEnd},
    {"form", Special | ClosesP},
    {"frame", Special | Void},
    {"frameset", Special},
    {"h1", Special | ClosesP | Breakout | Heading | ScopedEnd},
    {"h2", Special | ClosesP | Breakout | Heading | ScopedEnd},
    {"h3", Special | ClosesP | Breakout | Heading | ScopedEnd},
    {"h4", Special | ClosesP | Breakout | Heading | ScopedEnd},
    {"h5", Special | ClosesP | Breakout | Heading | ScopedEnd},
    {"h6", Special | ClosesP | Breakout | Heading | ScopedEnd},
    {"head", Special | Merged | Breakout},
    {"header", Special | ClosesP | ScopedEnd},
    {"hgroup", Special | ClosesP | ScopedEnd},
    {"hr", Special | Void | ClosesP | Breakout},
    {"html", Special | Scope | TableScope | Merged},
    {"i", Formatting | Breakout},
    {"iframe", Special | RawText},
    {"image", Void},
    {"img", Special | Void | Breakout},
    {"input", Special | Void},
    {"keygen", Special | Void},
    {"li", Special | ClosesP | Breakout | ScopedEnd},
    {"link", Special | Void},
    {"listing", Special | ClosesP | Breakout | ScopedEnd},
    {"main", Special | ClosesP | ScopedEnd},
    {"marquee", Special | Scope | OwnMarker | ScopedEnd},
    {"menu", Special | ClosesP | Breakout | ScopedEnd},
    {"meta", Special | Void | Breakout},
    {"nav", Special | ClosesP | ScopedEnd},
    {"nobr", Formatting | Breakout},
    {"noembed", Special | RawText},
    {"noframes", Special | RawText},
    {"noscript", Special},
    {"object", Special | Scope | OwnMarker | ScopedEnd},
    {"ol", Special | ClosesP | Breakout | ListBox | ScopedEnd},
    {"p", Special | ClosesP | Breakout | ScopedEnd},
    {"param", Special | Void},
    {"plaintext", Special | ClosesP},
    {"pre", Special | ClosesP | Breakout | ScopedEnd},
    {"ruby", Breakout},
    {"s", Formatting | Breakout},
    {"script", Special | RawText},
    {"section", Special | ClosesP | ScopedEnd},
    {"select", Special},
    {"small", Formatting | Breakout},
    {"source", Special | Void},
    {"span", Breakout},
    {"strike", Formatting | Breakout},
    {"strong", Formatting | Breakout},
    {"style", Special | RawText},
    {"sub", Breakout},
    {"summary", Special | ClosesP | ScopedEnd},
    {"sup", Breakout},
    {"table", Special | Scope | TableScope | Breakout | ScopedEnd},
    {"tbody", Special | RowGroup | TablePart | ScopedEnd},
    {"td", Special | Scope | Marker | TablePart | ScopedEnd},
    {"template", Special | Scope | TableScope | OwnMarker | ScopedEnd},
    {"textarea", Special | RawText},
    {"tfoot", Special | RowGroup | TablePart | ScopedEnd},
    {"th", Special | Scope | Marker | TablePart | ScopedEnd},
    {"thead", Special | RowGroup | TablePart | ScopedEnd},
    {"title", Special | RawText},
    {"tr", Special | TablePart | ScopedEnd},
    {"track", Special | Void},
    {"tt", Formatting | Breakout},
    {"u", Formatting | Breakout},
    {"ul", Special | ClosesP | Breakout | ListBox | ScopedEnd},
    {"var", Breakout},
    {"wbr", Special | Void},
    {"xmp", Special | ClosesP | RawText},
    {"svg", ForeignRoot},
    {"math", ForeignRoot},
};

// Names whose meaning inside svg/math content differs: there they mark a
// place where HTML content starts again.
const char *const kForeignPoints[] = {"foreignobject", "desc", "title", "mi", "mo", "mn", "ms", "mtext",
                                      "annotation-xml"};

const std::unordered_map<std::uint32_t, std::uint32_t> &tagTable()
{
    static const auto table = [] {
        std::unordered_map<std::uint32_t, std::uint32_t> t;
        for (const TagInfo &info : kTags)
            t.emplace(hashName(info.name), info.flags);
        return t;
    }();
    return table;
}

bool isForeignPoint(std::uint32_t hash)
{
    static const auto points = [] {
        std::vector<std::uint32_t> v;
        for (const char *name : kForeignPoints)
            v.push_back(hashName(name));
        return v;
    }();
    for (std::uint32_t p : points)
        if (p == hash)
            return true;
    return false;
}

const std::uint32_t kP = hashName("p");
const std::uint32_t kLi = hashName("li");
const std::uint32_t kDd = hashName("dd");
const std::uint32_t kDt = hashName("dt");
const std::uint32_t kTd = hashName("td");
const std::uint32_t kTh = hashName("th");
const std::uint32_t kTr = hashName("tr");
const std::uint32_t kTable = hashName("table");
const std::uint32_t kTbody = hashName("tbody");
const std::uint32_t kOption = hashName("option");
const std::uint32_t kOptgroup = hashName("optgroup");
const std::uint32_t kButton = hashName("button");
const std::uint32_t kA = hashName("a");
const std::uint32_t kAddress = hashName("address");
const std::uint32_t kDiv = hashName("div");
const std::uint32_t kCaption = hashName("caption");
const std::uint32_t kSelect = hashName("select");
const std::uint32_t kTemplate = hashName("template");
const std::uint32_t kInput = hashName("input");
const std::uint32_t kForm = hashName("form");
const std::uint32_t kFrame = hashName("frame");
const std::uint32_t kBr = hashName("br");
const std::uint32_t kXmp = hashName("xmp");
const std::uint32_t kKeygen = hashName("keygen");
const std::uint32_t kTextarea = hashName("textarea");
const std::uint32_t kFrameset = hashName("frameset");

inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

inline bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

struct Entry {
    std::uint32_t hash;
    std::uint32_t flags;
    bool foreign;
    std::int32_t listed; // serial of its entry among the formatting elements, or -1
};

// An entry of the list of formatting elements (hash 0: a marker).
struct Listed {
    std::uint32_t hash;
    std::uint32_t attrs; // hash of the attribute text
    std::int32_t serial;
    bool open;           // its element is on the stack
};

class Scanner {
public:
    Scanner(const char *d, std::size_t n, int limit) : m_d(d), m_n(n), m_limit(limit) {}

    int run()
    {
        std::size_t i = 0;
        while (i < m_n && !over()) {
            const void *lt = std::memchr(m_d + i, '<', m_n - i);
            const std::size_t at = lt ? static_cast<std::size_t>(static_cast<const char *>(lt) - m_d) : m_n;
            // Text makes the parser rebuild formatting elements left open.
            if (at > i)
                reconstruct();
            if (!lt)
                break;
            // Inside text that the parser may read as raw text, tags are
            // counted but close nothing, and no skip runs past its end.
            // After a frameset, and inside a template, the parser reads tags
            // in ways not followed here: there, tags are only counted.
            m_additive = at < m_uncertainEnd || m_framesetSeen || m_templateOpen > 0;
            i = at + 1;
            if (i >= m_n)
                break;
            const char c = m_d[i];
            if (c == '!') {
                i = skipDeclaration(i + 1);
            } else if (c == '?') {
                i = skipTo('>', i);
            } else if (c == '/') {
                ++i;
                if (i < m_n && isAlpha(m_d[i])) {
                    std::uint32_t h;
                    i = readName(i, h);
                    bool selfClosing;
                    std::uint32_t attrs;
                    i = skipAttributes(i, selfClosing, attrs);
                    if (!m_additive)
                        endTag(h);
                    else if (h == kTemplate && at >= m_uncertainEnd && !m_framesetSeen && closeIfOpen(kTemplate, 0, false))
                        clearToMarker();
                    else if (h == kBr)
                        addOnly(h, false, at >= m_uncertainEnd);
                } else if (i < m_n && m_d[i] == '>') {
                    ++i;
                } else {
                    i = skipTo('>', i);
                }
            } else if (isAlpha(c)) {
                const std::size_t nameStart = i;
                std::uint32_t h;
                i = readName(i, h);
                const std::size_t nameEnd = i;
                bool selfClosing;
                std::uint32_t attrs;
                i = skipAttributes(i, selfClosing, attrs);
                if (h == kFrameset)
                    m_framesetSeen = true;
                if (m_additive) {
                    addOnly(h, selfClosing, at >= m_uncertainEnd);
                    // Raw text may start here too: what follows up to its end
                    // tag is only counted.
                    if (flagsOf(h) & RawText) {
                        const std::size_t end = skipRawText(i, nameStart, nameEnd - nameStart);
                        if (end > m_uncertainEnd)
                            m_uncertainEnd = end;
                    }
                } else {
                    const std::uint32_t flags = startTag(h, selfClosing, attrs);
                    if (flags & RawText) {
                        // Raw text is skipped only where the parser surely
                        // reads it so: not in svg/math, nor in a select,
                        // template or frameset (which may ignore the tag).
                        const std::size_t end = skipRawText(i, nameStart, nameEnd - nameStart);
                        if (m_foreignOpen == 0 && m_selectOpen == 0 && m_templateOpen == 0 && !m_framesetSeen)
                            i = end;
                        else
                            m_uncertainEnd = end;
                    }
                }
            } else {
                // A "<" that starts no tag is text.
                reconstruct();
            }
            if (m_additive && at < m_uncertainEnd && i > m_uncertainEnd)
                i = m_uncertainEnd;
        }
        return m_max;
    }

private:
    bool over() const { return m_max > m_limit; }

    void note()
    {
        // html, head and body stand under everything; formatting elements
        // not on the stack may be rebuilt on top of it at any time.
        const int depth = 3 + static_cast<int>(m_stack.size()) + m_closedListed;
        if (depth > m_max)
            m_max = depth;
    }

    std::size_t skipTo(char c, std::size_t i) const
    {
        const void *p = std::memchr(m_d + i, c, m_n - i);
        return p ? static_cast<std::size_t>(static_cast<const char *>(p) - m_d) + 1 : m_n;
    }

    // After "<!": a comment ends at the earliest place the tokenizer may end
    // it; anything else (doctype, CDATA, bogus comment) at the next ">".
    std::size_t skipDeclaration(std::size_t i) const
    {
        if (i + 1 < m_n && m_d[i] == '-' && m_d[i + 1] == '-') {
            const std::size_t start = i + 2;
            if (start < m_n && m_d[start] == '>')
                return start + 1;
            if (start + 1 < m_n && m_d[start] == '-' && m_d[start + 1] == '>')
                return start + 2;
            std::size_t j = start;
            while (j < m_n) {
                const void *gt = std::memchr(m_d + j, '>', m_n - j);
                if (!gt)
                    return m_n;
                const std::size_t k = static_cast<std::size_t>(static_cast<const char *>(gt) - m_d);
                if (k >= start + 2 && m_d[k - 1] == '-' && m_d[k - 2] == '-')
                    return k + 1;
                if (k >= start + 3 && m_d[k - 1] == '!' && m_d[k - 2] == '-' && m_d[k - 3] == '-')
                    return k + 1;
                j = k + 1;
            }
            return m_n;
        }
        return skipTo('>', i);
    }

    std::size_t readName(std::size_t i, std::uint32_t &hash) const
    {
        std::uint32_t h = kFnvBasis;
        while (i < m_n) {
            const char c = m_d[i];
            if (isSpace(c) || c == '/' || c == '>')
                break;
            h = (h ^ static_cast<unsigned char>(lower(c))) * kFnvPrime;
            ++i;
        }
        hash = h;
        return i;
    }

    // The attribute part of a tag, as the tokenizer reads it (quotes count
    // only where a value starts). Returns the place after the closing ">".
    std::size_t skipAttributes(std::size_t i, bool &selfClosing, std::uint32_t &attrs) const
    {
        enum { BeforeName, Name, AfterName, BeforeValue, Unquoted, AfterQuoted } st = BeforeName;
        selfClosing = false;
        const std::size_t from = i;
        std::size_t end = m_n;
        while (i < m_n) {
            const char c = m_d[i];
            if (st == BeforeName) {
                if (isSpace(c)) {
                    ++i;
                } else if (c == '/') {
                    ++i;
                    if (i < m_n && m_d[i] == '>') {
                        selfClosing = true;
                        end = i;
                        break;
                    }
                } else if (c == '>') {
                    end = i;
                    break;
                } else {
                    st = Name;
                    ++i;
                }
            } else if (st == Name) {
                if (isSpace(c)) {
                    st = AfterName;
                    ++i;
                } else if (c == '/') {
                    st = BeforeName;
                } else if (c == '>') {
                    end = i;
                    break;
                } else if (c == '=') {
                    st = BeforeValue;
                    ++i;
                } else {
                    ++i;
                }
            } else if (st == AfterName) {
                if (isSpace(c)) {
                    ++i;
                } else if (c == '/') {
                    st = BeforeName;
                } else if (c == '=') {
                    st = BeforeValue;
                    ++i;
                } else if (c == '>') {
                    end = i;
                    break;
                } else {
                    st = Name;
                    ++i;
                }
            } else if (st == BeforeValue) {
                if (isSpace(c)) {
                    ++i;
                } else if (c == '"' || c == '\'') {
                    const void *q = (i + 1 < m_n) ? std::memchr(m_d + i + 1, c, m_n - i - 1) : nullptr;
                    if (!q) {
                        i = m_n;
                        break;
                    }
                    i = static_cast<std::size_t>(static_cast<const char *>(q) - m_d) + 1;
                    st = AfterQuoted;
                } else if (c == '>') {
                    end = i;
                    break;
                } else {
                    st = Unquoted;
                    ++i;
                }
            } else if (st == Unquoted) {
                if (isSpace(c)) {
                    st = BeforeName;
                    ++i;
                } else if (c == '>') {
                    end = i;
                    break;
                } else {
                    ++i;
                }
            } else { // AfterQuoted
                if (isSpace(c)) {
                    st = BeforeName;
                    ++i;
                } else if (c == '/') {
                    st = BeforeName;
                } else if (c == '>') {
                    end = i;
                    break;
                } else {
                    st = BeforeName;
                }
            }
        }
        std::uint32_t h = kFnvBasis;
        for (std::size_t k = from; k < end && k < m_n; ++k)
            h = (h ^ static_cast<unsigned char>(m_d[k])) * kFnvPrime;
        attrs = h;
        return end < m_n ? end + 1 : m_n;
    }

    // Where the text of a raw-text element ends: at the earliest place the
    // tokenizer could end it (its end tag is left for the main loop).
    std::size_t skipRawText(std::size_t i, std::size_t nameStart, std::size_t nameLen) const
    {
        while (i < m_n) {
            const void *lt = std::memchr(m_d + i, '<', m_n - i);
            if (!lt)
                return m_n;
            std::size_t k = static_cast<std::size_t>(static_cast<const char *>(lt) - m_d);
            if (k + 2 + nameLen <= m_n && m_d[k + 1] == '/') {
                bool same = true;
                for (std::size_t j = 0; j < nameLen && same; ++j)
                    same = lower(m_d[k + 2 + j]) == lower(m_d[nameStart + j]);
                if (same) {
                    const std::size_t after = k + 2 + nameLen;
                    if (after == m_n || isSpace(m_d[after]) || m_d[after] == '/' || m_d[after] == '>')
                        return k;
                }
            }
            i = k + 1;
        }
        return m_n;
    }

    static std::uint32_t flagsOf(std::uint32_t hash)
    {
        const auto &t = tagTable();
        const auto it = t.find(hash);
        return it == t.end() ? 0u : it->second;
    }

    bool topIs(std::uint32_t hash) const
    {
        return !m_stack.empty() && m_stack.back().hash == hash && !m_stack.back().foreign;
    }

    bool foreignTop() const
    {
        return !m_stack.empty() && m_stack.back().foreign && !(m_stack.back().flags & ForeignPoint);
    }

    // ---- the stack of open elements ----

    void push(std::uint32_t hash, std::uint32_t flags, bool foreign, std::int32_t listed = -1)
    {
        m_stack.push_back({hash, flags, foreign, listed});
        if (foreign && (flags & ForeignRoot))
            ++m_foreignOpen;
        if (!foreign && hash == kSelect)
            ++m_selectOpen;
        if (!foreign && hash == kTable)
            ++m_tableOpen;
        if (!foreign && hash == kTemplate)
            ++m_templateOpen;
        note();
    }

    // Takes out the element at `index` alone.
    void remove(std::size_t index)
    {
        const Entry e = m_stack[index];
        m_stack.erase(m_stack.begin() + static_cast<long>(index));
        if (e.foreign && (e.flags & ForeignRoot))
            --m_foreignOpen;
        if (!e.foreign && e.hash == kSelect)
            --m_selectOpen;
        if (!e.foreign && e.hash == kTable)
            --m_tableOpen;
        if (!e.foreign && e.hash == kTemplate)
            --m_templateOpen;
        if (e.listed >= 0)
            setListedOpen(e.listed, false);
        if (!e.foreign && (e.flags & Marker))
            clearToMarker();
    }

    // Closes everything from `index` up.
    void popTo(std::size_t index)
    {
        while (m_stack.size() > index)
            remove(m_stack.size() - 1);
    }

    // Closes the topmost element named `hash` when it is found before any
    // element of `stopFlags` (and, when `stopAtSpecial`, before any special
    // element). Returns whether it closed one.
    bool closeIfOpen(std::uint32_t hash, std::uint32_t stopFlags, bool stopAtSpecial, std::uint32_t extraStop = 0)
    {
        for (std::size_t k = m_stack.size(); k-- > 0;) {
            const Entry &e = m_stack[k];
            if (e.hash == hash && !e.foreign) {
                popTo(k);
                return true;
            }
            if ((e.flags & stopFlags) || (stopAtSpecial && (e.flags & Special)) || (extraStop && e.hash == extraStop))
                return false;
        }
        return false;
    }

    void closeP() { closeIfOpen(kP, Scope, false, kButton); }

    // Ends the select open on top, through its options only: whatever else
    // was counted inside it may have been taken by the parser in other ways.
    void closeSelect()
    {
        for (std::size_t k = m_stack.size(); k-- > 0;) {
            const Entry &e = m_stack[k];
            if (e.foreign)
                return;
            if (e.hash == kSelect) {
                popTo(k);
                return;
            }
            if (e.hash != kOption && e.hash != kOptgroup)
                return;
        }
    }

    // ---- the list of formatting elements ----

    std::size_t afterLastMarker() const
    {
        for (std::size_t k = m_list.size(); k-- > 0;)
            if (m_list[k].hash == 0)
                return k + 1;
        return 0;
    }

    void setListedOpen(std::int32_t serial, bool open)
    {
        for (std::size_t k = m_list.size(); k-- > 0;) {
            if (m_list[k].serial == serial) {
                if (m_list[k].open != open)
                    m_closedListed += open ? -1 : 1;
                m_list[k].open = open;
                return;
            }
        }
    }

    void eraseListed(std::size_t k)
    {
        if (m_list[k].hash != 0 && !m_list[k].open)
            --m_closedListed;
        // Its element, if open, stays open but is no longer rebuilt.
        for (Entry &e : m_stack)
            if (e.listed == m_list[k].serial)
                e.listed = -1;
        m_list.erase(m_list.begin() + static_cast<long>(k));
    }

    void clearToMarker()
    {
        while (!m_list.empty()) {
            const bool marker = m_list.back().hash == 0;
            eraseListed(m_list.size() - 1);
            if (marker)
                break;
        }
    }

    // The parser makes a new element for each listed formatting element whose
    // element is no longer open, on top of the stack.
    void reconstruct()
    {
        if (m_closedListed == 0)
            return;
        for (std::size_t k = afterLastMarker(); k < m_list.size(); ++k) {
            Listed &l = m_list[k];
            if (l.open)
                continue;
            l.open = true;
            --m_closedListed;
            push(l.hash, flagsOf(l.hash), false, l.serial);
        }
    }

    // The latest listed element named `h` after the last marker, or npos.
    std::size_t findListed(std::uint32_t h) const
    {
        for (std::size_t k = m_list.size(); k-- > 0;) {
            if (m_list[k].hash == 0)
                break;
            if (m_list[k].hash == h)
                return k;
        }
        return static_cast<std::size_t>(-1);
    }

    // ---- tags ----

    // A start tag where the parser's reading is not followed here (text that
    // may be raw, template content, frameset pages): counted as a new level
    // if it could be one. Outside possible raw text, formatting elements are
    // listed too, as the parser may rebuild them later.
    void addOnly(std::uint32_t h, bool selfClosing, bool maybeTag)
    {
        const std::uint32_t f = flagsOf(h);
        if ((f & (Void | Merged)) || (selfClosing && m_foreignOpen > 0))
            return;
        std::int32_t listed = -1;
        if ((f & Formatting) && maybeTag) {
            // Listed for good: it may be rebuilt later however it is closed.
            listed = m_nextSerial++;
            m_list.push_back({h, 0, listed, true});
        }
        if ((f & (Marker | OwnMarker)) && maybeTag)
            m_list.push_back({0, 0, m_nextSerial++, true});
        push(h, f & ForeignRoot, (f & ForeignRoot) != 0, listed);
    }

    std::uint32_t startTag(std::uint32_t h, bool selfClosing, std::uint32_t attrs)
    {
        const std::uint32_t f = flagsOf(h);
        if (foreignTop()) {
            if (f & Breakout) {
                while (foreignTop())
                    remove(m_stack.size() - 1);
            } else {
                if (!selfClosing) {
                    std::uint32_t ff = (f & ForeignRoot) ? ForeignRoot : 0u;
                    if (isForeignPoint(h))
                        ff |= ForeignPoint | Special | Scope;
                    push(h, ff, true);
                }
                return 0;
            }
        }
        if (m_selectOpen > 0) {
            // In a select the parser takes options; a new select, or a field
            // that cannot stand in one, ends it; it ignores the rest, which
            // are counted here without their other effects.
            if (h == kSelect) {
                closeSelect();
                return 0;
            }
            if (h == kInput || h == kKeygen || h == kTextarea) {
                closeSelect();
            } else if (h != kOption && h != kOptgroup) {
                if (!(f & (Void | Merged)))
                    push(h, f & ~(Marker | OwnMarker | Formatting | ForeignRoot), false);
                return f;
            }
        }
        if (f & ForeignRoot) {
            reconstruct();
            if (!selfClosing)
                push(h, ForeignRoot, true);
            return 0;
        }
        if (f & Merged)
            return 0;
        // Outside a table (or template) the parser drops the parts of a table.
        if ((f & TablePart) && m_tableOpen == 0 && m_templateOpen == 0)
            return 0;

        if (h == kLi || h == kDd || h == kDt) {
            for (std::size_t k = m_stack.size(); k-- > 0;) {
                const Entry &e = m_stack[k];
                const bool match = h == kLi ? e.hash == kLi : (e.hash == kDd || e.hash == kDt);
                if (match && !e.foreign) {
                    popTo(k);
                    break;
                }
                if ((e.flags & Special) && e.hash != kAddress && e.hash != kDiv && e.hash != kP)
                    break;
            }
        }
        if (f & ClosesP)
            closeP();
        if (f & Heading) {
            if (!m_stack.empty() && !m_stack.back().foreign && (m_stack.back().flags & Heading))
                remove(m_stack.size() - 1);
        }

        if (h == kTd || h == kTh) {
            // A new cell ends the open one.
            for (std::size_t k = m_stack.size(); k-- > 0;) {
                const Entry &e = m_stack[k];
                if (e.foreign)
                    break;
                if (e.hash == kTd || e.hash == kTh) {
                    popTo(k);
                    break;
                }
                if (e.flags & TableScope)
                    break;
            }
            if (topIs(kTable))
                push(kTbody, flagsOf(kTbody), false);
            if (!m_stack.empty() && (m_stack.back().flags & RowGroup) && !m_stack.back().foreign)
                push(kTr, flagsOf(kTr), false);
        } else if (h == kTr || (f & RowGroup)) {
            for (std::size_t k = m_stack.size(); k-- > 0;) {
                const Entry &e = m_stack[k];
                if (e.foreign)
                    break;
                if (e.hash == kTr || (h != kTr && (e.flags & RowGroup))) {
                    popTo(k);
                    break;
                }
                if (e.flags & TableScope)
                    break;
            }
            if (h == kTr && topIs(kTable))
                push(kTbody, flagsOf(kTbody), false);
        } else if (h == kOption) {
            if (topIs(kOption))
                remove(m_stack.size() - 1);
        } else if (h == kOptgroup) {
            if (topIs(kOption))
                remove(m_stack.size() - 1);
            // Only a select ends one option group at the next; elsewhere they nest.
            if (m_selectOpen > 0 && topIs(kOptgroup))
                remove(m_stack.size() - 1);
        } else if (h == kButton) {
            closeIfOpen(kButton, Scope, false);
        } else if (h == kA) {
            // A new link ends a link left open.
            const std::size_t k = findListed(kA);
            if (k != static_cast<std::size_t>(-1)) {
                const std::int32_t serial = m_list[k].serial;
                formattingEnd(kA);
                for (std::size_t j = m_stack.size(); j-- > 0;)
                    if (m_stack[j].listed == serial) {
                        remove(j);
                        break;
                    }
                for (std::size_t j = m_list.size(); j-- > 0;)
                    if (m_list[j].serial == serial) {
                        eraseListed(j);
                        break;
                    }
            }
        }

        // Every tag but the block-level ones rebuilds formatting elements first.
        if ((!(f & (ClosesP | TablePart)) && h != kTable && h != kTextarea && h != kFrameset && h != kFrame)
            || h == kXmp)
            reconstruct();
        if (f & Void)
            return f;

        std::int32_t listed = -1;
        if (f & Formatting) {
            // At most three identical entries after the last marker stay listed.
            int same = 0;
            std::size_t earliest = 0;
            for (std::size_t k = m_list.size(); k-- > 0;) {
                if (m_list[k].hash == 0)
                    break;
                if (m_list[k].hash == h && m_list[k].attrs == attrs) {
                    ++same;
                    earliest = k;
                }
            }
            if (same >= 3)
                eraseListed(earliest);
            listed = m_nextSerial++;
            m_list.push_back({h, attrs, listed, true});
        }
        if (f & (Marker | OwnMarker))
            m_list.push_back({0, 0, m_nextSerial++, true});
        push(h, f, false, listed);
        return f;
    }

    // The end tag of a formatting element: closed when nothing special stands
    // above it. When something special does, the parser moves the element
    // inside the lowest special one above it; the stack keeps its size.
    void formattingEnd(std::uint32_t h)
    {
        const std::size_t k = findListed(h);
        if (k == static_cast<std::size_t>(-1)) {
            anyOtherEnd(h);
            return;
        }
        const std::int32_t serial = m_list[k].serial;
        std::size_t found = m_stack.size();
        bool special = false;
        for (std::size_t j = m_stack.size(); j-- > 0;) {
            const Entry &e = m_stack[j];
            if (e.listed == serial) {
                found = j;
                break;
            }
            if (e.flags & Scope)
                return;
            if (e.flags & Special)
                special = true;
        }
        if (found == m_stack.size()) {
            eraseListed(k);
            return;
        }
        if (special) {
            std::size_t block = found + 1;
            while (!(m_stack[block].flags & Special))
                ++block;
            Entry moved = m_stack[found];
            moved.listed = -1;
            remove(found);
            for (std::size_t j = m_list.size(); j-- > 0;)
                if (m_list[j].serial == serial) {
                    eraseListed(j);
                    break;
                }
            m_stack.insert(m_stack.begin() + static_cast<long>(block), moved);
            return;
        }
        popTo(found);
        for (std::size_t j = m_list.size(); j-- > 0;)
            if (m_list[j].serial == serial) {
                eraseListed(j);
                break;
            }
    }

    // An end tag without rules of its own closes the topmost element of its
    // name, unless a special element stands above that one.
    void anyOtherEnd(std::uint32_t h) { closeIfOpen(h, 0, true); }

    void endTag(std::uint32_t h)
    {
        const std::uint32_t f = flagsOf(h);
        // Under svg/math content an end tag closes the nearest element of its
        // name among the svg/math elements on top; past them, HTML rules.
        for (std::size_t k = m_stack.size(); k-- > 0 && m_stack[k].foreign;) {
            if (m_stack[k].hash == h) {
                popTo(k);
                return;
            }
        }
        if (f & Merged)
            return;
        if (h == kBr) {
            // Read as a line break: it rebuilds formatting elements like any tag.
            if (!foreignTop())
                startTag(h, false, 0);
            return;
        }
        if (m_selectOpen > 0) {
            // A select takes no end tags but its own and its options'.
            if (h == kSelect)
                closeSelect();
            else if ((h == kOption || h == kOptgroup) && topIs(h))
                remove(m_stack.size() - 1);
            return;
        }
        if (f & Formatting) {
            formattingEnd(h);
            return;
        }
        if (h == kForm) {
            // The end of a form takes out the form alone; what was opened in
            // it stays open.
            for (std::size_t k = m_stack.size(); k-- > 0;) {
                const Entry &e = m_stack[k];
                if (e.hash == kForm && !e.foreign) {
                    remove(k);
                    return;
                }
                if (e.flags & Scope)
                    return;
            }
            return;
        }
        if (f & Heading) {
            // Any heading ends the innermost open heading, whatever its level.
            for (std::size_t k = m_stack.size(); k-- > 0;) {
                const Entry &e = m_stack[k];
                if (!e.foreign && (e.flags & Heading)) {
                    popTo(k);
                    return;
                }
                if (e.flags & Scope)
                    return;
            }
            return;
        }
        if (f & ScopedEnd) {
            std::uint32_t stop = Scope;
            std::uint32_t extra = 0;
            if (f & TablePart || h == kTable)
                stop = TableScope;
            else if (h == kP)
                extra = kButton;
            else if (h == kLi)
                stop = Scope | ListBox;
            if (closeIfOpen(h, stop, false, extra) && (f & OwnMarker))
                clearToMarker();
            return;
        }
        anyOtherEnd(h);
    }

    const char *m_d;
    std::size_t m_n;
    int m_limit;
    int m_max = 3;
    int m_foreignOpen = 0;
    int m_selectOpen = 0;
    int m_tableOpen = 0;
    int m_templateOpen = 0;
    int m_closedListed = 0;
    std::int32_t m_nextSerial = 0;
    bool m_framesetSeen = false;
    bool m_additive = false;
    std::size_t m_uncertainEnd = 0;
    std::vector<Entry> m_stack;
    std::vector<Listed> m_list;
};

} // namespace

int nestingEstimate(const char *data, std::size_t size, int limit)
{
    Scanner scanner(data, size, limit);
    return scanner.run();
}

} // namespace md::html
