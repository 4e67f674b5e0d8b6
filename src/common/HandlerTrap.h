#pragma once
// The end of every trapped handler of the main and download windows: the
// location code and the failure's description go into ErrorReportContext,
// the error-report window is shown (loaded first when needed, which waits for
// its page), and the handler's own window is asked to close.
#include "system/Failure.h"

#include <QString>
#include <exception>
#include <functional>

namespace md {

class Form;

// Thrown by a wait that finds its window closed under it (a nested handler's
// trap closed it): the handler stops without touching the window and without
// a report of its own.
struct WindowGone {};

void handlerTrap(Form &ownWindow, const QString &locationCode, const QString &description,
                 const std::function<void()> &afterCode = {});

// Runs a handler body under the trap: any failure it raises ends in
// handlerTrap(). Returns true when the body finished without failure.
bool trapped(Form &ownWindow, const char *locationCode, const std::function<void()> &body,
             const std::function<void()> &afterCode = {});

// The description of an exception as the report shows it.
QString describe(const std::exception &e);

} // namespace md
