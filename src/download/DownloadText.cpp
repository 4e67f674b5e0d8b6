/*
 * Turns download text and numbers into file names, labels and progress figures without touching
 * the window. A name from the address goes through fileNameOf and then safeFileName, which
 * measures its length in bytes of QFile::encodeName (the file-name encoding) through encodedBytes
 * and cuts it with fitStart. contentLengthValue parses the announced length. The progress
 * functions scale that length and the bytes counted so far by a tenth, to keep them inside the
 * bar's int range. makeFolderPath runs folderTextRefused before it creates anything.
 */
#include "download/DownloadText.h"

#include "system/Failure.h"
#include "system/Rounding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

namespace md {

QString fileNameOf(const QString &address)
{
    // With no "/", lastIndexOf gives -1, so mid starts at 0 and returns the whole text.
    return address.mid(address.lastIndexOf(QLatin1Char('/')) + 1);
}

namespace {

bool unsafeChar(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0
        || c.category() == QChar::Other_Control;
}

int encodedBytes(const QString &text)
{
    return static_cast<int>(QFile::encodeName(text).size());
}

// The longest start of the text that fits in the given bytes, whole
// characters only (a surrogate pair is one character).
QString fitStart(const QString &text, int bytes)
{
    QString out;
    int used = 0;
    for (int i = 0; i < text.size(); ++i) {
        // A high surrogate at the very end has no partner, so it is measured alone.
        const int len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString ch = text.mid(i, len);
        const int size = encodedBytes(ch);
        if (used + size > bytes)
            break;
        out += ch;
        used += size;
        // Skips the low surrogate that was just taken with its pair.
        i += len - 1;
    }
    return out;
}

} // namespace

QString safeFileName(const QString &decodedName)
{
    QString name = decodedName;
    for (QChar &c : name) {
        if (unsafeChar(c))
            c = QLatin1Char('_');
    }
    int start = 0;
    while (start < name.size() && (name.at(start) == QLatin1Char('.') || name.at(start) == QLatin1Char(' ')))
        ++start;
    // Dropping leading dots means a name cannot be "." or "..", and it is not hidden.
    name = name.mid(start);

    if (encodedBytes(name) <= maxFileNameBytes())
        return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const int extensionBytes = encodedBytes(extension);
    // The extension is kept only when it takes less than half the limit. For example ".mp3" takes
    // 4 bytes, so the stem is cut to 248 - 4 = 244 bytes.
    if (extension.isEmpty() || extensionBytes >= maxFileNameBytes() / 2)
        return fitStart(name, maxFileNameBytes());
    return fitStart(name.left(dot), maxFileNameBytes() - extensionBytes) + extension;
}

bool isMusicExtension(const QString &fileName)
{
    QString tail = fileName.right(3).toLower();
    tail.remove(QLatin1Char(' '));
    return tail == QLatin1String("mp3") || tail == QLatin1String("wav") || tail == QLatin1String("wma");
}

int32_t contentLengthValue(const QString &text)
{
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-'))) {
        negative = t.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i >= t.size())
        throw Failure::typeMismatch();
    int64_t value = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            throw Failure::typeMismatch();
        // Once past 2^32 the value stops growing, so int64 cannot overflow, but every later digit
        // is still checked. The oversized value then fails the range test below.
        if (value <= int64_t(1) << 32)
            value = value * 10 + (c.unicode() - '0');
    }
    if (negative)
        value = -value;
    // "-2147483648" passes as INT32_MIN; "2147483648" raises the overflow failure.
    if (value > INT32_MAX || value < INT32_MIN)
        throw Failure::overflow();
    return static_cast<int32_t>(value);
}

QString numberText(double value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'G', 15);
}

QString sizeLabel(int32_t length)
{
    // For 1,500,000 bytes the figure is 1.430511474609375, shown as "1.4305".
    return numberText(static_cast<double>(length) / 1024.0 / 1024.0).left(6);
}

int32_t progressMax(int32_t length)
{
    return toInt32(length / 10.0);
}

int32_t progressValue(int64_t counted)
{
    const double tenth = roundHalfEven(static_cast<double>(counted) / 10.0);
    // Only the upper end is clamped, because counted bytes never go below zero.
    return tenth > INT32_MAX ? INT32_MAX : static_cast<int32_t>(tenth);
}

int32_t progressShownStep(int32_t value, int32_t max)
{
    if (max < 1)
        max = 1;
    value = value < 0 ? 0 : (value > max ? max : value);
    // The 64-bit product keeps value * 1000 from overflowing. For value 5 and max 7 this gives
    // 714.
    return static_cast<int32_t>(int64_t(value) * 1000 / max);
}

QString speedText(double downBytes, double tickBytes)
{
    return numberText((downBytes - tickBytes) / 1024.0);
}

bool folderTextRefused(const QString &folder)
{
    // The search starts at index 2, so a drive colon such as "C:" is allowed.
    if (folder.indexOf(QLatin1Char(':'), 2) >= 0)
        return true;
    static const QString marks = QStringLiteral("|><?*\\");
    for (const QChar c : folder) {
        if (marks.contains(c))
            return true;
    }
    return false;
}

void makeFolderPath(const QString &folder)
{
    if (folderTextRefused(folder))
        return;
    const QStringList parts = folder.split(QLatin1Char('/'));
    // For "C:/Music/new" the parts are "C:", "Music" and "new". Only "C:/Music" and "C:/Music/new"
    // are tested and made.
    QString current = parts.first();
    for (int i = 1; i < parts.size(); ++i) {
        current += QLatin1Char('/') + parts.at(i);
        if (QFileInfo::exists(current))
            continue;
        if (!QDir().mkdir(current))
            return;
    }
}

} // namespace md
