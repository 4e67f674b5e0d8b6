#pragma once
// A run-time failure as the windows see it: a number, a source and a
// description in the wording the user will find in an error report.
#include <QString>
#include <stdexcept>

namespace md {

class Failure : public std::runtime_error {
public:
    Failure(int number, QString description, QString source = QStringLiteral("Melodrift2"))
        : std::runtime_error(description.toStdString()), m_number(number), m_description(std::move(description)),
          m_source(std::move(source))
    {}

    int number() const { return m_number; }
    const QString &description() const { return m_description; }
    const QString &source() const { return m_source; }

    // The failures the program's own arithmetic and text handling can meet.
    static Failure invalidArgument() { return Failure(5, QStringLiteral("Invalid procedure call or argument")); }
    static Failure overflow() { return Failure(6, QStringLiteral("Overflow")); }
    static Failure subscript() { return Failure(9, QStringLiteral("Subscript out of range")); }
    static Failure typeMismatch() { return Failure(13, QStringLiteral("Type mismatch")); }
    static Failure noObject() { return Failure(91, QStringLiteral("Object variable or With block variable not set")); }
    static Failure pathNotFound() { return Failure(76, QStringLiteral("Path not found")); }
    static Failure diskFull() { return Failure(61, QStringLiteral("Disk full")); }
    static Failure permissionDenied() { return Failure(70, QStringLiteral("Permission denied")); }
    static Failure fileAccess() { return Failure(75, QStringLiteral("Path/File access error")); }
    // Transfer control failures (own numbers, clear words).
    static Failure stillExecuting() { return Failure(35764, QStringLiteral("Still executing last request")); }
    static Failure timedOut() { return Failure(35761, QStringLiteral("Request timed out")); }
    static Failure network(const QString &what) { return Failure(35750, what); }
    static Failure badScheme()
    {
        return Failure(35751, QStringLiteral("Unsupported address scheme (only http and https)"));
    }

private:
    int m_number;
    QString m_description;
    QString m_source;
};

} // namespace md
