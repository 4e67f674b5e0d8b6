// The timed wait on the seconds-since-midnight clock.
#include "search/ClockWait.h"
#include "support/RecordingPlatform.h"

#include <gtest/gtest.h>

#include <iomanip>

using namespace md;

TEST(ClockWait, EndsAtFirstReadingNotBelowSingleEnd)
{
    // Started at t, a wait of ms ends at the first reading r with
    // single(single(t) + ms / 1000) <= single(r). Late in the day a single
    // step is 1/128 s, so the single end lies visibly off the exact one.
    const struct {
        double start;
        double ms;
        double reading;
        bool over;
    } cases[] = {
        {80000.0, 300, 80000.2890625, false},   // the single just below the end
        {80000.0, 300, 80000.296875, true},     // single(80000.3), before the exact end
        {80000.0, 300, 80000.2999, true},       // reads as that same single
        {80000.0039, 300, 80000.296875, true},  // the start too is read as single: 80000.0
        {1000.1, 300, 1000.39, false},
        {1000.1, 300, 1000.4, true},
    };
    for (const auto &c : cases) {
        ClockWait wait(c.start, c.ms);
        EXPECT_FALSE(wait.over(c.start)) << c.start;
        EXPECT_EQ(wait.over(c.reading), c.over) << std::setprecision(12) << c.start << " " << c.reading;
    }
}

TEST(ClockWait, ZeroMillisecondsReturnsWithoutPumping)
{
    test::RecordingPlatform platform;
    int turns = 0;
    platform.onIdle = [&] { ++turns; };
    WaitTime(0, true);
    EXPECT_EQ(turns, 0);
}

TEST(ClockWait, WaitCostsTurnsOfTheFakeClock)
{
    test::RecordingPlatform platform;
    platform.realSleep = false;
    platform.clock = 500.0;
    platform.step = 0.01;
    WaitTime(500, true);
    EXPECT_GE(platform.clock, 500.5 - 1e-3);
    EXPECT_LT(platform.clock, 500.52);
}

TEST(ClockWait, WaitAcrossMidnightStillEndsAfterItsDuration)
{
    test::RecordingPlatform platform;
    platform.realSleep = false;
    platform.clock = 86399.9;
    platform.step = 0.01;
    int turns = 0;
    platform.onIdle = [&] { ++turns; };
    WaitTime(300, true);
    // About 0.3 s of turns, ending just after midnight; not a day of them.
    EXPECT_GE(turns, 29);
    EXPECT_LE(turns, 32);
    EXPECT_LT(platform.clock, 1.0);
}

TEST(ClockWait, ClockSetBackCountsAsNoTime)
{
    ClockWait wait(5000.0, 1000);
    EXPECT_FALSE(wait.over(5000.5));
    EXPECT_FALSE(wait.over(4000.0)); // set back an hour-ish: half a second waited so far
    EXPECT_FALSE(wait.over(4000.4));
    EXPECT_TRUE(wait.over(4000.5));
}
