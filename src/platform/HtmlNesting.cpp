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
    Marker = 1u << 4,        // puts a marker into that list
    RawText = 1u << 5,       // content is text up to the matching end tag
    ClosesP = 1u << 6,       // a start tag that ends an open p
    Breakout = 1u << 7,      // leaves svg/math content
    TableScope = 1u << 8,    // bounds table searches
    PlainText = 1u << 9,     // everything after it is text
    Merged = 1u << 10,       // html, head, body: never a new level
    ForeignRoot = 1u << 11,  // svg, math
    ForeignPoint = 1u << 12, // svg or math element whose content is HTML again
    Heading = 1u << 13,
    RowGroup = 1u << 14,     // tbody, thead, tfoot
    ListBox = 1u << 15,      // ol, ul
    TablePart = 1u << 16,    // caption, colgroup, tbody, thead, tfoot, tr, td, th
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
    {"address", Special | ClosesP},
    {"applet", Special | Scope | Marker},
    {"area", Special | Void},
    {"article", Special | ClosesP},
    {"aside", Special | ClosesP},
    {"b", Formatting | Breakout},
    {"base", Special | Void},
    {"basefont", Special | Void},
    {"bgsound", Special | Void},
    {"big", Formatting | Breakout},
    {"blockquote", Special | ClosesP | Breakout},
    {"body", Special | Merged | Breakout},
    {"br", Special | Void | Breakout},
    {"button", Special},
    {"caption", Special | Scope | Marker | TablePart},
    {"center", Special | ClosesP | Breakout},
    {"code", Formatting | Breakout},
    {"col", Special | Void},
    {"colgroup", Special | TablePart},
    {"dd", Special | ClosesP | Breakout},
    {"details", Special | ClosesP},
    {"dialog", ClosesP},
    {"dir", Special | ClosesP},
    {"div", Special | ClosesP | Breakout},
    {"dl", Special | ClosesP | Breakout},
    {"dt", Special | ClosesP | Breakout},
    {"em", Formatting | Breakout},
    {"embed", Special | Void | Breakout},
    {"fieldset", Special | ClosesP},
    {"figcaption", Special | ClosesP},
    {"figure", Special | ClosesP},
    {"font", Formatting},
    {"footer", Special | ClosesP},
    {"form", Special | ClosesP},
    {"frame", Special | Void},
    {"frameset", Special},
    {"h1", Special | ClosesP | Breakout | Heading},
    {"h2", Special | ClosesP | Breakout | Heading},
    {"h3", Special | ClosesP | Breakout | Heading},
    {"h4", Special | ClosesP | Breakout | Heading},
    {"h5", Special | ClosesP | Breakout | Heading},
    {"h6", Special | ClosesP | Breakout | Heading},
    {"head", Special | Merged | Breakout},
    {"header", Special | ClosesP},
    {"hgroup", Special | ClosesP},
    {"hr", Special | Void | ClosesP | Breakout},
    {"html", Special | Scope | TableScope | Merged},
    {"i", Formatting | Breakout},
    {"iframe", Special | RawText},
    {"image", Void},
    {"img", Special | Void | Breakout},
    {"input", Special | Void},
    {"keygen", Special | Void},
    {"li", Special | ClosesP | Breakout},
    {"link", Special | Void},
    {"listing", Special | ClosesP | Breakout},
    {"main", Special | ClosesP},
    {"marquee", Special | Scope | Marker},
    {"menu", Special | ClosesP | Breakout},
    {"meta", Special | Void | Breakout},
    {"nav", Special | ClosesP},
    {"nobr", Formatting | Breakout},
    {"noembed", Special | RawText},
    {"noframes", Special | RawText},
    {"noscript", Special},
    {"object", Special | Scope | Marker},
    {"ol", Special | ClosesP | Breakout | ListBox},
    {"p", Special | ClosesP | Breakout},
    {"param", Special | Void},
    {"plaintext", Special | ClosesP | PlainText},
    {"pre", Special | ClosesP | Breakout},
    {"ruby", Breakout},
    {"s", Formatting | Breakout},
    {"script", Special | RawText},
    {"section", Special | ClosesP},
    {"select", Special},
    {"small", Formatting | Breakout},
    {"source", Special | Void},
    {"span", Breakout},
    {"strike", Formatting | Breakout},
    {"strong", Formatting | Breakout},
    {"style", Special | RawText},
    {"sub", Breakout},
    {"summary", Special | ClosesP},
    {"sup", Breakout},
    {"table", Special | Scope | TableScope | Breakout},
    {"tbody", Special | RowGroup | TablePart},
    {"td", Special | Scope | Marker | TablePart},
    {"template", Special | Scope | TableScope | Marker},
    {"textarea", Special | RawText},
    {"tfoot", Special | RowGroup | TablePart},
    {"th", Special | Scope | Marker | TablePart},
    {"thead", Special | RowGroup | TablePart},
    {"title", Special | RawText},
    {"tr", Special | TablePart},
    {"track", Special | Void},
    {"tt", Formatting | Breakout},
    {"u", Formatting | Breakout},
    {"ul", Special | ClosesP | Breakout | ListBox},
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
};

struct Listed {
    std::uint32_t hash;  // 0 for a marker
    std::uint32_t attrs; // hash of the attribute text
};

class Scanner {
public:
    Scanner(const char *d, std::size_t n, int limit) : m_d(d), m_n(n), m_limit(limit) {}

    int run()
    {
        std::size_t i = 0;
        while (i < m_n && !over()) {
            const void *lt = std::memchr(m_d + i, '<', m_n - i);
            if (!lt)
                break;
            i = static_cast<std::size_t>(static_cast<const char *>(lt) - m_d) + 1;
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
                    endTag(h);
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
                const std::uint32_t flags = startTag(h, selfClosing, attrs);
                if (h == kFrameset)
                    m_framesetSeen = true;
                // Raw text only where the parser surely reads it so: not in
                // svg/math, not in a select or a frameset (which ignore these tags).
                const bool rawTextHere = m_foreignOpen == 0 && m_selectOpen == 0 && !m_framesetSeen;
                if ((flags & PlainText) && rawTextHere)
                    break;
                if ((flags & RawText) && rawTextHere)
                    i = skipRawText(i, nameStart, nameEnd - nameStart);
            }
        }
        return m_max;
    }

private:
    bool over() const { return m_max > m_limit; }

    void note()
    {
        // html, head and body stand under everything.
        const int depth = 3 + static_cast<int>(m_stack.size()) + static_cast<int>(m_list.size());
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

    // Skips the text of a raw-text element up to its end tag (the earliest
    // place the tokenizer could end it).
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
                    if (after == m_n || isSpace(m_d[after]) || m_d[after] == '/' || m_d[after] == '>') {
                        // The end tag is left for the main loop: it closes the element.
                        return k;
                    }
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

    bool topIs(std::uint32_t hash) const { return !m_stack.empty() && m_stack.back().hash == hash; }

    void popTo(std::size_t index)
    {
        while (m_stack.size() > index) {
            const Entry e = m_stack.back();
            m_stack.pop_back();
            if (e.foreign && (e.flags & ForeignRoot))
                --m_foreignOpen;
            if (!e.foreign && e.hash == kSelect)
                --m_selectOpen;
            if (!e.foreign && e.hash == kTable)
                --m_tableOpen;
            if (!e.foreign && e.hash == kTemplate)
                --m_templateOpen;
            if (!e.foreign && (e.flags & Marker))
                clearToMarker();
        }
    }

    void clearToMarker()
    {
        while (!m_list.empty()) {
            const bool marker = m_list.back().hash == 0;
            m_list.pop_back();
            if (marker)
                break;
        }
    }

    // Closes the topmost element named `hash` when it is found before any
    // element of `stopFlags` (and, when `stopAtSpecial`, before any special
    // element). Returns whether it closed one.
    bool closeIfOpen(std::uint32_t hash, std::uint32_t stopFlags, bool stopAtSpecial, std::uint32_t extraStop = 0)
    {
        for (std::size_t k = m_stack.size(); k-- > 0;) {
            const Entry &e = m_stack[k];
            if (e.hash == hash) {
                popTo(k);
                return true;
            }
            if ((e.flags & stopFlags) || (stopAtSpecial && (e.flags & Special)) || (extraStop && e.hash == extraStop))
                return false;
        }
        return false;
    }

    void closeP() { closeIfOpen(kP, Scope, false, kButton); }

    void push(std::uint32_t hash, std::uint32_t flags, bool foreign)
    {
        m_stack.push_back({hash, flags, foreign});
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

    std::uint32_t startTag(std::uint32_t h, bool selfClosing, std::uint32_t attrs)
    {
        std::uint32_t f = flagsOf(h);
        const bool foreignTop = !m_stack.empty() && m_stack.back().foreign && !(m_stack.back().flags & ForeignPoint);
        if (foreignTop) {
            if (f & Breakout) {
                while (!m_stack.empty() && m_stack.back().foreign && !(m_stack.back().flags & ForeignPoint))
                    popTo(m_stack.size() - 1);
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
        if (f & ForeignRoot) {
            if (!selfClosing)
                push(h, ForeignRoot, true);
            return 0;
        }
        if (f & Merged)
            return 0;
        if (m_selectOpen > 0) {
            // In a select the parser takes options; a new select, or a field
            // that cannot stand in one, ends it; it ignores the rest, which
            // are counted here without their other effects.
            if (h == kSelect) {
                closeIfOpen(kSelect, TableScope, false);
                return 0;
            }
            if (h == kInput || h == kKeygen || h == kTextarea) {
                closeIfOpen(kSelect, TableScope, false);
            } else if (h != kOption && h != kOptgroup) {
                if (!(f & Void))
                    push(h, f, false);
                return f;
            }
        }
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
                popTo(m_stack.size() - 1);
        }
        if (f & Void)
            return f;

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
                popTo(m_stack.size() - 1);
        } else if (h == kOptgroup) {
            if (topIs(kOption))
                popTo(m_stack.size() - 1);
            if (topIs(kOptgroup))
                popTo(m_stack.size() - 1);
        } else if (h == kButton) {
            closeIfOpen(kButton, Scope, false);
        } else if (h == kA) {
            // A new link ends a link left open.
            for (std::size_t k = m_list.size(); k-- > 0;) {
                if (m_list[k].hash == 0)
                    break;
                if (m_list[k].hash == kA) {
                    formattingEnd(kA);
                    for (std::size_t j = m_list.size(); j-- > 0;) {
                        if (m_list[j].hash == 0)
                            break;
                        if (m_list[j].hash == kA) {
                            m_list.erase(m_list.begin() + static_cast<long>(j));
                            break;
                        }
                    }
                    for (std::size_t j = m_stack.size(); j-- > 0;) {
                        if (m_stack[j].hash == kA && !m_stack[j].foreign) {
                            m_stack.erase(m_stack.begin() + static_cast<long>(j));
                            break;
                        }
                    }
                    break;
                }
            }
        }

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
                m_list.erase(m_list.begin() + static_cast<long>(earliest));
            m_list.push_back({h, attrs});
        }
        if (f & Marker)
            m_list.push_back({0, 0});
        push(h, f, false);
        return f;
    }

    // The end tag of a formatting element: closed when nothing special stands
    // above it; left as it is when something special does (the parser then
    // moves elements around without making the tree shallower).
    void formattingEnd(std::uint32_t h)
    {
        std::size_t found = m_stack.size();
        bool special = false;
        for (std::size_t k = m_stack.size(); k-- > 0;) {
            const Entry &e = m_stack[k];
            if (e.hash == h && !e.foreign) {
                found = k;
                break;
            }
            if (e.flags & Scope)
                return;
            if (e.flags & Special)
                special = true;
        }
        if (found == m_stack.size()) {
            removeListed(h);
            return;
        }
        if (special)
            return;
        popTo(found);
        removeListed(h);
    }

    void removeListed(std::uint32_t h)
    {
        for (std::size_t k = m_list.size(); k-- > 0;) {
            if (m_list[k].hash == 0)
                return;
            if (m_list[k].hash == h) {
                m_list.erase(m_list.begin() + static_cast<long>(k));
                return;
            }
        }
    }

    void endTag(std::uint32_t h)
    {
        const std::uint32_t f = flagsOf(h);
        if (f & Merged)
            return;
        if (m_selectOpen > 0 && !(!m_stack.empty() && m_stack.back().foreign)) {
            // A select takes no end tags but its own and its options'.
            if (h == kSelect)
                closeIfOpen(kSelect, TableScope, false);
            else if ((h == kOption || h == kOptgroup) && topIs(h))
                popTo(m_stack.size() - 1);
            return;
        }
        if ((f & Formatting) && !(!m_stack.empty() && m_stack.back().foreign)) {
            formattingEnd(h);
            return;
        }
        std::uint32_t stop = Scope;
        std::uint32_t extra = 0;
        if (h == kTd || h == kTh || h == kCaption || h == kTr || h == kTable || (f & RowGroup))
            stop = TableScope;
        else if (h == kP)
            extra = kButton;
        else if (h == kLi)
            stop = Scope | ListBox;
        closeIfOpen(h, stop, !(f & Special), extra);
    }

    const char *m_d;
    std::size_t m_n;
    int m_limit;
    int m_max = 3;
    int m_foreignOpen = 0;
    int m_selectOpen = 0;
    int m_tableOpen = 0;
    int m_templateOpen = 0;
    bool m_framesetSeen = false;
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
