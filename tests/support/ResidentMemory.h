#pragma once
// This process's resident memory, as the kernel counts it: for tests and
// benchmarks that bound what a page costs while it is refused.
#include <QByteArray>
#include <QFile>

#include <cstring>

namespace md::test {

// A figure of /proc/self/status in KB ("VmRSS:" now, "VmHWM:" the peak), or -1.
inline long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Makes the peak resident figure (VmHWM) start again from the present one.
inline bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace md::test
