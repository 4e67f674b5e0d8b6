#pragma once
// How a page's bytes become text: which charset they are read in, and the
// decoding itself. Plain C++ without Qt, because the page parser worker
// decides a page's charset and decodes it where it parses it, and the
// program's own readers (a post's first piece, say) must read a page the
// same way: this is the one place where that rule is written.
#include <cstddef>
#include <string>
#include <string_view>

namespace md::charset {

// The charset a label names, as browsers read labels: the labels the web's
// encoding table lists, matched without regard to ASCII case after blanks
// around them are trimmed. The charset is iconv's name for it ("CP949" for
// EUC-KR and its labels, "CP1252" for Latin-1 and ASCII), or one of the
// ones read here by hand: "UTF-16LE"/"UTF-16BE", "X-USER-DEFINED" and
// "REPLACEMENT" (a page in an encoding browsers refuse to read, read as one
// U+FFFD). Empty for any other label, even one iconv knows: a page naming
// it counts as naming none.
std::string encodingForLabel(std::string_view label);

// A charset name the program itself gives (a code page, or a charset this
// rule chose): a label's charset when it is a label, else the name trimmed
// and in upper case, quotes dropped.
std::string normalise(std::string_view name);

// The charset named by the charset parameter of a Content-Type header value
// ("text/html; charset=euc-kr"), or empty when there is none or its label
// names no charset.
std::string fromContentType(std::string_view contentType);

// The charset of a <meta charset=...> or <meta http-equiv content="...charset=...">
// within the first 4 096 bytes of an HTML page, outside comments, or empty.
// A page cannot name UTF-16 from inside itself in bytes that read as ASCII:
// a <meta> naming it means UTF-8, and one naming x-user-defined CP1252.
std::string sniffMeta(std::string_view html);

// Whether the bytes are well-formed UTF-8. A character cut off by the end of
// the bytes still counts, as a piece of a longer answer may end inside one.
bool isUtf8(std::string_view bytes);

// The charset to read bytes with: `declared` (from the HTTP answer: a label,
// or a charset this rule already chose from one) when it names one, else
// <meta>, else UTF-8 when the bytes are UTF-8, else `undeclared` (the code
// page a Korean system reads a silent page in).
std::string pageCharset(std::string_view declared, std::string_view html, std::string_view undeclared);

// A whole page: a byte order mark decides first and is not part of the text;
// then pageCharset().
struct PageEncoding {
    std::string charset;
    std::size_t bom = 0; // bytes of byte order mark in front of the text
};
PageEncoding documentEncoding(std::string_view declared, std::string_view page, std::string_view undeclared);

// Appends the bytes decoded from `charset` to `out` as well-formed UTF-8,
// whatever the converter gives back: every byte that does not begin a valid
// sequence becomes U+FFFD, and in UTF-16 every code unit that is not part of
// a character (a lone surrogate, an odd last byte). False (and nothing
// appended) when the charset is unknown.
bool decodeToUtf8(std::string_view bytes, const std::string &charset, std::string &out);

} // namespace md::charset
