/*
 * Sends error text to the installed sink when one is set, else to syslog at error level, opening
 * the log on the first syslog write.
 */
#include "system/EventLog.h"

#include <syslog.h>

namespace md {

namespace {
std::function<void(const QString &)> &sink()
{
    static std::function<void(const QString &)> s;
    return s;
}
} // namespace

void EventLog::error(const QString &text)
{
    if (sink()) {
        sink()(text);
        return;
    }
    static bool opened = false;
    if (!opened) {
        openlog("Melodrift2", LOG_PID, LOG_USER);
        opened = true;
    }
    // "%s" keeps any percent sign in the text from being read as a format.
    syslog(LOG_ERR, "%s", text.toUtf8().constData());
}

void EventLog::setSink(std::function<void(const QString &)> s)
{
    sink() = std::move(s);
}

} // namespace md
