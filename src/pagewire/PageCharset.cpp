#include "pagewire/PageCharset.h"

#include <cerrno>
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

} // namespace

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
    if (c == "EUC-KR" || c == "EUCKR" || c == "KS_C_5601-1987" || c == "KSC5601" || c == "WINDOWS-949" || c == "UHC" ||
        c == "X-WINDOWS-949")
        return "CP949";
    if (c == "UTF8")
        return "UTF-8";
    if (c == "ISO-8859-1" || c == "LATIN1" || c == "US-ASCII" || c == "ASCII")
        return "CP1252";
    return c;
}

std::string fromContentType(std::string_view contentType)
{
    std::size_t at = std::string_view::npos;
    for (std::size_t i = 0; i + 8 <= contentType.size(); ++i)
        if (sameLetters(contentType, i, "charset=")) {
            at = i;
            break;
        }
    if (at == std::string_view::npos)
        return {};
    std::string_view value = contentType.substr(at + 8);
    const std::size_t end = value.find(';');
    if (end != std::string_view::npos)
        value = value.substr(0, end);
    return normalise(value);
}

// For each "<meta" in turn, the last "charset = name" inside that tag (before
// its first ">") that has a name.
std::string sniffMeta(std::string_view html)
{
    const std::string_view head = html.substr(0, 4096);
    for (std::size_t s = 0; s + 5 <= head.size(); ++s) {
        if (!sameLetters(head, s, "<meta"))
            continue;
        std::size_t tagEnd = head.find('>', s + 5);
        if (tagEnd == std::string_view::npos)
            tagEnd = head.size();
        for (std::size_t p = tagEnd; p-- > s + 5;) {
            const std::string_view name = charsetAt(head, p);
            if (!name.empty())
                return normalise(name);
        }
    }
    return {};
}

bool isUtf8(std::string_view bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int length;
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
            return false;
        }
        for (int k = 1; k < length; ++k) {
            if (i + k >= n)
                return true; // cut off by the end
            const unsigned char c = p[i + k];
            if (k == 1 ? (c < low || c > high) : (c & 0xC0) != 0x80)
                return false;
        }
        i += static_cast<std::size_t>(length);
    }
    return true;
}

std::string pageCharset(std::string_view declared, std::string_view html, std::string_view undeclared)
{
    std::string c = normalise(declared);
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
    std::string c = pageCharset(declared, page, undeclared);
    if (c.compare(0, 6, "UTF-16") == 0 && normalise(declared).empty())
        c = "UTF-8";
    return {c, 0};
}

bool decodeToUtf8(std::string_view bytes, const std::string &charset, std::string &out)
{
    const iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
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
            out.append("\xEF\xBF\xBD");
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return true;
}

} // namespace md::charset
