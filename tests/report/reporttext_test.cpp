// The report's texts without a window: the number, the field values, the
// five lines, the submit input's class and what counts as a taken post.
#include "report/ReportText.h"

#include "common/ErrorReportContext.h"

#include <gtest/gtest.h>

using namespace md;
using namespace md::report;

// Each case is the fraction times 999, truncated: 0.0010009 gives 0.9999 and so 0, 0.0010011 gives
// 1.0001 and so 1, 0.5 gives 499.5 and so 499, and 0.99999999 gives 998.99999 and so 998, never
// 999.
TEST(ReportText, NumberIsTheFractionTimes999CutToItsWholePart)
{
    const struct {
        double fraction;
        int number;
    } cases[] = {{0.0, 0}, {0.0010009, 0}, {0.0010011, 1}, {0.5, 499}, {0.9989, 997}, {0.99999999, 998}};
    for (const auto &c : cases)
        EXPECT_EQ(reportNumber(c.fraction), c.number) << c.fraction;
}

TEST(ReportText, FieldsCarryTheNumberAndTheFiveLines)
{
    ErrorReportContext ctx;
    ctx.errorLocation = QStringLiteral("2x000000A");
    ctx.errorDescription = QStringLiteral("Path not found");
    ctx.lastKeyword = QStringLiteral("아이유");
    ctx.pageNumber = 12;
    ctx.selectedIndex = -1;
    // The password is the first setting with the count after it, and the homepage puts the count
    // between the second and third settings.
    const FormSettings settings{QStringLiteral("word"), QStringLiteral("http://www.melodrift2"),
                                QStringLiteral(".com/")};
    const CommentFields f = commentFields(QStringLiteral("홍길동"), QStringLiteral("a\r\nb"), 7,
                                          QStringLiteral("2026-01-02 13:04:05"), QStringLiteral("v 2.2.0.4"), ctx,
                                          settings);
    // The count passed as 7 is appended to the name in brackets.
    EXPECT_EQ(f.name, QStringLiteral("홍길동[7]"));
    EXPECT_EQ(f.password, QStringLiteral("word7"));
    EXPECT_EQ(f.homepage, QStringLiteral("http://www.melodrift27.com/"));
    // The bracketed line joins keyword, page number and selected index with dots, so an index of
    // -1 shows as it is, and the note follows the fixed lines with its CRLF kept.
    EXPECT_EQ(f.comment, QStringLiteral("BugReport [2026-01-02 13:04:05] v 2.2.0.4\r\n"
                                        "Error Location : 2x000000A\r\n"
                                        "Error Description : Path not found\r\n"
                                        "[아이유.12.-1]\r\n"
                                        "Note : a\r\nb"));
}

// A lone LF becomes CRLF, an existing CRLF is not doubled, and an empty note stays empty.
TEST(ReportText, NoteLineBreaksBecomeCrLf)
{
    const struct {
        const char *in, *out;
    } cases[] = {{"", ""}, {"one", "one"}, {"a\nb", "a\r\nb"}, {"a\r\nb", "a\r\nb"}, {"a\n\nb\n", "a\r\n\r\nb\r\n"}};
    for (const auto &c : cases)
        EXPECT_EQ(noteWithCrlf(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(ReportText, OnlyTheWholeClassTextSubmitCounts)
{
    EXPECT_TRUE(isSubmitClass(QStringLiteral("submit")));
    // The match is exact and case-sensitive, with no trimming of blanks and no splitting of a
    // class list into words.
    for (const char *c : {"", "Submit", "SUBMIT", "submit other", " submit", "submit ", "btn-submit"})
        EXPECT_FALSE(isSubmitClass(QString::fromLatin1(c))) << c;
}

// Statuses 200 through 399 count as taken unless the post timed out, while 0, 199 and anything
// from 400 up do not.
TEST(ReportText, APostIsTakenOnlyOnASuccessAnswerInTime)
{
    const struct {
        int status;
        bool timedOut;
        bool taken;
    } cases[] = {
        {200, false, true},  {201, false, true},  {302, false, true},  {399, false, true},
        {400, false, false}, {404, false, false}, {500, false, false}, {0, false, false},
        {199, false, false}, {200, true, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(postAccepted(c.status, c.timedOut), c.taken) << c.status << " " << c.timedOut;
}
