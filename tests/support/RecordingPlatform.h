#pragma once
// The platform double: message boxes, beeps, dialogs and browser starts are
// recorded and answered at once; the clock is fake and moves forward by
// `step` seconds at each idle() turn, so waits cost no wall time. Both
// readings move together: `clock` (time of day, wraps at midnight, and a test
// may set it) and `elapsed` (never wraps; the network time limits run on it).
//
// A test's double spans what the test does to the process: when it goes, it
// closes the windows (still answering their close itself), and puts back the
// run state, the settings, the limits and the platform that were in force
// when it was made (see ProcessState).
#include "support/ProcessState.h"
#include "system/Platform.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace md::test {

struct MessageBoxCall {
    QString text;
    Platform::Icon icon;
    QString title;
};

class RecordingPlatform : public Platform {
public:
    RecordingPlatform();
    ~RecordingPlatform() override;

    std::vector<MessageBoxCall> messages;
    int beeps = 0;
    QStringList openedUrls;
    QStringList folderDialogTitles;
    QString folderAnswer;          // what the folder dialog returns
    int endProgramCalls = 0;
    double clock = 36000.0;        // seconds since midnight
    double elapsed = 0.0;          // seconds of this run, for monotonic()
    double step = 0.01;            // fake seconds per idle() turn
    double randomValue = 0.5;
    int randomizeCalls = 0;
    QString now = QStringLiteral("2026-12-14 오전 10:00:00");
    // Called once per message box, before it returns (e.g. to act as the user).
    std::function<void(const MessageBoxCall &)> onMessage;
    // Called at each beep and each folder dialog, after it was counted; a
    // test throws from them to make the desktop fail there.
    std::function<void()> onBeep;
    std::function<void()> onFolderDialog;
    // Called at each idle() turn (after events were processed).
    std::function<void()> onIdle;
    // Also sleep a little at each idle() turn so real sockets make progress.
    bool realSleep = true;

    void msgBox(const QString &text, Icon icon, const QString &title) override;
    void beep() override;
    QString browseForFolder(QWidget *owner, const QString &title) override;
    void openUrl(const QString &url) override { openedUrls << url; }
    double timer() override { return clock; }
    double monotonic() override { return elapsed; }
    void randomize() override { ++randomizeCalls; }
    double rnd() override { return randomValue; }
    QString nowText() override { return now; }
    void doEvents() override;
    void idle() override;
    void endProgram() override { ++endProgramCalls; }

    // Moves both readings of the fake clock forward, as idle() turns would.
    void advance(double seconds);

    // Pumps events until pred() holds or `seconds` of real time have passed.
    static bool waitFor(const std::function<bool()> &pred, int milliseconds = 10000);

private:
    ProcessState m_before;
};

} // namespace md::test
