/*
 * Checks the rounding helpers: roundHalfEven sends exact halves to the even neighbour and
 * everything else to the nearest integer, and the integer conversions round first, then throw
 * Failure when the result leaves the type's range.
 */
#include "system/Failure.h"
#include "system/Rounding.h"

#include <gtest/gtest.h>

using namespace md;

TEST(Rounding, HalfGoesToEvenNeighbour)
{
    const struct {
        double in;
        double out;
    } cases[] = {
        {0.5, 0},   {1.5, 2},   {2.5, 2},     {-0.5, 0},    {-1.5, -2},   {2.4999, 2},  {2.5001, 3},
        {59.5, 60}, {60.5, 60}, {187.5, 188}, {312.5, 312}, {100.4, 100}, {100.6, 101},
    };
    for (const auto &c : cases)
        EXPECT_EQ(roundHalfEven(c.in), c.out) << c.in;
}

TEST(Rounding, RangeChecksRaiseOverflow)
{
    EXPECT_EQ(toInt16(32767.4), 32767);
    EXPECT_EQ(toInt16(-32768.5), -32768);
    // 32767.5 rounds to the even 32768, one past the 16-bit maximum, while -32768.5 rounds to
    // -32768, which stays in range.
    EXPECT_THROW(toInt16(32767.5), Failure);
    EXPECT_THROW(toInt16(-32768.6), Failure);
    EXPECT_EQ(toInt32(2147483647.0), 2147483647);
    EXPECT_THROW(toInt32(2147483647.5), Failure);
    EXPECT_THROW(checkedInt16(32768), Failure);
    try {
        toInt16(1e9);
        ADD_FAILURE() << "1e9 passed as a 16-bit integer";
    } catch (const Failure &f) {
        // An overflow failure carries number 6 and the description "Overflow".
        EXPECT_EQ(f.number(), 6);
        EXPECT_EQ(f.description(), QStringLiteral("Overflow"));
    }
}
