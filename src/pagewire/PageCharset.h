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

// A charset name as iconv knows it: trimmed, upper case, quotes dropped;
// EUC-KR and its aliases are read as CP949, its superset, and Latin-1 and
// ASCII as CP1252, as browsers read them.
std::string normalise(std::string_view name);

// The charset named by a Content-Type header value ("text/html; charset=euc-kr"), or empty.
std::string fromContentType(std::string_view contentType);

// The charset of a <meta charset=...> or <meta http-equiv content="...charset=...">
// within the first 4 096 bytes of an HTML page, or empty.
std::string sniffMeta(std::string_view html);

// Whether the bytes are well-formed UTF-8. A character cut off by the end of
// the bytes still counts, as a piece of a longer answer may end inside one.
bool isUtf8(std::string_view bytes);

// The charset to read bytes with: `declared` (from the HTTP answer) when it
// is given, else <meta>, else UTF-8 when the bytes are UTF-8, else
// `undeclared` (the code page a Korean system reads a silent page in).
std::string pageCharset(std::string_view declared, std::string_view html, std::string_view undeclared);

// A whole page: a byte order mark decides first and is not part of the text;
// then pageCharset(). A page cannot name UTF-16 from inside itself in bytes
// that read as ASCII, so only the HTTP answer can.
struct PageEncoding {
    std::string charset;
    std::size_t bom = 0; // bytes of byte order mark in front of the text
};
PageEncoding documentEncoding(std::string_view declared, std::string_view page, std::string_view undeclared);

// Appends the bytes decoded from `charset` to `out` as UTF-8; every byte that
// does not begin a valid sequence becomes U+FFFD. False (and nothing
// appended) when the charset is unknown.
bool decodeToUtf8(std::string_view bytes, const std::string &charset, std::string &out);

} // namespace md::charset
