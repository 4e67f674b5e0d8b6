// The disclaimer's close: the main window is shown, its load (chart
// included) runs inside the close, and only then does the disclaimer go.
#include "report/frmWarning.h"

#include "search/MainWindowFixture.h"
#include "search/frmMain.h"

#include <QApplication>
#include <QEvent>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace md;
using namespace md::test;

namespace {

// Records whether the disclaimer was on the screen when the main window appeared.
class ShowSpy : public QObject {
public:
    bool seen = false;
    bool disclaimerShownThen = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !seen && frmMain::instance().window() == watched) {
            seen = true;
            disclaimerShownThen = frmWarning::instance().isLoaded() && frmWarning::instance().window()->isVisible();
        }
        return false;
    }
};

} // namespace

using Disclaimer = MainWindowTest;

TEST_F(Disclaimer, CloseShowsTheMainWindowAndGoesOnlyAfterItsLoad)
{
    frmWarning &d = frmWarning::instance();
    d.Show();
    ASSERT_TRUE(d.window()->isVisible());
    EXPECT_EQ(d.window()->windowTitle(), QStringLiteral("사용 전 주의 사항 [닫기 = 동의]"));

    ShowSpy spy;
    qApp->installEventFilter(&spy);
    int chartRowsWhenDisclaimerWent = -1;
    QObject watching; // the disclaimer outlives the test: end the connection with it
    QObject::connect(&d, &Form::unloaded, &watching, [&] {
        frmMain &m = frmMain::instance();
        if (m.isLoaded() && m.window()->isVisible())
            chartRowsWhenDisclaimerWent = m.lstTop()->topLevelItemCount();
    });

    d.window()->close();
    qApp->removeEventFilter(&spy);

    EXPECT_FALSE(d.isLoaded()) << "the disclaimer's close is never refused";
    EXPECT_TRUE(spy.seen);
    EXPECT_TRUE(spy.disclaimerShownThen);
    EXPECT_EQ(chartRowsWhenDisclaimerWent, 99) << "the chart was in before the disclaimer went";
    ASSERT_TRUE(frmMain::instance().isLoaded());
    EXPECT_TRUE(frmMain::instance().window()->isVisible());
}
