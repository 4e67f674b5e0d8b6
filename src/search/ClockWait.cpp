#include "search/ClockWait.h"

#include "system/Platform.h"

#include <exception>

namespace md {

namespace {
constexpr double kDay = 86400.0;
} // namespace

ClockWait::ClockWait(double startReading, double milliseconds)
{
    const double start = static_cast<float>(startReading);
    m_end = static_cast<float>(start + milliseconds / 1000.0);
    m_last = static_cast<float>(start);
}

bool ClockWait::over(double reading)
{
    const float now = static_cast<float>(reading);
    if (now < m_last) {
        // A drop of more than half a day is the restart at midnight; a smaller
        // one is a clock set back, which counts as no time passing.
        m_offset += (m_last - now > kDay / 2) ? kDay : double(m_last) - double(now);
    }
    m_last = now;
    return !(double(m_end) > double(now) + m_offset);
}

void WaitTime(double milliseconds, bool pump)
{
    Platform &platform = Platform::get();
    double start = 0.0;
    try {
        start = platform.timer();
    } catch (const std::exception &) {
    }
    ClockWait wait(start, milliseconds);
    for (;;) {
        bool over = false;
        try {
            over = wait.over(platform.timer());
        } catch (const std::exception &) {
        }
        if (over)
            return;
        if (pump) {
            try {
                platform.idle();
            } catch (const std::exception &) {
            }
        }
    }
}

} // namespace md
