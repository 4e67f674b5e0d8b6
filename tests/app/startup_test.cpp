// The start of a run: update notice, disclaimer, main window, and the end of
// the run once no window is left.
#include "app/StartUp.h"

#include "report/FrmUpdate.h"
#include "report/PageView.h"
#include "report/frmWarning.h"
#include "search/MainWindowFixture.h"
#include "search/frmMain.h"

#include <QFile>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace md;
using namespace md::test;

using StartUpChain = MainWindowTest;

TEST_F(StartUpChain, LeadsFromTheNoticeThroughTheDisclaimerToTheLoadedMainWindow)
{
    int ends = 0;
    LastWindowWatcher watcher([&] { ++ends; });

    startUp();
    FrmUpdate &notice = FrmUpdate::instance();
    ASSERT_TRUE(notice.isLoaded());
    EXPECT_TRUE(notice.window()->isVisible());
    EXPECT_FALSE(frmWarning::instance().isLoaded());
    EXPECT_FALSE(frmMain::instance().isLoaded());
    ASSERT_TRUE(RecordingPlatform::waitFor([&] { return !notice.W()->Busy(); }));
    EXPECT_EQ(server.count("/category/Melodrift"), 1);

    notice.window()->close();
    EXPECT_FALSE(notice.isLoaded());
    ASSERT_TRUE(frmWarning::instance().isLoaded());
    EXPECT_TRUE(frmWarning::instance().window()->isVisible());
    EXPECT_FALSE(frmMain::instance().isLoaded());

    frmWarning::instance().window()->close();
    EXPECT_FALSE(frmWarning::instance().isLoaded());
    ASSERT_TRUE(frmMain::instance().isLoaded());
    EXPECT_TRUE(frmMain::instance().window()->isVisible());
    EXPECT_EQ(frmMain::instance().lstTop->topLevelItemCount(), 99);
    EXPECT_EQ(server.count(kChartPath), 1);

    RecordingPlatform::waitFor([] { return false; }, 50);
    EXPECT_EQ(ends, 0) << "a window stood on the screen at every step";

    frmMain::instance().window()->close();
    EXPECT_TRUE(RecordingPlatform::waitFor([&] { return ends == 1; }, 2000)) << "the run ends with its last window";
}

TEST(StartUp, TheVistaProgramsManifestAsksForAdministratorRights)
{
    QFile file(QStringLiteral(MELODRIFT_FIXTURES "/../../src/app/vista.manifest"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString level;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("requestedExecutionLevel"))
            level = xml.attributes().value(QLatin1String("level")).toString();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(level, QStringLiteral("requireAdministrator"));

    QFile rc(QStringLiteral(MELODRIFT_FIXTURES "/../../src/app/vista.rc"));
    ASSERT_TRUE(rc.open(QIODevice::ReadOnly));
    EXPECT_TRUE(rc.readAll().contains("1 24 \"vista.manifest\""));
}
