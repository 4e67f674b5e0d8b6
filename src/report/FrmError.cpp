#include "report/FrmError.h"

#include "report/ErrorReportContext.h"

#include <QLabel>
#include <QVBoxLayout>

namespace md {

FrmError &FrmError::instance()
{
    static FrmError *form = new FrmError;
    return *form;
}

void FrmError::createControls(FormWindow *window)
{
    window->setWindowTitle(QStringLiteral("에러 보고하기"));
    setFixedClient(window, 4710, 2865);
    auto *label = new QLabel(window);
    const ErrorReportContext &ctx = ErrorReportContext::get();
    label->setText(ctx.errorLocation + QLatin1Char('\n') + ctx.errorDescription);
    label->setGeometry(8, 8, 300, 100);
}

} // namespace md
