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
    EXPECT_EQ(frmMain::instance().lstTop()->topLevelItemCount(), 99);
    EXPECT_EQ(server.count(kChartPath), 1);

    RecordingPlatform::waitFor([] { return false; }, 50);
    EXPECT_EQ(ends, 0) << "a window stood on the screen at every step";

    frmMain::instance().window()->close();
    EXPECT_TRUE(RecordingPlatform::waitFor([&] { return ends == 1; }, 2000)) << "the run ends with its last window";
}

namespace {

// The manifest an executable carries, as the build made it: the assembly's
// text among its bytes (a resource on Windows, plain data elsewhere); empty
// when it carries none.
QByteArray carriedManifest(const char *executable)
{
    QFile file(QString::fromLocal8Bit(executable));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const qsizetype start = bytes.indexOf("<assembly ");
    const QByteArray endTag = "</assembly>";
    const qsizetype end = start < 0 ? -1 : bytes.indexOf(endTag, start);
    return end < 0 ? QByteArray() : bytes.mid(start, end + endTag.size() - start);
}

} // namespace

TEST(StartUp, TheVistaProgramsManifestAsksForAdministratorRights)
{
    const QByteArray manifest = carriedManifest(MELODRIFT_VISTA_EXE);
    ASSERT_FALSE(manifest.isEmpty()) << "no manifest in " MELODRIFT_VISTA_EXE;
    QXmlStreamReader xml(manifest);
    QString level;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("requestedExecutionLevel"))
            level = xml.attributes().value(QLatin1String("level")).toString();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(level, QStringLiteral("requireAdministrator"));

    // The other deliverable is otherwise the same and asks for no rights.
    EXPECT_FALSE(carriedManifest(MELODRIFT_PLAIN_EXE).contains("requireAdministrator"));
}
