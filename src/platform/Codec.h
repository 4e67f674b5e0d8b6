#pragma once
// Byte encodings the program meets: Korean pages in EUC-KR/CP949, the ANSI
// code page of the URL text functions, UTF-8 pages. All through iconv.
#include <QByteArray>
#include <QString>

namespace md::codec {

// iconv's name for a Windows code page number (949 -> "CP949", 1252 -> "CP1252").
QByteArray codePageName(int codePage);

// Encodes text; *ok becomes false when a character has no form in the
// charset (that character is then written as '?').
QByteArray encode(const QString &text, const QByteArray &charset, bool *ok = nullptr);

// Decodes bytes; undecodable bytes become U+FFFD. Unknown charsets decode as UTF-8.
QString decode(const QByteArray &bytes, const QByteArray &charset);

// The charset named by a Content-Type header value ("text/html; charset=euc-kr"), or empty.
QByteArray charsetFromContentType(const QByteArray &contentType);

// The charset of a <meta charset=...> or <meta http-equiv content="...charset=...">
// within the first bytes of an HTML page, or empty.
QByteArray sniffMetaCharset(const QByteArray &html);

// The charset to read a page with: the HTTP charset, else <meta>, else UTF-8.
// EUC-KR and its aliases are read as CP949, its superset.
QByteArray pageCharset(const QByteArray &httpContentType, const QByteArray &html);

} // namespace md::codec
