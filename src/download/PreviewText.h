#pragma once
// The preview's figures and texts, apart from the window: the playing time,
// the bitrate figure with its quality grade, and the seek target.
#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>

namespace md {

// Minutes and seconds of a whole number of seconds ("01:00" for 60); empty
// below a minute. Minutes are never carried into hours ("100:00" for 6000).
QString FormatPlayTime(int16_t seconds);

// The playing-time label for a duration in seconds, or nothing when the
// label keeps its text (the duration could not be read, or it rounds beyond
// 32,767 seconds).
std::optional<QString> playTimeText(std::optional<double> durationSeconds);

// The bit rate in units of 1024 bits per second, to the nearest whole
// number, a half to the even neighbour.
int32_t bitRateFigure(int32_t bitsPerSecond);

struct Grade {
    const char *word; // UTF-8, ends with "]"
    QColor colour;
};
// The grade of a bit-rate figure: the first band, from the lowest up, that the
// figure falls under.
Grade gradeFor(int32_t figure);

struct QualityDisplay {
    QString text;
    QColor colour;
};
// The quality label for a bit rate; an unreadable bit rate counts as 0.
QualityDisplay qualityDisplay(std::optional<int32_t> bitsPerSecond);

// Where a seek icon sends the player: 10 seconds forward or back, unclipped.
double seekTarget(double position, bool forward);

} // namespace md
