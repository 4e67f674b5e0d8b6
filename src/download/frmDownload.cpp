#include "download/frmDownload.h"

namespace md {

frmDownload &frmDownload::instance()
{
    static frmDownload *form = new frmDownload;
    return *form;
}

void frmDownload::ReadyDown(QString &) {}

void frmDownload::createControls(FormWindow *window)
{
    window->setWindowTitle(QStringLiteral("다운로드"));
    setFixedClient(window, 7215, 4320);
}

} // namespace md
