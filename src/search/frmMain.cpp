#include "search/frmMain.h"

namespace md {

frmMain &frmMain::instance()
{
    static frmMain *form = new frmMain;
    return *form;
}

void frmMain::createControls(FormWindow *window)
{
    window->setWindowTitle(QStringLiteral("Melodrift 2"));
    setFixedClient(window, 10515, 5715);
}

} // namespace md
