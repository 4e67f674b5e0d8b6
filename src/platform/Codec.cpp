/*
 * Converts between text and the byte charsets the program meets, all through iconv. normalise()
 * turns a charset name into the form iconv is opened with: it folds the Korean aliases to CP949
 * and Latin-1/ASCII to CP1252. encode() and decode() convert whole strings, writing '?' or U+FFFD
 * where a character or byte will not convert. pageCharset() tries the Content-Type first, then a
 * <meta> in the first 4096 bytes, then UTF-8 if the bytes are well-formed, then the code page from
 * Settings. CharConverter converts single characters with one iconv handle per direction, each
 * opened on first use.
 */
#include "platform/Codec.h"

#include "platform/Settings.h"

#include <QRegularExpression>

#include <cerrno>
#include <iconv.h>

namespace md::codec {

namespace {

// Trims and upper-cases before comparing, so "  euc-kr " gives "CP949". One leading quote and
// every trailing quote are dropped: "'utf8'" becomes "UTF8" and then "UTF-8". Any name not listed
// comes back only trimmed and upper-cased.
QByteArray normalise(QByteArray charset)
{
    charset = charset.trimmed().toUpper();
    if (charset.startsWith('"') || charset.startsWith('\''))
        charset = charset.mid(1);
    while (charset.endsWith('"') || charset.endsWith('\''))
        charset.chop(1);
    if (charset == "EUC-KR" || charset == "EUCKR" || charset == "KS_C_5601-1987" || charset == "KSC5601"
        || charset == "WINDOWS-949" || charset == "UHC" || charset == "X-WINDOWS-949")
        return "CP949";
    if (charset == "UTF8")
        return "UTF-8";
    if (charset == "ISO-8859-1" || charset == "LATIN1" || charset == "US-ASCII" || charset == "ASCII")
        return "CP1252"; // as browsers read them
    return charset;
}

// Owns one iconv descriptor for the length of a call. iconv_open reports failure as (iconv_t)-1,
// which valid() tests and the destructor must not close.
struct Iconv {
    iconv_t cd;
    Iconv(const char *to, const char *from) : cd(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (valid())
            iconv_close(cd);
    }
    bool valid() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

} // namespace

QByteArray codePageName(int codePage)
{
    // For example, 949 gives "CP949" and 1252 gives "CP1252".
    return "CP" + QByteArray::number(codePage);
}

// *ok starts true and only a failed character turns it false. UTF-8, and a charset iconv cannot
// open, both return text.toUtf8() with *ok left true.
QByteArray encode(const QString &text, const QByteArray &charset, bool *ok)
{
    if (ok)
        *ok = true;
    const QByteArray name = normalise(charset);
    if (name == "UTF-8")
        return text.toUtf8();
    Iconv conv(name.constData(), "UTF-8");
    if (!conv.valid())
        return text.toUtf8();
    QByteArray out;
    // One character at a time, so that a character without a form becomes '?'.
    for (int i = 0; i < text.size(); ++i) {
        // A high surrogate is taken together with the unit after it, so the pair converts as one
        // character.
        int len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        QByteArray in = text.mid(i, len).toUtf8();
        i += len - 1;
        char buf[16];
        char *inp = in.data();
        size_t inLeft = static_cast<size_t>(in.size());
        char *outp = buf;
        size_t outLeft = sizeof buf;
        if (iconv(conv.cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) {
            // Resets the descriptor to its initial state, so a stateful charset does not carry a
            // failed character into the next one.
            iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
            out.append('?');
            if (ok)
                *ok = false;
            continue;
        }
        out.append(buf, static_cast<int>(sizeof buf - outLeft));
    }
    return out;
}

// Converts into a 4096-byte buffer, appending whatever each iconv call wrote. On E2BIG (buffer
// full) it simply loops, because iconv has already advanced inp and inLeft past what it converted.
QString decode(const QByteArray &bytes, const QByteArray &charset)
{
    const QByteArray name = normalise(charset);
    if (name.isEmpty() || name == "UTF-8")
        return QString::fromUtf8(bytes);
    Iconv conv("UTF-8", name.constData());
    if (!conv.valid())
        return QString::fromUtf8(bytes);
    QByteArray out;
    // A first guess at the output size: 1000 input bytes reserve 1516.
    out.reserve(bytes.size() * 3 / 2 + 16);
    // A copy is taken because iconv wants a non-const input pointer.
    QByteArray in = bytes;
    char *inp = in.data();
    size_t inLeft = static_cast<size_t>(in.size());
    char buf[4096];
    while (inLeft > 0) {
        char *outp = buf;
        size_t outLeft = sizeof buf;
        const size_t r = iconv(conv.cd, &inp, &inLeft, &outp, &outLeft);
        out.append(buf, static_cast<int>(sizeof buf - outLeft));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // An invalid or cut-off sequence: one replacement character, skip one byte.
            out.append("\xEF\xBF\xBD");
            ++inp;
            --inLeft;
            // Every error other than E2BIG comes here, and the state is reset before iconv resumes
            // at the next byte.
            iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return QString::fromUtf8(out);
}

QByteArray charsetFromContentType(const QByteArray &contentType)
{
    // The search runs on a lower-cased copy of the same length, so `at` also indexes the original;
    // +8 skips "charset=". For example, "text/html; charset=euc-kr; x" gives "euc-kr" and then
    // "CP949".
    const int at = contentType.toLower().indexOf("charset=");
    if (at < 0)
        return {};
    QByteArray value = contentType.mid(at + 8);
    const int end = value.indexOf(';');
    if (end >= 0)
        value.truncate(end);
    return normalise(value);
}

QByteArray sniffMetaCharset(const QByteArray &html)
{
    // One pattern covers both forms: the first <meta whose text before '>' holds charset=, an
    // optional quote, then the name. The page is read as Latin-1 so that each byte is one
    // character, and toLatin1 maps the captured name back to the same bytes.
    static const QRegularExpression re(
        QStringLiteral("<meta[^>]*charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9_.:-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString head = QString::fromLatin1(html.left(4096));
    const auto m = re.match(head);
    return m.hasMatch() ? normalise(m.captured(1).toLatin1()) : QByteArray();
}

// Lead bytes C2–DF start two bytes, E0–EF three and F0–F4 four. E0, ED, F0 and F4 narrow the
// second byte's range; every later byte need only be 10xxxxxx. For example, ED A0 80 fails because
// A0 > 9F, while E4 B8 alone at the end passes.
bool isUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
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
        i += length;
    }
    return true;
}

QByteArray undeclaredCharset(const QByteArray &bytes)
{
    // For example, a code page setting of 949 gives "CP949".
    return isUtf8(bytes) ? QByteArray("UTF-8") : codePageName(Settings::codePage());
}

QByteArray pageCharset(const QByteArray &httpContentType, const QByteArray &html)
{
    QByteArray c = charsetFromContentType(httpContentType);
    if (c.isEmpty())
        c = sniffMetaCharset(html);
    return c.isEmpty() ? undeclaredCharset(html) : c;
}

namespace {
const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

// A null slot means no open was tried yet. After the first call the slot holds either the
// descriptor or kNoIconv, so a failed open is not retried on every call.
iconv_t openOnce(void *&slot, const char *to, const char *from)
{
    if (!slot)
        slot = iconv_open(to, from);
    return static_cast<iconv_t>(slot);
}

void closeIfOpen(void *slot)
{
    if (slot && static_cast<iconv_t>(slot) != kNoIconv)
        iconv_close(static_cast<iconv_t>(slot));
}
} // namespace

// Nothing is opened here; an unknown charset shows only as '?' results from the first conversion.
CharConverter::CharConverter(const QByteArray &charset) : m_charset(normalise(charset)) {}

CharConverter::~CharConverter()
{
    closeIfOpen(m_toCharset);
    closeIfOpen(m_fromCharset);
}

// Feeds one UTF-16 unit as two little-endian bytes: U+AC00 becomes {0x00, 0xAC}. A surrogate is
// refused, since half a pair is no character. The reset after each call keeps the shared handle
// free of state. The result is '?' on an error, on input left over, or when nothing was written.
QByteArray CharConverter::encodeUnit(QChar unit, bool *ok)
{
    if (ok)
        *ok = false;
    if (unit.isSurrogate())
        return QByteArrayLiteral("?");
    const iconv_t cd = openOnce(m_toCharset, m_charset.constData(), "UTF-16LE");
    if (cd == kNoIconv)
        return QByteArrayLiteral("?");
    const char16_t code = unit.unicode();
    char in[2] = {static_cast<char>(code & 0xff), static_cast<char>(code >> 8)};
    char out[16];
    char *inp = in;
    size_t inLeft = sizeof in;
    char *outp = out;
    size_t outLeft = sizeof out;
    const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (r == static_cast<size_t>(-1) || inLeft != 0 || outp == out)
        return QByteArrayLiteral("?");
    if (ok)
        *ok = true;
    return QByteArray(out, static_cast<int>(outp - out));
}

QString CharConverter::decodeChar(const QByteArray &bytes, bool *ok)
{
    if (ok)
        *ok = false;
    const iconv_t cd = openOnce(m_fromCharset, "UTF-16LE", m_charset.constData());
    if (cd == kNoIconv || bytes.isEmpty())
        return QStringLiteral("?");
    QByteArray in = bytes;
    char out[16];
    char *inp = in.data();
    size_t inLeft = static_cast<size_t>(in.size());
    char *outp = out;
    size_t outLeft = sizeof out;
    const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    // A cut-off sequence may sit in iconv's state without an error; flushing
    // and resetting makes the next call start clean.
    iconv(cd, nullptr, nullptr, &outp, &outLeft);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const auto written = static_cast<int>(outp - out);
    // Accepts only when all the input was used and exactly two bytes came out, one UTF-16 unit.
    // Output outside the BMP (four bytes), or more than one character, gives '?'.
    if (r == static_cast<size_t>(-1) || inLeft != 0 || written != 2)
        return QStringLiteral("?");
    if (ok)
        *ok = true;
    // Rebuilds the unit from little-endian bytes: out {0x00, 0xAC} gives U+AC00.
    return QString(QChar(static_cast<char16_t>((static_cast<unsigned char>(out[1]) << 8)
                                               | static_cast<unsigned char>(out[0]))));
}

} // namespace md::codec
