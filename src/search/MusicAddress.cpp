/*
 * Pulls a music address out of a post's page text, preferring an attachment address over an
 * embedded object's source. It then turns the result and a probe's outcome into the short row
 * texts. musicTypeTag reads the kind and the last three characters that findMusicAddress leaves.
 */
#include "search/MusicAddress.h"

#include "system/Failure.h"
#include "system/Rounding.h"

namespace md {

namespace {
const QString kSeparator = QStringLiteral(R"(\',\'encodedAttachFileName\':\')");
const QString kTitleMarker = QStringLiteral("<!-- 제목 -->");
} // namespace

MusicAddress findMusicAddress(const QString &text, const QString &attachmentPrefix)
{
    MusicAddress found;
    // An empty prefix skips the attachment search, since indexOf would find an empty string at 0.
    const int p = attachmentPrefix.isEmpty() ? -1 : text.indexOf(attachmentPrefix);
    if (p >= 0) {
        const int b = text.indexOf(QLatin1Char(' '), p + 1);
        if (b < 0)
            throw Failure::invalidArgument();
        QString address = text.mid(p, b - p);
        if (address.contains(QStringLiteral("encodedAttachFileName"))) {
            const int cut = address.indexOf(kSeparator);
            if (cut >= 0)
                address.truncate(cut);
        }
        found.kind = MusicAddress::Attachment;
        found.address = address;
        return found;
    }

    const QString lower = text.toLower();
    const int marker = lower.indexOf(kTitleMarker);
    if (marker < 0)
        throw Failure::invalidArgument();
    const QString kept = lower.mid(marker);
    const int embed = kept.indexOf(QStringLiteral("<embed"));
    if (embed < 0)
        return found; // no embedded object
    const int close = kept.indexOf(QLatin1Char('>'), embed);
    const QString tag = close < 0 ? QString() : kept.mid(embed, close - embed + 1);
    const int src = tag.indexOf(QStringLiteral("src="));
    if (src < 0)
        throw Failure::invalidArgument();
    // The value runs from "src=" up to and including the next blank, then loses quotes, blanks,
    // "src" and "=": src="a.mp3" width=1 gives a.mp3. With no blank after it, the address is
    // empty.
    const int blank = tag.indexOf(QLatin1Char(' '), src);
    QString value = blank < 0 ? QString() : tag.mid(src, blank - src + 1);
    value.remove(QLatin1Char('"'));
    value.remove(QLatin1Char('\''));
    value.remove(QLatin1Char(' '));
    value.remove(QStringLiteral("src"));
    value.remove(QLatin1Char('='));
    found.kind = MusicAddress::Embedded;
    found.address = value.toLower();
    return found;
}

QString noMusicTag()
{
    return QStringLiteral("[파일없음]");
}

QString musicTypeTag(const MusicAddress &found)
{
    const QString last3 = found.address.right(3);
    switch (found.kind) {
    // An attachment address gets its type tag whatever its ending; an embedded one gets it only
    // for wma, mp3 or wav.
    case MusicAddress::Attachment:
        return QStringLiteral(", ") + last3 + QStringLiteral("] ");
    case MusicAddress::Embedded:
        if (last3 == QLatin1String("wma") || last3 == QLatin1String("mp3") || last3 == QLatin1String("wav"))
            return QStringLiteral(", ") + last3 + QStringLiteral("] ");
        return noMusicTag();
    case MusicAddress::NoEmbeddedObject:
        break;
    }
    return noMusicTag();
}

QString probeBitRateRow(int bitsPerSecond, const QString &typeTag, const QString &title)
{
    // Example: 131072 bits per second gives 128, so the row reads [128kb/s, mp3] followed by the
    // title.
    const int32_t figure = toInt32(bitsPerSecond / 1024.0);
    return QStringLiteral("[") + QString::number(figure) + QStringLiteral("kb/s") + typeTag + title;
}

QString probeTimeOutRow(const QString &title)
{
    return QStringLiteral("[TimeOut] ") + title;
}

QString probeNoMusicRow(const QString &title)
{
    return noMusicTag() + title;
}

bool probeTimedOut(double startSecond, double now)
{
    // Readings well below the start come from the next day.
    if (now < startSecond - 43200.0)
        now += 86400.0;
    return now - startSecond > 5.0;
}

} // namespace md
