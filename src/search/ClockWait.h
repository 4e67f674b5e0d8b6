#pragma once
// The timed wait on the seconds-since-midnight clock. The clock is read as
// single precision; the end is start + milliseconds / 1000, rounded to
// single precision; the wait is over at the first reading the end is not
// greater than. When the clock restarts at midnight (or is set back) the
// time already waited still counts, so the wait still ends after its
// duration.

namespace md {

class ClockWait {
public:
    ClockWait(double startReading, double milliseconds);
    // True once the wait is over at this clock reading.
    bool over(double reading);

private:
    float m_end;
    float m_last;
    double m_offset = 0.0; // seconds lost by the clock going back
};

// Waits on Platform::get().timer(); with pump, each turn is one
// Platform::get().idle(). Ignores every failure of its own steps.
void WaitTime(double milliseconds, bool pump);

} // namespace md
