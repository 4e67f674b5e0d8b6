#include "download/PreviewText.h"

#include "system/Rounding.h"

namespace md {

QString FormatPlayTime(int16_t seconds)
{
    // The seconds pass through the "###" picture (empty for 0) and back: for
    // whole seconds the number comes back unchanged, and 0 stays 0.
    const int32_t n = seconds;
    if (n <= 59)
        return QString();
    const int16_t minutes = static_cast<int16_t>(n / 60);
    const int16_t rest = static_cast<int16_t>(n % 60);
    return QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
}

std::optional<QString> playTimeText(std::optional<double> durationSeconds)
{
    if (!durationSeconds)
        return std::nullopt;
    try {
        return FormatPlayTime(toInt16(*durationSeconds));
    } catch (...) {
        return std::nullopt;
    }
}

int32_t bitRateFigure(int32_t bitsPerSecond)
{
    return toInt32(static_cast<double>(bitsPerSecond) / 1024.0);
}

Grade gradeFor(int32_t figure)
{
    // Users know the grades by these words, so they stay as they are; the
    // colours run from red to blue, and 150 to 200 is the white "unknown" band.
    if (figure < 24)
        return {"매우나쁨]", QColor(255, 0, 0)};
    if (figure < 54)
        return {"조금나쁨]", QColor(200, 0, 50)};
    if (figure < 80)
        return {"나쁨]", QColor(150, 0, 105)};
    if (figure < 100)
        return {"보통]", QColor(130, 0, 125)};
    if (figure < 128)
        return {"좋음]", QColor(80, 0, 180)};
    if (figure < 150)
        return {"조금좋음]", QColor(50, 0, 200)};
    if (figure > 200)
        return {"매우좋음]", QColor(0, 0, 255)};
    return {"알 수 없음]", QColor(255, 255, 255)};
}

QualityDisplay qualityDisplay(std::optional<int32_t> bitsPerSecond)
{
    const int32_t figure = bitsPerSecond ? bitRateFigure(*bitsPerSecond) : 0;
    const Grade grade = gradeFor(figure);
    return {QString::number(figure) + QStringLiteral("kb/s [") + QString::fromUtf8(grade.word), grade.colour};
}

double seekTarget(double position, bool forward)
{
    return forward ? position + 10.0 : position - 10.0;
}

} // namespace md
