#include "network/RetiredNetwork.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QThread>

namespace md {

namespace {

QThread *g_reaper = nullptr;

// At the end of the run the reaper is given a moment to finish; a manager
// still tied up then is left to the end of the process.
void stopReaper()
{
    if (!g_reaper)
        return;
    g_reaper->quit();
    if (g_reaper->wait(1000))
        delete g_reaper;
    g_reaper = nullptr;
}

QThread *reaper()
{
    if (!g_reaper) {
        g_reaper = new QThread;
        g_reaper->setObjectName(QStringLiteral("retired network"));
        g_reaper->start();
        qAddPostRoutine(stopReaper);
    }
    return g_reaper;
}

} // namespace

QNetworkAccessManager *replaceNetworkManager(QNetworkAccessManager *manager, QObject *owner)
{
    if (manager) {
        manager->disconnect();
        manager->setParent(nullptr);
        manager->moveToThread(reaper());
        manager->deleteLater();
    }
    return new QNetworkAccessManager(owner);
}

} // namespace md
