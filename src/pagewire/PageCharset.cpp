#include "pagewire/PageCharset.h"

#include <cerrno>
#include <cstdint>
#include <iconv.h>

namespace md::charset {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameLetters(std::string_view text, std::size_t at, std::string_view lowerWord)
{
    if (text.size() - at < lowerWord.size())
        return false;
    for (std::size_t i = 0; i < lowerWord.size(); ++i)
        if (lower(text[at + i]) != lowerWord[i])
            return false;
    return true;
}

bool isNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == ':' || c == '-';
}

// "charset", blanks, "=", blanks, an optional quote, blanks and a name at
// `at`: the name, or empty when the text there is not that.
std::string_view charsetAt(std::string_view text, std::size_t at)
{
    if (!sameLetters(text, at, "charset"))
        return {};
    std::size_t i = at + 7;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    if (i >= text.size() || text[i] != '=')
        return {};
    ++i;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    if (i < text.size() && (text[i] == '"' || text[i] == '\''))
        ++i;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    const std::size_t name = i;
    while (i < text.size() && isNameChar(text[i]))
        ++i;
    return text.substr(name, i - name);
}

// The labels browsers know, each with the charset its bytes are read in here
// (iconv's name for the decoder that matches the browser's). Labels are in
// lower case; the table is kept as the web's encoding table lists them.
struct Label {
    const char *label;
    const char *charset;
};
// One encoding's labels to a few lines, not one label to a line:
// clang-format off
constexpr Label kLabels[] = {
    // UTF-8
    {"unicode-1-1-utf-8", "UTF-8"}, {"unicode11utf8", "UTF-8"}, {"unicode20utf8", "UTF-8"}, {"utf-8", "UTF-8"},
    {"utf8", "UTF-8"}, {"x-unicode20utf8", "UTF-8"},
    // IBM866
    {"866", "IBM866"}, {"cp866", "IBM866"}, {"csibm866", "IBM866"}, {"ibm866", "IBM866"},
    // ISO-8859-2
    {"csisolatin2", "ISO-8859-2"}, {"iso-8859-2", "ISO-8859-2"}, {"iso-ir-101", "ISO-8859-2"},
    {"iso8859-2", "ISO-8859-2"}, {"iso88592", "ISO-8859-2"}, {"iso_8859-2", "ISO-8859-2"},
    {"iso_8859-2:1987", "ISO-8859-2"}, {"l2", "ISO-8859-2"}, {"latin2", "ISO-8859-2"},
    // ISO-8859-3
    {"csisolatin3", "ISO-8859-3"}, {"iso-8859-3", "ISO-8859-3"}, {"iso-ir-109", "ISO-8859-3"},
    {"iso8859-3", "ISO-8859-3"}, {"iso88593", "ISO-8859-3"}, {"iso_8859-3", "ISO-8859-3"},
    {"iso_8859-3:1988", "ISO-8859-3"}, {"l3", "ISO-8859-3"}, {"latin3", "ISO-8859-3"},
    // ISO-8859-4
    {"csisolatin4", "ISO-8859-4"}, {"iso-8859-4", "ISO-8859-4"}, {"iso-ir-110", "ISO-8859-4"},
    {"iso8859-4", "ISO-8859-4"}, {"iso88594", "ISO-8859-4"}, {"iso_8859-4", "ISO-8859-4"},
    {"iso_8859-4:1988", "ISO-8859-4"}, {"l4", "ISO-8859-4"}, {"latin4", "ISO-8859-4"},
    // ISO-8859-5
    {"csisolatincyrillic", "ISO-8859-5"}, {"cyrillic", "ISO-8859-5"}, {"iso-8859-5", "ISO-8859-5"},
    {"iso-ir-144", "ISO-8859-5"}, {"iso8859-5", "ISO-8859-5"}, {"iso88595", "ISO-8859-5"},
    {"iso_8859-5", "ISO-8859-5"}, {"iso_8859-5:1988", "ISO-8859-5"},
    // ISO-8859-6
    {"arabic", "ISO-8859-6"}, {"asmo-708", "ISO-8859-6"}, {"csiso88596e", "ISO-8859-6"},
    {"csiso88596i", "ISO-8859-6"}, {"csisolatinarabic", "ISO-8859-6"}, {"ecma-114", "ISO-8859-6"},
    {"iso-8859-6", "ISO-8859-6"}, {"iso-8859-6-e", "ISO-8859-6"}, {"iso-8859-6-i", "ISO-8859-6"},
    {"iso-ir-127", "ISO-8859-6"}, {"iso8859-6", "ISO-8859-6"}, {"iso88596", "ISO-8859-6"},
    {"iso_8859-6", "ISO-8859-6"}, {"iso_8859-6:1987", "ISO-8859-6"},
    // ISO-8859-7
    {"csisolatingreek", "ISO-8859-7"}, {"ecma-118", "ISO-8859-7"}, {"elot_928", "ISO-8859-7"},
    {"greek", "ISO-8859-7"}, {"greek8", "ISO-8859-7"}, {"iso-8859-7", "ISO-8859-7"}, {"iso-ir-126", "ISO-8859-7"},
    {"iso8859-7", "ISO-8859-7"}, {"iso88597", "ISO-8859-7"}, {"iso_8859-7", "ISO-8859-7"},
    {"iso_8859-7:1987", "ISO-8859-7"}, {"sun_eu_greek", "ISO-8859-7"},
    // ISO-8859-8, and ISO-8859-8-I: the same bytes, only shown in another order
    {"csiso88598e", "ISO-8859-8"}, {"csisolatinhebrew", "ISO-8859-8"}, {"hebrew", "ISO-8859-8"},
    {"iso-8859-8", "ISO-8859-8"}, {"iso-8859-8-e", "ISO-8859-8"}, {"iso-ir-138", "ISO-8859-8"},
    {"iso8859-8", "ISO-8859-8"}, {"iso88598", "ISO-8859-8"}, {"iso_8859-8", "ISO-8859-8"},
    {"iso_8859-8:1988", "ISO-8859-8"}, {"visual", "ISO-8859-8"}, {"csiso88598i", "ISO-8859-8"},
    {"iso-8859-8-i", "ISO-8859-8"}, {"logical", "ISO-8859-8"},
    // ISO-8859-10
    {"csisolatin6", "ISO-8859-10"}, {"iso-8859-10", "ISO-8859-10"}, {"iso-ir-157", "ISO-8859-10"},
    {"iso8859-10", "ISO-8859-10"}, {"iso885910", "ISO-8859-10"}, {"l6", "ISO-8859-10"}, {"latin6", "ISO-8859-10"},
    // ISO-8859-13, -14, -15, -16
    {"iso-8859-13", "ISO-8859-13"}, {"iso8859-13", "ISO-8859-13"}, {"iso885913", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"}, {"iso8859-14", "ISO-8859-14"}, {"iso885914", "ISO-8859-14"},
    {"csisolatin9", "ISO-8859-15"}, {"iso-8859-15", "ISO-8859-15"}, {"iso8859-15", "ISO-8859-15"},
    {"iso885915", "ISO-8859-15"}, {"iso_8859-15", "ISO-8859-15"}, {"l9", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"},
    // KOI8-R, KOI8-U
    {"cskoi8r", "KOI8-R"}, {"koi", "KOI8-R"}, {"koi8", "KOI8-R"}, {"koi8-r", "KOI8-R"}, {"koi8_r", "KOI8-R"},
    {"koi8-ru", "KOI8-U"}, {"koi8-u", "KOI8-U"},
    // macintosh
    {"csmacintosh", "MACINTOSH"}, {"mac", "MACINTOSH"}, {"macintosh", "MACINTOSH"}, {"x-mac-roman", "MACINTOSH"},
    // windows-874
    {"dos-874", "WINDOWS-874"}, {"iso-8859-11", "WINDOWS-874"}, {"iso8859-11", "WINDOWS-874"},
    {"iso885911", "WINDOWS-874"}, {"tis-620", "WINDOWS-874"}, {"windows-874", "WINDOWS-874"},
    // windows-1250, -1251
    {"cp1250", "CP1250"}, {"windows-1250", "CP1250"}, {"x-cp1250", "CP1250"},
    {"cp1251", "CP1251"}, {"windows-1251", "CP1251"}, {"x-cp1251", "CP1251"},
    // windows-1252: Latin-1 and ASCII too
    {"ansi_x3.4-1968", "CP1252"}, {"ascii", "CP1252"}, {"cp1252", "CP1252"}, {"cp819", "CP1252"},
    {"csisolatin1", "CP1252"}, {"ibm819", "CP1252"}, {"iso-8859-1", "CP1252"}, {"iso-ir-100", "CP1252"},
    {"iso8859-1", "CP1252"}, {"iso88591", "CP1252"}, {"iso_8859-1", "CP1252"}, {"iso_8859-1:1987", "CP1252"},
    {"l1", "CP1252"}, {"latin1", "CP1252"}, {"us-ascii", "CP1252"}, {"windows-1252", "CP1252"},
    {"x-cp1252", "CP1252"},
    // windows-1253
    {"cp1253", "CP1253"}, {"windows-1253", "CP1253"}, {"x-cp1253", "CP1253"},
    // windows-1254: Latin-5 too
    {"cp1254", "CP1254"}, {"csisolatin5", "CP1254"}, {"iso-8859-9", "CP1254"}, {"iso-ir-148", "CP1254"},
    {"iso8859-9", "CP1254"}, {"iso88599", "CP1254"}, {"iso_8859-9", "CP1254"}, {"iso_8859-9:1989", "CP1254"},
    {"l5", "CP1254"}, {"latin5", "CP1254"}, {"windows-1254", "CP1254"}, {"x-cp1254", "CP1254"},
    // windows-1255 to -1258
    {"cp1255", "CP1255"}, {"windows-1255", "CP1255"}, {"x-cp1255", "CP1255"},
    {"cp1256", "CP1256"}, {"windows-1256", "CP1256"}, {"x-cp1256", "CP1256"},
    {"cp1257", "CP1257"}, {"windows-1257", "CP1257"}, {"x-cp1257", "CP1257"},
    {"cp1258", "CP1258"}, {"windows-1258", "CP1258"}, {"x-cp1258", "CP1258"},
    // x-mac-cyrillic
    {"x-mac-cyrillic", "MAC-CYRILLIC"}, {"x-mac-ukrainian", "MAC-CYRILLIC"},
    // GBK is read by the GB18030 decoder, its superset
    {"chinese", "GB18030"}, {"csgb2312", "GB18030"}, {"csiso58gb231280", "GB18030"}, {"gb2312", "GB18030"},
    {"gb_2312", "GB18030"}, {"gb_2312-80", "GB18030"}, {"gbk", "GB18030"}, {"iso-ir-58", "GB18030"},
    {"x-gbk", "GB18030"}, {"gb18030", "GB18030"},
    // Big5, with the Hong Kong additions
    {"big5", "BIG5-HKSCS"}, {"big5-hkscs", "BIG5-HKSCS"}, {"cn-big5", "BIG5-HKSCS"}, {"csbig5", "BIG5-HKSCS"},
    {"x-x-big5", "BIG5-HKSCS"},
    // EUC-JP, ISO-2022-JP
    {"cseucpkdfmtjapanese", "EUC-JP"}, {"euc-jp", "EUC-JP"}, {"x-euc-jp", "EUC-JP"},
    {"csiso2022jp", "ISO-2022-JP"}, {"iso-2022-jp", "ISO-2022-JP"},
    // Shift_JIS as Windows reads it
    {"csshiftjis", "CP932"}, {"ms932", "CP932"}, {"ms_kanji", "CP932"}, {"shift-jis", "CP932"},
    {"shift_jis", "CP932"}, {"sjis", "CP932"}, {"windows-31j", "CP932"}, {"x-sjis", "CP932"},
    // EUC-KR is read as CP949, its superset, as Korean pages need
    {"cseuckr", "CP949"}, {"csksc56011987", "CP949"}, {"euc-kr", "CP949"}, {"iso-ir-149", "CP949"},
    {"korean", "CP949"}, {"ks_c_5601-1987", "CP949"}, {"ks_c_5601-1989", "CP949"}, {"ksc5601", "CP949"},
    {"ksc_5601", "CP949"}, {"windows-949", "CP949"},
    // Encodings browsers refuse to read
    {"csiso2022kr", "REPLACEMENT"}, {"hz-gb-2312", "REPLACEMENT"}, {"iso-2022-cn", "REPLACEMENT"},
    {"iso-2022-cn-ext", "REPLACEMENT"}, {"iso-2022-kr", "REPLACEMENT"}, {"replacement", "REPLACEMENT"},
    // UTF-16
    {"unicodefffe", "UTF-16BE"}, {"utf-16be", "UTF-16BE"},
    {"csunicode", "UTF-16LE"}, {"iso-10646-ucs-2", "UTF-16LE"}, {"ucs-2", "UTF-16LE"}, {"unicode", "UTF-16LE"},
    {"unicodefeff", "UTF-16LE"}, {"utf-16", "UTF-16LE"}, {"utf-16le", "UTF-16LE"},
    // x-user-defined
    {"x-user-defined", "X-USER-DEFINED"},
};
// clang-format on

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isAsciiSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isAsciiSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// A charset the table gives, as the program hands it back (the worker gets
// the HTTP answer's charset after the program chose it): that charset.
std::string chosenCharset(std::string_view name)
{
    for (const Label &l : kLabels)
        if (sameIgnoringCase(name, l.charset))
            return l.charset;
    return {};
}

// The charset the HTTP answer names, given either as its label or as the
// charset the program already chose from that label.
std::string declaredCharset(std::string_view declared)
{
    std::string c = encodingForLabel(declared);
    return c.empty() ? chosenCharset(trimmed(declared)) : c;
}

const char kReplacement[] = "\xEF\xBF\xBD";

void appendCodePoint(std::uint32_t cp, std::string &out)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The length of the well-formed UTF-8 sequence at `i` (no overlong forms, no
// surrogate halves, nothing past U+10FFFF), or 0 when there is none there;
// *cutOff tells whether the bytes up to the end begin one the end cut off.
std::size_t sequenceAt(const unsigned char *p, std::size_t n, std::size_t i, bool *cutOff = nullptr)
{
    const unsigned char b = p[i];
    if (b < 0x80)
        return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0)
            low = 0xA0; // no overlong forms
        else if (b == 0xED)
            high = 0x9F; // no surrogate halves
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F; // nothing past U+10FFFF
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (i + k >= n) {
            if (cutOff)
                *cutOff = true;
            return 0;
        }
        const unsigned char c = p[i + k];
        if (k == 1 ? (c < low || c > high) : (c & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

// Makes out[from..] well-formed UTF-8: each ill-formed sequence (a lead byte
// and the continuation bytes after it, such as a code point past U+10FFFF or
// a five-byte form) becomes one U+FFFD. Nothing moves when all is well.
void makeWellFormed(std::string &out, std::size_t from)
{
    const auto *p = reinterpret_cast<const unsigned char *>(out.data());
    const std::size_t n = out.size();
    std::size_t i = from;
    while (i < n) {
        const std::size_t length = sequenceAt(p, n, i);
        if (length == 0)
            break;
        i += length;
    }
    if (i >= n)
        return;
    std::string fixed(out, i);
    out.resize(i);
    const auto *q = reinterpret_cast<const unsigned char *>(fixed.data());
    const std::size_t m = fixed.size();
    for (std::size_t k = 0; k < m;) {
        const std::size_t length = sequenceAt(q, m, k);
        if (length > 0) {
            out.append(fixed, k, length);
            k += length;
            continue;
        }
        out += kReplacement;
        ++k;
        while (k < m && (q[k] & 0xC0) == 0x80)
            ++k;
    }
}

// UTF-16 code unit by code unit: a surrogate half without its partner, and
// an odd byte at the end, each become one U+FFFD and cost only themselves.
void decodeUtf16(std::string_view bytes, bool bigEndian, std::string &out)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t n = bytes.size();
    std::uint32_t lead = 0; // a high surrogate waiting for its low one
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        const std::uint32_t unit = bigEndian ? (p[i] << 8 | p[i + 1]) : (p[i] | p[i + 1] << 8);
        const bool isHigh = unit >= 0xD800 && unit <= 0xDBFF;
        const bool isLow = unit >= 0xDC00 && unit <= 0xDFFF;
        if (lead != 0) {
            if (isLow) {
                appendCodePoint(0x10000 + ((lead - 0xD800) << 10) + (unit - 0xDC00), out);
                lead = 0;
                continue;
            }
            out += kReplacement;
            lead = 0;
        }
        if (isHigh)
            lead = unit;
        else if (isLow)
            out += kReplacement;
        else
            appendCodePoint(unit, out);
    }
    if (lead != 0)
        out += kReplacement;
    if (n % 2 != 0)
        out += kReplacement;
}

} // namespace

std::string encodingForLabel(std::string_view label)
{
    label = trimmed(label);
    for (const Label &l : kLabels)
        if (sameIgnoringCase(label, l.label))
            return l.charset;
    return {};
}

std::string normalise(std::string_view name)
{
    while (!name.empty() && isSpace(name.front()))
        name.remove_prefix(1);
    while (!name.empty() && isSpace(name.back()))
        name.remove_suffix(1);
    std::string c;
    c.reserve(name.size());
    for (char ch : name)
        c.push_back(upper(ch));
    if (!c.empty() && (c.front() == '"' || c.front() == '\''))
        c.erase(0, 1);
    while (!c.empty() && (c.back() == '"' || c.back() == '\''))
        c.pop_back();
    const std::string labelled = encodingForLabel(c);
    return labelled.empty() ? c : labelled;
}

// The parameters after the type, each "name=value" or name="quoted value"
// (a backslash takes the next character as it is), separated by ";". A
// quoted value is only a value: a "charset=" inside it names nothing. The
// first charset parameter decides.
std::string fromContentType(std::string_view contentType)
{
    const std::string_view v = contentType;
    std::size_t i = v.find(';');
    while (i != std::string_view::npos && i < v.size()) {
        ++i; // past the ";"
        while (i < v.size() && isSpace(v[i]))
            ++i;
        const std::size_t nameAt = i;
        while (i < v.size() && v[i] != '=' && v[i] != ';')
            ++i;
        const std::string_view name = trimmed(v.substr(nameAt, i - nameAt));
        // A parameter without a value names nothing.
        if (i >= v.size() || v[i] == ';')
            continue;
        ++i; // past the "="
        while (i < v.size() && isSpace(v[i]))
            ++i;
        std::string value;
        if (i < v.size() && v[i] == '"') {
            for (++i; i < v.size() && v[i] != '"'; ++i) {
                if (v[i] == '\\' && i + 1 < v.size())
                    ++i;
                value.push_back(v[i]);
            }
            i = v.find(';', i); // whatever follows the closing quote is dropped
        } else {
            const std::size_t valueAt = i;
            i = v.find(';', i);
            value = std::string(trimmed(v.substr(valueAt, i == std::string_view::npos ? i : i - valueAt)));
        }
        if (sameIgnoringCase(name, "charset"))
            return encodingForLabel(value);
    }
    return {};
}

// For each "<meta" in turn outside comments, the last "charset = name" inside
// that tag (before its first ">") that has a name; a tag whose name is no
// label names nothing, and the next one is looked at.
std::string sniffMeta(std::string_view html)
{
    const std::string_view head = html.substr(0, 4096);
    for (std::size_t s = 0; s + 5 <= head.size(); ++s) {
        if (head.compare(s, 4, "<!--") == 0) {
            // "<!-->" ends where it begins, as browsers read it.
            const std::size_t end = head.find("-->", s + 2);
            if (end == std::string_view::npos)
                return {};
            s = end + 2;
            continue;
        }
        if (!sameLetters(head, s, "<meta"))
            continue;
        std::size_t tagEnd = head.find('>', s + 5);
        if (tagEnd == std::string_view::npos)
            tagEnd = head.size();
        std::string c;
        for (std::size_t p = tagEnd; p-- > s + 5;) {
            const std::string_view name = charsetAt(head, p);
            if (!name.empty()) {
                c = encodingForLabel(name);
                break;
            }
        }
        if (c == "UTF-16LE" || c == "UTF-16BE")
            return "UTF-8";
        if (c == "X-USER-DEFINED")
            return "CP1252";
        if (!c.empty())
            return c;
    }
    return {};
}

bool isUtf8(std::string_view bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        bool cutOff = false;
        const std::size_t length = sequenceAt(p, n, i, &cutOff);
        if (length == 0)
            return cutOff;
        i += length;
    }
    return true;
}

std::string pageCharset(std::string_view declared, std::string_view html, std::string_view undeclared)
{
    std::string c = declaredCharset(declared);
    if (c.empty())
        c = sniffMeta(html);
    if (!c.empty())
        return c;
    return isUtf8(html) ? std::string("UTF-8") : std::string(undeclared);
}

PageEncoding documentEncoding(std::string_view declared, std::string_view page, std::string_view undeclared)
{
    if (page.substr(0, 3) == "\xEF\xBB\xBF")
        return {"UTF-8", 3};
    if (page.substr(0, 2) == "\xFF\xFE")
        return {"UTF-16LE", 2};
    if (page.substr(0, 2) == "\xFE\xFF")
        return {"UTF-16BE", 2};
    return {pageCharset(declared, page, undeclared), 0};
}

bool decodeToUtf8(std::string_view bytes, const std::string &charset, std::string &out)
{
    if (charset == "UTF-16LE" || charset == "UTF-16BE") {
        out.reserve(out.size() + bytes.size() * 3 / 2 + 16);
        decodeUtf16(bytes, charset == "UTF-16BE", out);
        return true;
    }
    if (charset == "X-USER-DEFINED") {
        // Bytes from 0x80 up stand for the private-use characters U+F780 on.
        for (const char b : bytes) {
            const auto u = static_cast<unsigned char>(b);
            appendCodePoint(u < 0x80 ? u : 0xF780 + (u - 0x80), out);
        }
        return true;
    }
    if (charset == "REPLACEMENT") {
        // An encoding browsers refuse to read: nothing of the page is shown.
        if (!bytes.empty())
            out += kReplacement;
        return true;
    }
    const iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    const std::size_t start = out.size();
    out.reserve(out.size() + bytes.size() * 3 / 2 + 16);
    char *in = const_cast<char *>(bytes.data());
    std::size_t inLeft = bytes.size();
    char buf[4096];
    while (inLeft > 0) {
        char *to = buf;
        std::size_t toLeft = sizeof buf;
        const std::size_t r = iconv(cd, &in, &inLeft, &to, &toLeft);
        out.append(buf, sizeof buf - toLeft);
        if (r == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // An invalid or cut-off sequence: one replacement character, skip one byte.
            out += kReplacement;
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    // A converter that holds a character back until the end gives it now.
    char *to = buf;
    std::size_t toLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, &to, &toLeft);
    out.append(buf, sizeof buf - toLeft);
    iconv_close(cd);
    // Whatever the converter made of the bytes, the text is well-formed UTF-8.
    makeWellFormed(out, start);
    return true;
}

} // namespace md::charset
