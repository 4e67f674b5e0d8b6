/*
 * Fills the window links with lambdas that fetch each window's single instance and show it;
 * startUp() wires them and then shows the update notice. LastWindowWatcher watches every event of
 * the application. When a top-level widget is hidden, it queues one zero-delay check that scans
 * all top-level widgets and runs its callback once, after none is visible.
 */
#include "app/StartUp.h"

#include "common/WindowLinks.h"
#include "download/frmDownload.h"
#include "report/FrmError.h"
#include "report/FrmUpdate.h"
#include "search/frmMain.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace md {

void wireWindows()
{
    WindowLinks &links = WindowLinks::get();
    links.showErrorReport = [] { FrmError::instance().Show(); };
    links.showMainWindow = [] { frmMain::instance().Show(); };
    links.openDownload = [](const QString &musicAddress) {
        frmDownload &download = frmDownload::instance();
        download.Show();
        QString address = musicAddress;
        download.ReadyDown(address);
    };
}

void startUp()
{
    wireWindows();
    FrmUpdate::instance().Show();
}

LastWindowWatcher::LastWindowWatcher(std::function<void()> whenNoneLeft, QObject *parent)
    : QObject(parent), m_whenNoneLeft(std::move(whenNoneLeft))
{
    qApp->installEventFilter(this);
}

LastWindowWatcher::~LastWindowWatcher()
{
    // qApp may already be gone when the watcher outlives the application object.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool LastWindowWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide && !m_checkQueued && !m_done) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w->isWindow()) {
            // Checked once the handler that hid it is done: the window that
            // takes its place is shown in the same handler.
            m_checkQueued = true;
            QTimer::singleShot(0, this, &LastWindowWatcher::check);
        }
    }
    // The base result is passed on, so no event is ever swallowed here.
    return QObject::eventFilter(watched, event);
}

void LastWindowWatcher::check()
{
    // Cleared first, so a later hide can queue a new check.
    m_checkQueued = false;
    if (m_done)
        return;
    // Any visible top-level widget ends the check without running the callback.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible())
            return;
    }
    m_done = true;
    if (m_whenNoneLeft)
        m_whenNoneLeft();
}

} // namespace md
