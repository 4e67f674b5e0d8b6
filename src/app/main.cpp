// Melodrift 2: the program opens its update notice, which leads through the
// disclaimer to the main window.
#include "search/frmMain.h"

#include <QApplication>

#include <clocale>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Melodrift2"));
    std::setlocale(LC_NUMERIC, "C");
    md::frmMain::instance().Show();
    return app.exec();
}
