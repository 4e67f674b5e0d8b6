/*
 * Runs window handlers under a trap. trapped() runs the body inside a Form::HandlerScope and sends
 * any exception other than WindowGone to handlerTrap(). handlerTrap() records the location, runs
 * the after-code, stores the description, shows the error report and unloads the handler's window.
 */
#include "common/HandlerTrap.h"

#include "common/ErrorReportContext.h"
#include "common/WindowLinks.h"
#include "controls/Form.h"

namespace md {

QString describe(const std::exception &e)
{
    if (auto *f = dynamic_cast<const Failure *>(&e))
        return f->description();
    return QString::fromLocal8Bit(e.what());
}

void handlerTrap(Form &ownWindow, const QString &locationCode, const QString &description,
                 const std::function<void()> &afterCode)
{
    ErrorReportContext &ctx = ErrorReportContext::get();
    ctx.errorLocation = locationCode;
    // Anything the after-code throws is swallowed, so the report is still shown.
    if (afterCode) {
        try {
            afterCode();
        } catch (...) {
        }
    }
    ctx.errorDescription = description;
    showErrorReport();
    ownWindow.Unload();
}

bool trapped(Form &ownWindow, const char *locationCode, const std::function<void()> &body,
             const std::function<void()> &afterCode)
{
    Form::HandlerScope scope(ownWindow);
    try {
        body();
        return true;
    } catch (const WindowGone &) {
        // The window is already gone, so no report is made and no unload is asked for.
        return false;
    } catch (const std::exception &e) {
        handlerTrap(ownWindow, QString::fromLatin1(locationCode), describe(e), afterCode);
    } catch (...) {
        handlerTrap(ownWindow, QString::fromLatin1(locationCode), QStringLiteral("Unknown failure"), afterCode);
    }
    return false;
}

} // namespace md
