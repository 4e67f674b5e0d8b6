// The timed wait on the seconds-since-midnight clock.
#include "search/ClockWait.h"
#include "support/RecordingPlatform.h"

#include <gtest/gtest.h>

using namespace md;

TEST(ClockWait, EndsAtFirstReadingNotBelowSingleEnd)
{
    // Started at t, a 300 ms wait ends at the first reading r with
    // single(t + 0.3) <= r.
    const double t = 1000.1;
    const float end = static_cast<float>(double(static_cast<float>(t)) + 0.3);
    ClockWait wait(t, 300);
    EXPECT_FALSE(wait.over(t));
    EXPECT_FALSE(wait.over(std::nextafter(double(end), 0.0) - 0.001));
    EXPECT_TRUE(wait.over(end));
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
