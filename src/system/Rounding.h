#pragma once
// Whole numbers the way the program converts them everywhere: to the nearest
// whole number, a half to the even neighbour, with range checks that raise
// the overflow failure.
#include <cstdint>

namespace md {

double roundHalfEven(double value);
int16_t toInt16(double value);       // raises Failure::overflow() outside -32768..32767
int32_t toInt32(double value);       // raises Failure::overflow() outside 32-bit range
int16_t checkedInt16(int64_t value); // raises Failure::overflow() when it does not fit

} // namespace md
