#pragma once
// The application event log: syslog at error level under the ident
// "Melodrift2". Tests install a sink to read the entries back.
#include <QString>
#include <functional>

namespace md {

class EventLog {
public:
    static void error(const QString &text);
    // Replaces syslog with the given sink; an empty function restores syslog.
    static void setSink(std::function<void(const QString &)> sink);
};

} // namespace md
