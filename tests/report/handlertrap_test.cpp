// A failing handler of a window ends in the trap: the report window is
// loaded (its page fetched) before the failing window closes, a second
// failure reuses the open report window, and the report names the latest
// failure and the search context as the windows left it.
#include "common/HandlerTrap.h"

#include "BlogFixture.h"
#include "common/ErrorReportContext.h"
#include "controls/Form.h"
#include "network/WebBrowser.h"
#include "report/FrmError.h"
#include "support/RecordingPlatform.h"
#include "system/Failure.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

using namespace md;
using namespace md::test;

namespace {

// A window with one trapped handler that fails the way it is told.
class Probe : public Form {
public:
    void fail(const char *code, const Failure &failure)
    {
        trapped(*this, code, [&] { throw failure; });
    }

protected:
    void createControls(FormWindow *window) override { window->resize(100, 100); }
};

QStringList commentLines(const std::vector<Blog::Post> &posts)
{
    if (posts.empty())
        return {};
    const QByteArray comment = formFields(posts.back().body)["comment"];
    return QString::fromUtf8(comment).split(QStringLiteral("\r\n"));
}

void submit()
{
    FrmError &f = FrmError::instance();
    f.Text1()->setText(QStringLiteral("kim"));
    f.Text2()->setPlainText(QStringLiteral("note"));
    f.Command1_Click();
}

} // namespace

TEST(HandlerTrap, ReportWindowIsLoadedBeforeTheFailingWindowCloses)
{
    RecordingPlatform platform;
    platform.step = 0.001; // far longer than a post on 127.0.0.1 needs
    Blog blog;
    blog.page(fixture(QStringLiteral("report/blog.html")).toStdString());
    Probe probe;
    probe.Show();

    bool reportReadyAtClose = false;
    QObject watching;
    QObject::connect(&probe, &Form::unloaded, &watching, [&] {
        FrmError &f = FrmError::instance();
        reportReadyAtClose = f.isLoaded() && f.window()->isVisible() && !f.W()->Busy() && blog.pageLoads() == 1;
    });
    probe.fail("0x0000005", Failure::overflow());

    EXPECT_TRUE(reportReadyAtClose);
    EXPECT_FALSE(probe.isLoaded());
    EXPECT_EQ(ErrorReportContext::get().errorLocation, QStringLiteral("0x0000005"));
    EXPECT_EQ(ErrorReportContext::get().errorDescription, QStringLiteral("Overflow"));
}

// Before any search the fourth line carries an empty keyword, page 0 and
// index 0; a second failure while the report is open loads nothing anew and
// the report names the latest failure.
TEST(HandlerTrap, SecondFailureReusesTheOpenReportAndIsTheOneReported)
{
    RecordingPlatform platform;
    platform.step = 0.001; // far longer than a post on 127.0.0.1 needs
    Blog blog;
    blog.page(fixture(QStringLiteral("report/blog.html")).toStdString());
    Probe first, second;
    first.Show();
    second.Show();

    first.fail("0x0000005", Failure::overflow());
    blog.status = 500;
    submit();
    QStringList lines = commentLines(blog.postsMade());
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[1], QStringLiteral("Error Location : 0x0000005"));
    EXPECT_EQ(lines[3], QStringLiteral("[.0.0]"));

    second.fail("2x000000A", Failure::pathNotFound());
    EXPECT_EQ(blog.pageLoads(), 1);
    EXPECT_EQ(platform.randomizeCalls, 1);
    EXPECT_FALSE(second.isLoaded());

    blog.status = 200;
    submit();
    lines = commentLines(blog.postsMade());
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[1], QStringLiteral("Error Location : 2x000000A"));
    EXPECT_EQ(lines[2], QStringLiteral("Error Description : Path not found"));
    EXPECT_EQ(platform.endProgramCalls, 1);
}

TEST(HandlerTrap, FailureAfterTheReportWasClosedLoadsItAnew)
{
    RecordingPlatform platform;
    platform.step = 0.001; // far longer than a post on 127.0.0.1 needs
    Blog blog;
    blog.page(fixture(QStringLiteral("report/blog.html")).toStdString());
    Probe probe;
    probe.Show();
    probe.fail("0x0000002", Failure::overflow());
    FrmError::instance().Unload();
    RecordingPlatform::waitFor([] { return false; }, 50);

    probe.Show();
    probe.fail("0x0000003", Failure::subscript());
    EXPECT_TRUE(FrmError::instance().isLoaded());
    EXPECT_EQ(blog.pageLoads(), 2);
    EXPECT_EQ(platform.randomizeCalls, 2);
}
