#include "common/URLTools.h"

#include "system/Codec.h"
#include "system/EventLog.h"
#include "system/Failure.h"
#include "system/Settings.h"

#include <QStringList>

namespace md {

namespace {

// Positions and the encoder's length are 16-bit signed counters: a step past
// 32767 is an overflow, which callers catch and log like any other failure.
constexpr int kMaxCounter = 32767;

int stepTo(int value)
{
    if (value > kMaxCounter)
        throw Failure::overflow();
    return value;
}

// Only blanks are removed at the ends; tabs and other white space stay.
QString trimBlanks(const QString &text)
{
    int start = 0;
    int end = text.size();
    while (start < end && text.at(start) == QLatin1Char(' '))
        ++start;
    while (end > start && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(start, end - start);
}

bool isKeptAsIs(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '-'
        || u == '_' || u == '.' || u == '*';
}

// The character code: the byte form read as one 16-bit signed number.
int characterCode(const QByteArray &bytes)
{
    if (bytes.size() == 1)
        return static_cast<unsigned char>(bytes.at(0));
    const int pattern = (static_cast<unsigned char>(bytes.at(0)) << 8) | static_cast<unsigned char>(bytes.at(1));
    return static_cast<int16_t>(pattern);
}

// Upper-case hexadecimal of the code's 16-bit pattern, no leading zeros.
QString hexForm(int code)
{
    return QString::number(static_cast<uint16_t>(code), 16).toUpper();
}

// Reads hexadecimal digits as a 16-bit signed number: no digits or any other
// character is a type mismatch, more than four digits do not fit.
int readHex16(const QString &digits)
{
    if (digits.isEmpty())
        throw Failure::typeMismatch();
    uint32_t value = 0;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        int digit;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        else if (u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        else
            throw Failure::typeMismatch();
        value = (value << 4) | static_cast<uint32_t>(digit);
        if (value > 0xFFFF)
            throw Failure::overflow();
    }
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}

QString logText(const QString &method, const Failure &failure)
{
    return QStringList{
        QString(),
        QString(),
        QStringLiteral("Error Object : Quarnix.URLTools,"),
        QStringLiteral("Error Method : Public Function %1(URLStr As String) As String,").arg(method),
        QStringLiteral("Error Number : %1,").arg(failure.number()),
        QStringLiteral("Error Source : %1,").arg(failure.source()),
        QStringLiteral("Error Description : %1").arg(failure.description()),
    }.join(QStringLiteral("\r\n"));
}

QString encode(const QString &URLStr)
{
    const QString s = trimBlanks(URLStr);
    if (s.size() > kMaxCounter)
        throw Failure::overflow();
    const int n = s.size();
    codec::CharConverter converter(codec::codePageName(Settings::codePage()));
    QString result;
    result.reserve(n * 3);
    for (int i = 1; i <= n; i = stepTo(i + 1)) {
        const QChar c = s.at(i - 1);
        if (isKeptAsIs(c)) {
            result += c;
        } else if (c == QLatin1Char(' ')) {
            result += QLatin1Char('+');
        } else {
            // Every Windows code page is ASCII in its lower half; a character
            // without a form becomes the code page's "?".
            const QByteArray bytes = c.unicode() < 128 ? QByteArray(1, static_cast<char>(c.unicode()))
                                                       : converter.encodeUnit(c);
            const QString h = hexForm(characterCode(bytes));
            if (h.size() == 4)
                result += QLatin1Char('%') + h.left(2) + QLatin1Char('%') + h.mid(2);
            else if (h.size() == 2)
                result += QLatin1Char('%') + h;
            // Codes 0 to 15 have a one-digit form and are dropped.
        }
    }
    return result;
}

// The character whose character code is the given one in the code page.
QString characterOf(int code, int codePage, codec::CharConverter &converter)
{
    if (code >= 0 && code < 128)
        return QString(QChar(static_cast<char16_t>(code)));
    QByteArray bytes;
    if (code >= 0 && code <= 255) {
        bytes = QByteArray(1, static_cast<char>(code));
    } else {
        // Negative codes and codes above 255 stand for a lead and a trail
        // byte, which only a double-byte code page has.
        if (codePage == 1252)
            throw Failure::invalidArgument();
        const auto pattern = static_cast<uint16_t>(code);
        bytes = QByteArray(1, static_cast<char>(pattern >> 8)) + QByteArray(1, static_cast<char>(pattern & 0xff));
    }
    // A code that is no character of the code page reads as "?".
    return converter.decodeChar(bytes);
}

QString decode(const QString &URLStr)
{
    const QString s = trimBlanks(URLStr);
    const int codePage = Settings::codePage();
    codec::CharConverter converter(codec::codePageName(codePage));
    const int length = s.size();
    QString result;
    result.reserve(length);
    int i = 1;
    while (i <= length) {
        const QChar c = s.at(i - 1);
        if (c == QLatin1Char('+')) {
            result += QLatin1Char(' ');
            i = stepTo(i + 1);
        } else if (c == QLatin1Char('%')) {
            const int next = stepTo(i + 1);
            const int v = readHex16(s.mid(next - 1, 2));
            if (v < 128) {
                result += QChar(static_cast<char16_t>(v));
                i = stepTo(i + 3);
            } else {
                const int w = readHex16(s.mid(next - 1, 5).remove(QLatin1Char('%')));
                result += characterOf(w, codePage, converter);
                i = stepTo(i + 6);
            }
        } else {
            result += c;
            i = stepTo(i + 1);
        }
    }
    return result;
}

} // namespace

QString URLEncode(const QString &URLStr)
{
    try {
        return encode(URLStr);
    } catch (const Failure &failure) {
        EventLog::error(logText(QStringLiteral("URLEncode"), failure));
        throw;
    }
}

QString URLDecode(const QString &URLStr)
{
    try {
        return decode(URLStr);
    } catch (const Failure &failure) {
        EventLog::error(logText(QStringLiteral("URLDecode"), failure));
        return QString();
    }
}

} // namespace md
