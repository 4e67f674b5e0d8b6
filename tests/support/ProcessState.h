#pragma once
// What a test may change in the process and must put back before it ends:
// loaded windows, the error report's context and the result rows, the
// settings file, resource limits, the file-size signal, the umask and the
// installed platform. The tests' main takes a picture before every test and
// compares after it, so that a test binary passes when run whole and in any
// order, and a test that leaves something behind fails by name instead of a
// later one.
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <sys/resource.h>
#include <sys/types.h>

namespace md {
class Platform;
}

namespace md::test {

// Closes every window of the program but those named in `keep`, and lets Qt
// delete what they released.
void unloadAllWindows(const QStringList &keep = {});
// Empties the error report's context and the result rows' addresses, as at
// the start of a run.
void clearRunState();

class ProcessState {
public:
    static ProcessState capture();
    // One line per thing that differs from `earlier`; empty when none does.
    QStringList differencesFrom(const ProcessState &earlier) const;
    // Puts back what differs from this picture.
    void restore() const;

private:
    QStringList windows; // loaded windows and other widgets without a parent
    bool contextEmpty = true;
    QMap<QString, QVariant> settings;
    struct rlimit limits[RLIM_NLIMITS] {};
    void (*fileSizeSignal)(int) = nullptr;
    mode_t mask = 0;
    const md::Platform *platform = nullptr;
};

// For a fixture: puts the process back as it was when the fixture was made.
// Declare it after the platform double, so that windows still unload with
// the double in force.
class LeaveAsFound {
public:
    LeaveAsFound() : m_state(ProcessState::capture()) {}
    ~LeaveAsFound() { m_state.restore(); }
    LeaveAsFound(const LeaveAsFound &) = delete;
    LeaveAsFound &operator=(const LeaveAsFound &) = delete;

private:
    ProcessState m_state;
};

} // namespace md::test
