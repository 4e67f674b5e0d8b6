#pragma once
// How long the UI thread stood still at most: the longest time between two
// ticks of a short timer while this lives (and up to when it is asked).
// Tests hold it against a generous bound; benchmarks print it.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace md::test {

class TickGaps {
public:
    explicit TickGaps(int intervalMs = 10)
    {
        m_clock.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_timer.start(intervalMs);
    }
    double longestMs() const { return std::max(m_longest, m_clock.nsecsElapsed() - m_last) / 1e6; }
    double elapsedMs() const { return m_clock.nsecsElapsed() / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

} // namespace md::test
