// The preview's playing time, bitrate grade and seek target, without a window.
#include "download/PreviewText.h"

#include <gtest/gtest.h>

using namespace md;

namespace {
// Colours shared by several rows of the tables below.
const QColor red(255, 0, 0), blue(0, 0, 255), white(255, 255, 255);
}

// Each pair of rows sits on either side of a border, such as 23 and 24, so a band that moved by
// one would fail. Figures from 150 to 200 take the white entry, while 201 and above take the blue
// one.
TEST(Grade, EveryBorderOfTheTable)
{
    const struct {
        int figure;
        const char *word;
        QColor colour;
    } cases[] = {
        {-5, "매우나쁨]", red},
        {0, "매우나쁨]", red},
        {23, "매우나쁨]", red},
        {24, "조금나쁨]", QColor(200, 0, 50)},
        {53, "조금나쁨]", QColor(200, 0, 50)},
        {54, "나쁨]", QColor(150, 0, 105)},
        {79, "나쁨]", QColor(150, 0, 105)},
        {80, "보통]", QColor(130, 0, 125)},
        {99, "보통]", QColor(130, 0, 125)},
        {100, "좋음]", QColor(80, 0, 180)},
        {127, "좋음]", QColor(80, 0, 180)},
        {128, "조금좋음]", QColor(50, 0, 200)},
        {149, "조금좋음]", QColor(50, 0, 200)},
        {150, "알 수 없음]", white},
        {200, "알 수 없음]", white},
        {201, "매우좋음]", blue},
    };
    // Each case checks the word and the colour separately, so a failure names the figure that
    // broke.
    for (const auto &c : cases) {
        const Grade g = gradeFor(c.figure);
        EXPECT_STREQ(g.word, c.word) << c.figure;
        EXPECT_EQ(g.colour, c.colour) << c.figure;
    }
}

// The figure shown is the bit rate divided by 1024 and rounded half to even. For example, 1536
// gives 1.5, which goes to 2, and 2560 gives 2.5, which also goes to 2. 192000 gives 187.5, which
// goes to 188 and lands in the white band, while 320000 gives 312.5, which goes to 312.
TEST(Grade, QualityLabelForBitRates)
{
    const struct {
        std::optional<int32_t> bitRate;
        const char *text;
        QColor colour;
    } cases[] = {
        {0, "0kb/s [매우나쁨]", red},
        {1536, "2kb/s [매우나쁨]", red},   // 1.5 goes to 2
        {2560, "2kb/s [매우나쁨]", red},   // 2.5 goes to 2
        {128000, "125kb/s [좋음]", QColor(80, 0, 180)},
        {192000, "188kb/s [알 수 없음]", white},
        {320000, "312kb/s [매우좋음]", blue},
        {-2048, "-2kb/s [매우나쁨]", red},
        {std::nullopt, "0kb/s [매우나쁨]", red}, // an unreadable bit rate
    };
    for (const auto &c : cases) {
        const QualityDisplay q = qualityDisplay(c.bitRate);
        EXPECT_EQ(q.text, QString::fromUtf8(c.text)) << c.text;
        EXPECT_EQ(q.colour, c.colour) << c.text;
    }
}

// The minutes are not capped at 59: 3600 shows as 60:00. 32767, the largest int16_t, is 546 × 60 +
// 7.
TEST(PlayTime, MinutesAndSecondsFromAMinuteOn)
{
    const struct {
        int seconds;
        const char *text;
    } cases[] = {
        {0, ""}, {59, ""}, {-61, ""}, {60, "01:00"}, {61, "01:01"}, {3599, "59:59"},
        {3600, "60:00"}, {6000, "100:00"}, {32767, "546:07"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatPlayTime(static_cast<int16_t>(c.seconds)), QString::fromLatin1(c.text)) << c.seconds;
}

// 59.5 and 60.5 both round to 60, which is 01:00, while 59.4 rounds to 59, which leaves the label
// empty. 32767.5 rounds to 32768, which does not fit an int16_t, so no text comes back.
TEST(PlayTime, DurationRoundsHalfToEvenAndKeepsTheLabelBeyondRange)
{
    EXPECT_EQ(playTimeText(59.5), QStringLiteral("01:00"));
    EXPECT_EQ(playTimeText(60.5), QStringLiteral("01:00"));
    EXPECT_EQ(playTimeText(59.4), QString());
    EXPECT_EQ(playTimeText(0.0), QString());
    EXPECT_EQ(playTimeText(3600.0), QStringLiteral("60:00"));
    EXPECT_EQ(playTimeText(32767.4), QStringLiteral("546:07"));
    EXPECT_EQ(playTimeText(32767.5), std::nullopt);
    EXPECT_EQ(playTimeText(1e9), std::nullopt);
    EXPECT_EQ(playTimeText(std::nullopt), std::nullopt);
}

// The target is the position plus or minus ten seconds, even when that is below zero or past the
// end, so keeping within the media is left to the player.
TEST(Seek, TenSecondsEitherWayUnclipped)
{
    EXPECT_DOUBLE_EQ(seekTarget(3.0, false), -7.0);
    EXPECT_DOUBLE_EQ(seekTarget(3.0, true), 13.0);
    EXPECT_DOUBLE_EQ(seekTarget(175.0, true), 185.0);
}
