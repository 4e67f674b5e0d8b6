#include "support/RecordingPlatform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace md::test {

RecordingPlatform::RecordingPlatform() : m_before(ProcessState::capture())
{
    Platform::install(this);
}

RecordingPlatform::~RecordingPlatform()
{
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
    if (realSleep)
        QThread::usleep(200);
    clock += step;
    if (clock >= 86400.0)
        clock -= 86400.0;
    if (onIdle)
        onIdle();
}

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
