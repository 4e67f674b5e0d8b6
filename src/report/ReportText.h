#pragma once
// What one press of "등록" writes into the blog's comment form: the report
// number, the four field values and the five-line report text. Pure text
// work, so it is checked without a window or a page.
#include <QString>

namespace md {

struct ErrorReportContext;

namespace report {

// The fixed parts of the comment form that come from the settings.
struct FormSettings {
    QString passwordWord;
    QString homepagePrefix;
    QString homepageSuffix;
    static FormSettings fromSettings();
};

// The values of the comment form's fields, by element id.
struct CommentFields {
    QString name;
    QString password;
    QString homepage;
    QString comment;
};

// The maker's blog page about the program: the update notice shows it and
// error reports are posted through its comment form.
QString makerBlogPage();

// A fraction (0 <= x < 1) times 999, cut to its whole part: 0..998.
int reportNumber(double fraction);

// A multi-line note as the comment carries it: every line break as CR LF.
QString noteWithCrlf(const QString &note);

// The five report lines joined by CR LF, none after the last.
QString reportText(const QString &now, const QString &version, const ErrorReportContext &context,
                   const QString &note);

CommentFields commentFields(const QString &reporter, const QString &note, int number, const QString &now,
                            const QString &version, const ErrorReportContext &context,
                            const FormSettings &settings);

// The submit input is the one whose class text is exactly "submit".
bool isSubmitClass(const QString &className);

// Whether the blog took the posted comment: an answer with a 2xx or 3xx
// status that arrived in time. A fault in reading the answer page after such
// a status does not undo the comment; a post that got no answer has status 0.
bool postAccepted(int status, bool timedOut);

} // namespace report
} // namespace md
