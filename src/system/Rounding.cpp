/*
 * Rounds to the nearest whole number, halves going to the even neighbour, and narrows to
 * fixed-width integers, throwing Failure::overflow when the value does not fit.
 */
#include "system/Rounding.h"

#include "system/Failure.h"

#include <cmath>
#include <limits>

namespace md {

double roundHalfEven(double value)
{
    if (!std::isfinite(value))
        return value;
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff > 0.5)
        return floor + 1.0;
    if (diff < 0.5)
        return floor;
    // A tie goes to whichever neighbour is even: 2.5 gives 2, 3.5 gives 4, and -2.5 (floor -3,
    // odd) gives -2.
    return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

int16_t toInt16(double value)
{
    const double r = roundHalfEven(value);
    // Written as a negated range test so that NaN, which fails every comparison, is rejected too.
    if (!(r >= -32768.0 && r <= 32767.0))
        throw Failure::overflow();
    return static_cast<int16_t>(r);
}

int32_t toInt32(double value)
{
    const double r = roundHalfEven(value);
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        throw Failure::overflow();
    return static_cast<int32_t>(r);
}

int16_t checkedInt16(int64_t value)
{
    if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
        throw Failure::overflow();
    return static_cast<int16_t>(value);
}

} // namespace md
