// The error-report window against a blog on 127.0.0.1: its load, and what
// one press of "등록" posts through the page's comment form.
#include "report/FrmError.h"

#include "BlogFixture.h"
#include "common/ErrorReportContext.h"
#include "network/WebBrowser.h"
#include "support/RecordingPlatform.h"
#include "system/Codec.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace md;
using namespace md::test;

namespace {

// The exact texts the window shows for success, for failure, and for a missing name or note; tests
// compare the recorded messages with them.
const QString kSuccess = QStringLiteral("등록되었습니다. 반드시 에러사항을 처리하겠습니다. 감사합니다.");
const QString kFailure = QStringLiteral("등록에 실패하였습니다. 다시시도 하십시오.");
const QString kEmpty = QStringLiteral("이름이나 추가적인 내용을 입력하여 주십시오.");

// Each test gets a recording platform and a Blog, whose constructor points the report settings at
// its server; the window itself is one shared instance.
class FrmErrorTest : public ::testing::Test {
protected:
    RecordingPlatform platform;
    Blog blog;

    // A post's answer is waited for 20 seconds of the fake clock; small
    // steps make that far longer than a busy machine needs for one on 127.0.0.1.
    void SetUp() override { platform.step = 0.001; }

    // FrmError::instance() is shared across tests; Show loads it, which fetches the blog page, and
    // returns only once the load is done.
    FrmError &open()
    {
        FrmError &f = FrmError::instance();
        f.Show();
        return f;
    }
    // Text1 holds the name and Text2 the note, as the posted name and comment fields show.
    void fill(const QString &name, const QString &note)
    {
        FrmError::instance().Text1()->setText(name);
        FrmError::instance().Text2()->setPlainText(note);
    }
    std::vector<QString> messageTexts() const
    {
        std::vector<QString> t;
        for (const auto &m : platform.messages)
            t.push_back(m.text);
        return t;
    }
};

} // namespace

TEST_F(FrmErrorTest, LoadFetchesThePageWhileHiddenAndShowsTheWindowAfterwards)
{
    blog.page(fixture(QStringLiteral("report/blog.html")).toStdString());
    std::vector<bool> shownDuringLoad;
    // The platform calls onIdle while Show is still busy; each call records whether the window is
    // visible, and every record must be false.
    platform.onIdle = [&] {
        if (FrmError::instance().window())
            shownDuringLoad.push_back(FrmError::instance().window()->isVisible());
    };
    FrmError &f = open();
    // Cleared before the checks and the later Show, so nothing is recorded outside the first load.
    platform.onIdle = nullptr;

    ASSERT_TRUE(f.isLoaded());
    EXPECT_TRUE(f.window()->isVisible());
    EXPECT_FALSE(f.W()->Busy()) << "Show returns only once the page is in";
    EXPECT_EQ(blog.pageLoads(), 1);
    // One randomize call per load; the second Show below must not add another.
    EXPECT_EQ(platform.randomizeCalls, 1);
    EXPECT_FALSE(shownDuringLoad.empty());
    for (bool shown : shownDuringLoad)
        EXPECT_FALSE(shown);
    EXPECT_EQ(f.window()->windowTitle(), QStringLiteral("에러 보고하기"));

    // A Show of the loaded window runs no step of the load.
    f.Show();
    EXPECT_EQ(blog.pageLoads(), 1);
    EXPECT_EQ(platform.randomizeCalls, 1);
}

// The posted fields, byte for byte in the page's own encoding.
class FrmErrorEncodingTest : public FrmErrorTest, public ::testing::WithParamInterface<const char *> {};

// Runs once per page encoding; the EUC-KR page is served as text/html with no charset, and each
// field is compared byte for byte as CP949 or UTF-8.
TEST_P(FrmErrorEncodingTest, PostsTheFourFieldsOfTheReport)
{
    const QByteArray page = fixture(QString::fromLatin1(GetParam()));
    const bool eucKr = QByteArray(GetParam()).contains("euckr");
    blog.page(page.toStdString(), eucKr ? "text/html" : "text/html; charset=utf-8");
    ErrorReportContext &ctx = ErrorReportContext::get();
    ctx.errorLocation = QStringLiteral("0x0000004");
    ctx.errorDescription = QStringLiteral("Subscript out of range");
    ctx.lastKeyword = QStringLiteral("아이유 좋은날");
    ctx.pageNumber = 3;
    ctx.selectedIndex = 7;
    platform.now = QStringLiteral("2026-12-14 오후 3:04:05");
    platform.randomValue = 0.5; // 499.5 -> 499

    open();
    fill(QStringLiteral("홍길동"), QStringLiteral("윈도우 XP SP3\n두 번째 줄"));
    FrmError::instance().Command1_Click();

    const auto posts = blog.postsMade();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].path, "/comment/add");
    auto fields = formFields(posts[0].body);
    const QByteArray charset = eucKr ? "CP949" : "UTF-8";
    auto bytes = [&](const QString &s) { return codec::encode(s, charset); };
    // The drawn number 499 appears in three fields: in brackets after the name, after the
    // ReportPassword setting "pw", and between the homepage prefix and suffix that Blog stores.
    EXPECT_EQ(fields["name"], bytes(QStringLiteral("홍길동[499]")));
    EXPECT_EQ(fields["password"], QByteArray("pw499"));
    EXPECT_EQ(fields["homepage"], QByteArray("http://www.melodrift2499.com/"));
    // The comment joins the clock text, a version string, the error context and the note with
    // CRLF, and the note's own line break becomes CRLF too; keyword, page and index appear as
    // keyword.page.index, here ending .3.7.
    EXPECT_EQ(fields["comment"],
              bytes(QStringLiteral("BugReport [2026-12-14 오후 3:04:05] v 2.2.0.4\r\n"
                                   "Error Location : 0x0000004\r\n"
                                   "Error Description : Subscript out of range\r\n"
                                   "[아이유 좋은날.3.7]\r\n"
                                   "Note : 윈도우 XP SP3\r\n두 번째 줄")));
    EXPECT_EQ(fields["entryId"], QByteArray("42")) << "the form's other fields go along";

    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, kSuccess);
    EXPECT_EQ(platform.messages[0].title, QStringLiteral("등록완료"));
    EXPECT_EQ(platform.messages[0].icon, Platform::Icon::Information);
    // A successful report ends the program, exactly once.
    EXPECT_EQ(platform.endProgramCalls, 1);
}

INSTANTIATE_TEST_SUITE_P(PageEncodings, FrmErrorEncodingTest,
                         ::testing::Values("report/blog.html", "report/blog-euckr.html"));

// Either box empty brings the warning and posts nothing, while a single blank in each box counts
// as filled and is posted.
TEST_F(FrmErrorTest, EmptyNameOrNoteIsRefusedButBlanksCount)
{
    blog.page(fixture(QStringLiteral("report/blog.html")).toStdString());
    open();
    struct Case {
        QString name, note;
        bool posts;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("note"), false},
        {QStringLiteral("kim"), QString(), false},
        {QString(), QString(), false},
        {QStringLiteral(" "), QStringLiteral(" "), true},
    };
    blog.status = 500; // keep the window open for every case
    size_t expectedPosts = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE((c.name + QLatin1Char('|') + c.note).toStdString());
        platform.messages.clear();
        fill(c.name, c.note);
        FrmError::instance().Command1_Click();
        // Adds 1 only for a case that posts, so the running total also shows that the refused
        // cases sent nothing.
        expectedPosts += c.posts;
        EXPECT_EQ(blog.postsMade().size(), expectedPosts);
        ASSERT_EQ(platform.messages.size(), 1u);
        if (c.posts) {
            EXPECT_EQ(platform.messages[0].text, kFailure);
        } else {
            EXPECT_EQ(platform.messages[0].text, kEmpty);
            EXPECT_EQ(platform.messages[0].title, QStringLiteral("경고"));
            EXPECT_EQ(platform.messages[0].icon, Platform::Icon::Exclamation);
        }
    }
}

// A refused post is told as a failure; the window stays, and the next press
// draws a new number and posts the whole form again.
TEST_F(FrmErrorTest, RefusedPostFailsAndTheNextPressPostsWithANewNumber)
{
    blog.page(fixture(QStringLiteral("report/blog.html")).toStdString());
    open();
    fill(QStringLiteral("kim"), QStringLiteral("note"));

    // A 500 answer is a refusal: a failure message with its own title and icon, the window kept,
    // and the program not ended.
    blog.status = 500;
    platform.randomValue = 0.1; // 99
    FrmError::instance().Command1_Click();
    ASSERT_EQ(messageTexts(), std::vector<QString>{kFailure});
    EXPECT_EQ(platform.messages[0].title, QStringLiteral("알림"));
    EXPECT_EQ(platform.messages[0].icon, Platform::Icon::Exclamation);
    EXPECT_EQ(platform.endProgramCalls, 0);
    EXPECT_TRUE(FrmError::instance().window()->isVisible());

    // A 302 answer counts as success; Blog's handler sends it back to the blog page.
    blog.status = 302;
    platform.randomValue = 0.9999; // 998
    FrmError::instance().Command1_Click();
    EXPECT_EQ(messageTexts(), (std::vector<QString>{kFailure, kSuccess}));
    EXPECT_EQ(platform.endProgramCalls, 1);

    const auto posts = blog.postsMade();
    ASSERT_GE(posts.size(), 2u);
    // The numbers follow randomValue as 999 times the value cut to a whole number: 0.1 gives 99
    // and 0.9999 gives 998; each post must carry its number in all three fields.
    const char *numbers[] = {"99", "998"};
    for (int i = 0; i < 2; ++i) {
        auto fields = formFields(posts[i].body);
        const QByteArray n(numbers[i]);
        EXPECT_EQ(fields["name"], "kim[" + n + "]");
        EXPECT_EQ(fields["password"], "pw" + n);
        EXPECT_EQ(fields["homepage"], "http://www.melodrift2" + n + ".com/");
    }
}

// The post's answer is held back 3 real seconds, while with step 0.05 the 20-second fake wait runs
// out in about 400 turns, so the window gives up first, reports failure and stays loaded.
TEST_F(FrmErrorTest, PostUnansweredInTimeIsAFailure)
{
    blog.page(fixture(QStringLiteral("report/blog.html")).toStdString());
    blog.postDelayMs = 3000;
    open();
    fill(QStringLiteral("kim"), QStringLiteral("note"));
    platform.step = 0.05; // 20 fake seconds in a few hundred turns
    FrmError::instance().Command1_Click();
    EXPECT_EQ(messageTexts(), std::vector<QString>{kFailure});
    EXPECT_EQ(platform.endProgramCalls, 0);
    EXPECT_TRUE(FrmError::instance().isLoaded());
}

// Only the first input whose class text is exactly "submit" is clicked;
// its type plays no part, and other inputs are never clicked.
TEST(FrmErrorPages, ClicksTheFirstInputOfClassSubmit)
{
    struct Case {
        const char *name;
        std::string body;
        const char *postedTo; // nullptr: nothing posted, failure message
    };
    const Case cases[] = {
        {"two of class submit",
         commentForm("/first", "<input type=\"submit\" class=\"submit\" value=\"a\">")
             + "<form method=\"post\" action=\"/second\"><input type=\"submit\" class=\"submit\"></form>",
         "/first"},
        {"type submit without the class",
         "<form method=\"post\" action=\"/wrong\"><input type=\"submit\" value=\"x\"></form>"
             + commentForm("/comment", "<input type=\"submit\" class=\"submit\">"),
         "/comment"},
        {"class among others",
         "<form method=\"post\" action=\"/wrong\"><input type=\"submit\" class=\"submit other\"></form>"
             + commentForm("/comment", "<input type=\"submit\" class=\"submit\">"),
         "/comment"},
        {"upper case class", commentForm("/comment", "<input type=\"submit\" class=\"Submit\">"), nullptr},
        {"no class at all", commentForm("/comment", "<input type=\"submit\">"), nullptr},
        {"only a class among others", commentForm("/comment", "<input type=\"submit\" class=\"submit other\">"),
         nullptr},
        {"a button of class submit", commentForm("/comment", "<button type=\"submit\" class=\"submit\">go</button>"),
         nullptr},
    };
    // Each case builds its own platform and blog and unloads the shared window at the end, so the
    // next Show loads the new page afresh.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPlatform localPlatform;
        // The same fine clock step as the fixture, so a post's wait lasts long in real time.
        localPlatform.step = 0.001;
        Blog localBlog;
        localBlog.page(blogPage(c.body));
        FrmError &f = FrmError::instance();
        f.Show();
        f.Text1()->setText(QStringLiteral("kim"));
        f.Text2()->setPlainText(QStringLiteral("note"));
        f.Command1_Click();
        const auto posts = localBlog.postsMade();
        // Exactly one message in either outcome: success after one post, or failure with nothing
        // sent.
        ASSERT_EQ(localPlatform.messages.size(), 1u);
        if (c.postedTo) {
            ASSERT_EQ(posts.size(), 1u);
            EXPECT_EQ(posts[0].path, c.postedTo);
            EXPECT_EQ(localPlatform.messages[0].text, kSuccess);
        } else {
            EXPECT_TRUE(posts.empty());
            EXPECT_EQ(localPlatform.messages[0].text, kFailure);
            EXPECT_TRUE(f.isLoaded());
        }
        f.Unload();
    }
}

// A page without the comment form is told as a failure, without a crash,
// and the window stays.
TEST(FrmErrorPages, PageWithoutTheFormIsAFailure)
{
    // Pages where the comment form cannot be found: a form without the comment field, a 404, and a
    // host that refuses connections.
    struct Case {
        const char *name;
        std::string page; // empty: nothing served (404)
        bool serverDown;
    };
    const Case cases[] = {
        {"lacking the comment id",
         blogPage("<form method=\"post\" action=\"/comment\"><input id=\"name\"><input id=\"password\">"
                  "<input id=\"homepage\"><input type=\"submit\" class=\"submit\"></form>"),
         false},
        {"page not found", std::string(), false},
        {"no server", std::string(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPlatform localPlatform;
        localPlatform.step = 0.001;
        Blog localBlog;
        if (!c.page.empty())
            localBlog.page(c.page);
        RefusingPort refusing;
        // Overrides the host that the Blog constructor just set, so the window is pointed at a
        // port that refuses connections.
        if (c.serverDown)
            Settings::setText(QStringLiteral("Services"), QStringLiteral("MakerBlogHost"), refusing.base());
        FrmError &f = FrmError::instance();
        f.Show();
        ASSERT_TRUE(f.isLoaded());
        EXPECT_TRUE(f.window()->isVisible());
        f.Text1()->setText(QStringLiteral("kim"));
        f.Text2()->setPlainText(QStringLiteral("note"));
        f.Command1_Click();
        // No post reaches the blog in any of the cases.
        EXPECT_TRUE(localBlog.postsMade().empty());
        ASSERT_EQ(localPlatform.messages.size(), 1u);
        EXPECT_EQ(localPlatform.messages[0].text, kFailure);
        EXPECT_EQ(localPlatform.endProgramCalls, 0);
        EXPECT_TRUE(f.isLoaded());
        f.Unload();
    }
}

// The name box keeps 4 characters and the note box 150, with a line break counting as two.
TEST_F(FrmErrorTest, BoxesKeepTheirLengthLimits)
{
    blog.page(fixture(QStringLiteral("report/blog.html")).toStdString());
    FrmError &f = open();
    f.Text1()->setFocus();
    // insert() on the focused box works like typing, so the limit cuts six letters down to four.
    f.Text1()->insert(QStringLiteral("가나다라마바"));
    EXPECT_EQ(f.Text1()->text(), QStringLiteral("가나다라"));

    // 149 letters plus 2 for the break make 151, over 150, so the break and everything after it
    // are dropped.
    f.Text2()->setPlainText(QString(149, QLatin1Char('a')) + QStringLiteral("\nbcd"));
    EXPECT_EQ(f.Text2()->toPlainText(), QString(149, QLatin1Char('a')))
        << "a line break counts as the two characters it becomes in the comment";
    // Each of these syllables counts as one character, so 150 of the 200 remain.
    f.Text2()->setPlainText(QString(200, QChar(0xAC00)));
    EXPECT_EQ(f.Text2()->toPlainText(), QString(150, QChar(0xAC00)));
}

TEST_F(FrmErrorTest, AFullNoteRefusesWhatNoLongerFitsAndKeepsTextAndCursor)
{
    blog.page(fixture(QStringLiteral("report/blog.html")).toStdString());
    QPlainTextEdit *box = open().Text2();
    box->setFocus();
    auto placeCursor = [box](int at) {
        QTextCursor c = box->textCursor();
        c.setPosition(at);
        box->setTextCursor(c);
    };
    // 150 characters, already at the limit.
    const QString full = QString(75, QLatin1Char('a')) + QString(75, QLatin1Char('b'));
    const QString lineShort = QString(149, QLatin1Char('c'));
    const QString fourShort = QString(146, QLatin1Char('d'));
    const struct {
        const char *name;
        QString before;
        std::function<void()> act;
        QString after;
        int cursor;
    } cases[] = {
        {"a key in the middle of a full box", full, [box] { QTest::keyClick(box, Qt::Key_X); }, full, 75},
        {"a line break where one place is left", lineShort, [box] { QTest::keyClick(box, Qt::Key_Return); },
         lineShort, 75},
        {"a paste keeps what fits, where it went", fourShort,
         [box] { box->insertPlainText(QStringLiteral("wxyz12")); },
         fourShort.left(75) + QStringLiteral("wxyz") + fourShort.mid(75), 79},
    };
    // With the cursor at 75 in each case: a key into a full box does nothing; Return needs two
    // places with one left, so it is refused; six pasted characters with four places left keep
    // "wxyz", inserted at 75, and the cursor moves to 79.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        box->setPlainText(c.before);
        placeCursor(75);
        c.act();
        EXPECT_EQ(box->toPlainText(), c.after);
        EXPECT_EQ(box->textCursor().position(), c.cursor);
    }
}

// Closing the window unloads it without posting, and the error context is left as it was.
TEST_F(FrmErrorTest, ClosingWithoutSubmittingPostsNothing)
{
    blog.page(fixture(QStringLiteral("report/blog.html")).toStdString());
    ErrorReportContext::get().errorLocation = QStringLiteral("0x0000002");
    FrmError &f = open();
    fill(QStringLiteral("kim"), QStringLiteral("note"));
    f.window()->close();
    EXPECT_FALSE(f.isLoaded());
    // Gives a late post time to arrive before checking that none did.
    RecordingPlatform::waitFor([] { return false; }, 100);
    EXPECT_TRUE(blog.postsMade().empty());
    EXPECT_EQ(ErrorReportContext::get().errorLocation, QStringLiteral("0x0000002"));
}
