/*
 * Builds one error report as text: a report number from a fraction, the note with uniform line
 * breaks, the five-line report body and the four comment-form values. commentFields puts the same
 * number into the name, password and homepage fields; postAccepted then judges the blog's answer
 * to the post.
 */
#include "report/ReportText.h"

#include "common/ErrorReportContext.h"
#include "system/Settings.h"

#include <cmath>

namespace md::report {

QString makerBlogPage()
{
    return Settings::makerBlog() + QStringLiteral("/category/Melodrift");
}

FormSettings FormSettings::fromSettings()
{
    return {Settings::reportPasswordWord(), Settings::reportHomepagePrefix(), Settings::reportHomepageSuffix()};
}

int reportNumber(double fraction)
{
    // Example: 0.5 gives floor(499.5) = 499, and 1.0 would give 999 and is held to 998. A negative
    // or NaN fraction fails the test below and gives 0.
    const double n = std::floor(fraction * 999.0);
    if (!(n >= 0.0))
        return 0;
    return n > 998.0 ? 998 : static_cast<int>(n);
}

QString noteWithCrlf(const QString &note)
{
    QString text = note;
    // CR LF becomes LF first so it is not turned into two breaks later. Then lone CR and the
    // Unicode separators become LF, and last every LF becomes CR LF: "a\r\nb\rc" ends as
    // "a\r\nb\r\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

QString reportText(const QString &now, const QString &version, const ErrorReportContext &context,
                   const QString &note)
{
    const QString crlf = QStringLiteral("\r\n");
    return QStringLiteral("BugReport [") + now + QStringLiteral("] ") + version + crlf
        + QStringLiteral("Error Location : ") + context.errorLocation + crlf
        + QStringLiteral("Error Description : ") + context.errorDescription + crlf
        + QLatin1Char('[') + context.lastKeyword + QLatin1Char('.') + QString::number(context.pageNumber)
        + QLatin1Char('.') + QString::number(context.selectedIndex) + QLatin1Char(']') + crlf
        + QStringLiteral("Note : ") + note;
}

CommentFields commentFields(const QString &reporter, const QString &note, int number, const QString &now,
                            const QString &version, const ErrorReportContext &context,
                            const FormSettings &settings)
{
    const QString n = QString::number(number);
    CommentFields f;
    // With number 42 and reporter "x", the name is "x[42]" and the password is the settings word
    // followed by "42".
    f.name = reporter + QLatin1Char('[') + n + QLatin1Char(']');
    f.password = settings.passwordWord + n;
    f.homepage = settings.homepagePrefix + n + settings.homepageSuffix;
    f.comment = reportText(now, version, context, note);
    return f;
}

bool isSubmitClass(const QString &className)
{
    return className == QLatin1String("submit");
}

bool postAccepted(int status, bool timedOut)
{
    // A post with no answer has status 0 and is never accepted, and neither is one that timed out,
    // whatever its status.
    return !timedOut && status >= 200 && status < 400;
}

} // namespace md::report
