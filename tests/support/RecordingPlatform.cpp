#include "support/RecordingPlatform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cmath>

namespace md::test {

RecordingPlatform::RecordingPlatform()
{
    Platform::install(this);
}

RecordingPlatform::~RecordingPlatform()
{
    Platform::install(nullptr);
}

void RecordingPlatform::msgBox(const QString &text, Icon icon, const QString &title)
{
    messages.push_back({text, icon, title});
    if (onMessage)
        onMessage(messages.back());
}

QString RecordingPlatform::browseForFolder(QWidget *, const QString &title)
{
    folderDialogTitles << title;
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
    advance(step);
    if (onIdle)
        onIdle();
}

void RecordingPlatform::advance(double seconds)
{
    elapsed += seconds;
    clock = std::fmod(clock + seconds, 86400.0);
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
