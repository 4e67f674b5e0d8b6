/*
 * Converts between Qt text and the byte forms of named charsets through iconv, and passes charset
 * names and page bytes to the charset functions of PageCharset. Every charset name goes through
 * charset::normalise before it is compared with "UTF-8" or given to iconv. encode opens a
 * converter for each call and writes '?' for each character the target has no form for. decode
 * hands other charsets to charset::decodeToUtf8 and reads the bytes as UTF-8 when that fails.
 * CharConverter keeps one iconv handle per direction, opened on first use and closed by its
 * destructor, and resets the handle after every character.
 */
#include "system/Codec.h"

#include "pagewire/PageCharset.h"
#include "system/Settings.h"

#include <iconv.h>
#include <string>
#include <string_view>

namespace md::codec {

namespace {

QByteArray normalise(const QByteArray &charset)
{
    return QByteArray::fromStdString(charset::normalise(std::string_view(charset.constData(), charset.size())));
}

std::string_view view(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Owns one iconv handle for the length of one encode call; iconv_open reports failure as
// (iconv_t)-1, which valid() tests, so a failed open is never closed.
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
    // The number is not checked: any int gives "CP" followed by its decimal digits, a negative one
    // included.
    return "CP" + QByteArray::number(codePage);
}

QByteArray encode(const QString &text, const QByteArray &charset, bool *ok)
{
    if (ok)
        *ok = true;
    const QByteArray name = normalise(charset);
    // UTF-8 needs no iconv, because QString converts to it directly.
    if (name == "UTF-8")
        return text.toUtf8();
    Iconv conv(name.constData(), "UTF-8");
    // A charset that iconv cannot open is not reported through *ok: the text comes back as UTF-8
    // and *ok stays true.
    if (!conv.valid())
        return text.toUtf8();
    QByteArray out;
    // One character at a time, so that a character without a form becomes '?'.
    for (int i = 0; i < text.size(); ++i) {
        // A high surrogate with a unit after it is converted together with that unit as one
        // character; i moves on by len - 1 here and by one in the loop, so a pair uses two units.
        int len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        QByteArray in = text.mid(i, len).toUtf8();
        i += len - 1;
        char buf[16];
        char *inp = in.data();
        size_t inLeft = static_cast<size_t>(in.size());
        char *outp = buf;
        size_t outLeft = sizeof buf;
        if (iconv(conv.cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) {
            // After a failed conversion the handle's shift state is reset, so the next character
            // starts from the initial state.
            iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
            out.append('?');
            if (ok)
                *ok = false;
            continue;
        }
        // Only the bytes iconv wrote are kept: the buffer size less what is left of it.
        out.append(buf, static_cast<int>(sizeof buf - outLeft));
    }
    return out;
}

QString decode(const QByteArray &bytes, const QByteArray &charset)
{
    const QByteArray name = normalise(charset);
    // An empty name is treated as UTF-8 without trying iconv.
    if (name.isEmpty() || name == "UTF-8")
        return QString::fromUtf8(bytes);
    std::string out;
    // When decodeToUtf8 refuses the charset or the bytes, the bytes are read as UTF-8 instead.
    if (!charset::decodeToUtf8(view(bytes), name.toStdString(), out))
        return QString::fromUtf8(bytes);
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

QByteArray charsetFromContentType(const QByteArray &contentType)
{
    return QByteArray::fromStdString(charset::fromContentType(view(contentType)));
}

QByteArray documentCharset(const QByteArray &httpContentType, const QByteArray &start, int *bom)
{
    // The ANSI code page from the settings goes in as an iconv name, for example 949 as "CP949";
    // bom is written without a null check, so the caller must pass one.
    const charset::PageEncoding e = charset::documentEncoding(
        charset::fromContentType(view(httpContentType)), view(start), codePageName(Settings::codePage()).toStdString());
    *bom = static_cast<int>(e.bom);
    return QByteArray::fromStdString(e.charset);
}

namespace {
// A slot holding kNoIconv has already failed to open; a null slot has not been tried yet.
const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

iconv_t openOnce(void *&slot, const char *to, const char *from)
{
    // A failed open is stored in the slot too, so it is not retried on later calls.
    if (!slot)
        slot = iconv_open(to, from);
    return static_cast<iconv_t>(slot);
}

void closeIfOpen(void *slot)
{
    // Only a slot that was opened successfully is closed.
    if (slot && static_cast<iconv_t>(slot) != kNoIconv)
        iconv_close(static_cast<iconv_t>(slot));
}
} // namespace

CharConverter::CharConverter(const QByteArray &charset) : m_charset(normalise(charset)) {}

CharConverter::~CharConverter()
{
    closeIfOpen(m_toCharset);
    closeIfOpen(m_fromCharset);
}

QByteArray CharConverter::encodeUnit(QChar unit, bool *ok)
{
    if (ok)
        *ok = false;
    // A lone surrogate half has no form in UTF-16LE, so it becomes "?" without calling iconv.
    if (unit.isSurrogate())
        return QByteArrayLiteral("?");
    const iconv_t cd = openOnce(m_toCharset, m_charset.constData(), "UTF-16LE");
    if (cd == kNoIconv)
        return QByteArrayLiteral("?");
    const char16_t code = unit.unicode();
    // The unit is written little-endian to match "UTF-16LE": U+AC00 gives the bytes 0x00, 0xAC.
    char in[2] = {static_cast<char>(code & 0xff), static_cast<char>(code >> 8)};
    char out[16];
    char *inp = in;
    size_t inLeft = sizeof in;
    char *outp = out;
    size_t outLeft = sizeof out;
    const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    // Resetting after every call keeps a stateful charset's shift state from carrying over to the
    // next unit.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // A conversion that wrote nothing also gives "?".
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
    // iconv needs a non-const input pointer, so the bytes are copied first.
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
    // Exactly two output bytes means one UTF-16 unit; two characters or a surrogate pair give four
    // bytes and so "?".
    if (r == static_cast<size_t>(-1) || inLeft != 0 || written != 2)
        return QStringLiteral("?");
    if (ok)
        *ok = true;
    // The unit is rebuilt from the little-endian bytes, out[0] low and out[1] high.
    return QString(
        QChar(static_cast<char16_t>((static_cast<unsigned char>(out[1]) << 8) | static_cast<unsigned char>(out[0]))));
}

} // namespace md::codec
