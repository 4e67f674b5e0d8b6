#pragma once
// The handlers of the download window that trap nothing (the player spots,
// the folder and close buttons, the copy spot): a failure there ends the
// handler, goes to the application event log, and leaves the window as it
// is and usable.
#include "common/HandlerTrap.h"
#include "system/EventLog.h"

#include <exception>

namespace md {

template <typename Body>
void untrapped(const char *handler, Body &&body)
{
    try {
        body();
    } catch (const WindowGone &) {
    } catch (const std::exception &e) {
        EventLog::error(QString::fromLatin1(handler) + QStringLiteral(": ") + describe(e));
    } catch (...) {
        EventLog::error(QString::fromLatin1(handler) + QStringLiteral(": unknown failure"));
    }
}

} // namespace md
