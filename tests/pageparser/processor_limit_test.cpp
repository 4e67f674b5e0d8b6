// A kept worker's processor limit for its next page: whatever the worker has
// used before, in user or system time, the page gets at least the seconds it
// was given and less than one more.
#include "pageparser/ProcessorLimit.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

timeval fromMicroseconds(std::int64_t us)
{
    timeval t{};
    t.tv_sec = static_cast<time_t>(us / 1000000);
    t.tv_usec = static_cast<suseconds_t>(us % 1000000);
    return t;
}

} // namespace

TEST(ProcessorLimitTest, APageGetsItsSecondsAndLessThanOneMore)
{
    const struct {
        const char *name;
        std::int64_t userUs, systemUs;
        std::uint32_t seconds;
    } cases[] = {
        {"fresh worker", 1000, 3000, 5},
        {"fractions that add up past a second", 600000, 600000, 1},
        {"fractions just short of a second each", 999999, 999999, 5},
        {"whole seconds", 3000000, 0, 5},
        {"system time only", 0, 2500000, 1},
        {"long-lived worker", 120250000, 30500000, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rusage used{};
        used.ru_utime = fromMicroseconds(c.userUs);
        used.ru_stime = fromMicroseconds(c.systemUs);
        const auto limitUs = static_cast<std::int64_t>(md::parser::processorLimit(used, c.seconds)) * 1000000;
        const std::int64_t pageUs = limitUs - c.userUs - c.systemUs;
        EXPECT_GE(pageUs, static_cast<std::int64_t>(c.seconds) * 1000000);
        EXPECT_LT(pageUs, static_cast<std::int64_t>(c.seconds + 1) * 1000000);
    }
}
