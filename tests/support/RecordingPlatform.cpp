/*
 * Implements the platform double: each call that would reach a user is logged into a public member
 * and then handed to the test's hook, if one is set, while idle() pumps Qt events and moves the
 * fake clock by `step`. The constructor pictures the process before installing itself, and the
 * destructor clears the hooks before putting that picture back.
 */
#include "support/RecordingPlatform.h"

#include "app/StartUp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cmath>

namespace md::test {

// m_before is captured before install(), so restore() later puts back the platform that was in
// force before this double.
RecordingPlatform::RecordingPlatform() : m_before(ProcessState::capture())
{
    // Windows under test open each other as in the program. Wired here, not
    // in the tests' main, so tests without windows do not link them.
    wireWindows();
    Platform::install(this);
}

RecordingPlatform::~RecordingPlatform()
{
    // Cleared first, so closing windows during the restore cannot call a test's hooks, whose
    // captures may already be gone.
    onMessage = nullptr;
    onIdle = nullptr;
    onBeep = nullptr;
    onFolderDialog = nullptr;
    m_before.restore();
}

void RecordingPlatform::msgBox(const QString &text, Icon icon, const QString &title)
{
    messages.push_back({text, icon, title});
    if (onMessage)
        onMessage(messages.back());
}

void RecordingPlatform::beep()
{
    ++beeps;
    if (onBeep)
        onBeep();
}

QString RecordingPlatform::browseForFolder(QWidget *, const QString &title)
{
    folderDialogTitles << title;
    if (onFolderDialog)
        onFolderDialog();
    return folderAnswer;
}

void RecordingPlatform::doEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void RecordingPlatform::idle()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Without this sleep, idle() turns spin with no wall time passing, and real sockets might not
    // make progress.
    if (realSleep)
        QThread::usleep(200);
    advance(step);
    if (onIdle)
        onIdle();
}

void RecordingPlatform::advance(double seconds)
{
    elapsed += seconds;
    // Only the time of day wraps: 86399.995 plus 0.01 gives a clock of 0.005, while elapsed keeps
    // growing.
    clock = std::fmod(clock + seconds, 86400.0);
}

// Runs on real time, not the fake clock, so it gives up after `milliseconds` even if no idle()
// turn happens.
bool RecordingPlatform::waitFor(const std::function<bool()> &pred, int milliseconds)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

} // namespace md::test
