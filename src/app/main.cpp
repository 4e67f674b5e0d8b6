// Melodrift 2 (and Melodrift2_vista, the same program with a manifest asking
// Windows for administrator rights): the run opens the update notice, which
// leads through the disclaimer to the main window, and ends when no window
// is left.
#include "app/StartUp.h"

#include <QApplication>

#include <clocale>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Melodrift2"));
    // The player library reads numbers with the C locale.
    std::setlocale(LC_NUMERIC, "C");
    md::LastWindowWatcher watcher([] { QCoreApplication::quit(); });
    md::startUp();
    return app.exec();
}
