/*
 * Keeps the single set of window links and calls through it. Each call checks its link first and
 * throws a Failure when the link is empty.
 */
#include "common/WindowLinks.h"

#include "system/Failure.h"

namespace md {

WindowLinks &WindowLinks::get()
{
    static WindowLinks links;
    return links;
}

namespace {

[[noreturn]] void notWired(const char *what)
{
    // The Failure carries the no-object number with a description that names the missing window.
    throw Failure(Failure::noObject().number(), QStringLiteral("No window is wired for %1").arg(QLatin1String(what)));
}

} // namespace

void showErrorReport()
{
    const WindowLinks &links = WindowLinks::get();
    if (!links.showErrorReport)
        notWired("the error report");
    links.showErrorReport();
}

void showMainWindow()
{
    const WindowLinks &links = WindowLinks::get();
    if (!links.showMainWindow)
        notWired("the main window");
    links.showMainWindow();
}

void openDownload(const QString &musicAddress)
{
    const WindowLinks &links = WindowLinks::get();
    if (!links.openDownload)
        notWired("the download window");
    links.openDownload(musicAddress);
}

} // namespace md
