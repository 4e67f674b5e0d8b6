// The disclaimer's close: the main window is shown, its load runs inside the
// close, and only then does the disclaimer go.
#include "report/frmWarning.h"

#include "BlogFixture.h"
#include "search/frmMain.h"
#include "support/RecordingPlatform.h"

#include <QApplication>
#include <QEvent>
#include <gtest/gtest.h>

using namespace md;
using namespace md::test;

namespace {

// Points every service host at the test server so the main window's load
// talks to nothing else.
void allHostsAt(const QString &base)
{
    for (const char *key : {"SearchHost", "BlogHost", "AttachmentHost", "ChartHost", "MakerBlogHost"})
        Settings::setText(QStringLiteral("Services"), QString::fromLatin1(key), base);
}

// Records whether the disclaimer was on the screen when the main window appeared.
class ShowSpy : public QObject {
public:
    bool disclaimerShownThen = false;
    bool seen = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && frmMain::instance().window() == watched && !seen) {
            seen = true;
            disclaimerShownThen = frmWarning::instance().isLoaded() && frmWarning::instance().window()->isVisible();
        }
        return false;
    }
};

} // namespace

TEST(frmWarning, CloseShowsTheMainWindowAndGoesOnlyAfterItsLoad)
{
    RecordingPlatform platform;
    Blog blog;
    allHostsAt(blog.server.base());
    frmWarning &d = frmWarning::instance();
    d.Show();
    ASSERT_TRUE(d.window()->isVisible());

    ShowSpy spy;
    qApp->installEventFilter(&spy);
    bool mainReadyWhenDisclaimerWent = false;
    QObject::connect(&d, &Form::unloaded, [&] {
        mainReadyWhenDisclaimerWent = frmMain::instance().isLoaded() && frmMain::instance().window()->isVisible();
    });

    d.window()->close();
    qApp->removeEventFilter(&spy);

    EXPECT_FALSE(d.isLoaded()) << "the disclaimer's close is never refused";
    EXPECT_TRUE(spy.seen);
    EXPECT_TRUE(spy.disclaimerShownThen);
    EXPECT_TRUE(mainReadyWhenDisclaimerWent);
    ASSERT_TRUE(frmMain::instance().isLoaded());
    EXPECT_TRUE(frmMain::instance().window()->isVisible());
}
