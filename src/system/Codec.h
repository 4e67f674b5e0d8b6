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

// The charset to read the start of a whole answer with (see
// pagewire/PageCharset.h): a byte order mark decides first, and *bom becomes
// its length in bytes, which are not part of the text; then the HTTP
// charset, else <meta>, else UTF-8 when the bytes are UTF-8, else the ANSI
// code page of the settings (Services/CodePage, 949 unless set).
QByteArray documentCharset(const QByteArray &httpContentType, const QByteArray &start, int *bom);

// A converter between single characters and their byte forms in one charset,
// kept open for many characters in a row (iconv is opened once, not per call).
class CharConverter {
public:
    explicit CharConverter(const QByteArray &charset);
    ~CharConverter();
    CharConverter(const CharConverter &) = delete;
    CharConverter &operator=(const CharConverter &) = delete;

    // The byte form of one UTF-16 unit. A unit without a form in the charset
    // (a lone surrogate half among them) becomes "?", the charset's default
    // character, and *ok becomes false.
    QByteArray encodeUnit(QChar unit, bool *ok = nullptr);
    // The one character that the bytes stand for. Bytes that are not exactly
    // one character of the charset give "?" and *ok false.
    QString decodeChar(const QByteArray &bytes, bool *ok = nullptr);

private:
    QByteArray m_charset;
    void *m_toCharset = nullptr;   // iconv_t, opened on first use
    void *m_fromCharset = nullptr; // iconv_t, opened on first use
};

} // namespace md::codec
