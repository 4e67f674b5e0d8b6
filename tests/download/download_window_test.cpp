// The download window without the network: its face at load, the folder box
// and its setting, the folder button, the copy spot, the refusal of an
// address that is no music file, the close refusal and the speed figure.
#include "DownloadRoutes.h"
#include "common/ErrorReportContext.h"
#include "download/frmDownload.h"
#include "report/FrmError.h"
#include "support/RecordingPlatform.h"
#include "system/Failure.h"
#include "system/Settings.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSettings>
#include <gtest/gtest.h>

using namespace md;
using md::test::DownloadRoutes;
using md::test::RecordingPlatform;

namespace {

// Every test works on this one shared instance. Fields such as DownURL, IsDown and TickBytes keep
// their values across Unload and Show.
frmDownload &form()
{
    return frmDownload::instance();
}

// Reads Setting/DownloadPath from the ini file. "<missing>" comes back only when the key is
// absent, so an absent key can be told apart from a stored empty value.
QString storedPath()
{
    QSettings s(Settings::filePath(), QSettings::IniFormat);
    return s.value(QStringLiteral("Setting/DownloadPath"), QStringLiteral("<missing>")).toString();
}

} // namespace

TEST(DownloadWindow, DesignStateAtLoad)
{
    // The platform object records beeps, message boxes and folder dialogs, and gives the folder
    // dialog's answer.
    RecordingPlatform platform;
    form().Show();
    ASSERT_TRUE(form().isLoaded());
    QWidget *w = form().window();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("다운로드"));
    // Sizes are written in twips and converted by tw and twRect. Equal minimum and maximum sizes
    // show the window cannot be resized.
    EXPECT_EQ(w->size(), QSize(tw(7215), tw(4320)));
    EXPECT_EQ(w->minimumSize(), w->maximumSize());

    EXPECT_EQ(form().txtFN()->geometry(), twRect(1920, 360, 4935, 270));
    EXPECT_EQ(form().cpaSize()->geometry(), twRect(2160, 720, 1575, 255));
    EXPECT_EQ(form().Pro()->geometry(), twRect(360, 1320, 6495, 375));
    EXPECT_EQ(form().capDown()->geometry(), twRect(840, 1800, 735, 375));
    EXPECT_EQ(form().CandyButton1()->geometry(), twRect(4080, 1920, 1335, 615));
    EXPECT_EQ(form().CandyButton3()->geometry(), twRect(5520, 1920, 1335, 615));
    EXPECT_EQ(form().txtPath()->geometry(), twRect(960, 2760, 5415, 270));
    EXPECT_EQ(form().CandyButton2()->geometry(), twRect(6480, 2760, 375, 255));
    EXPECT_EQ(form().Image4()->geometry(), twRect(240, 240, 135, 135));
    EXPECT_EQ(form().Image3()->geometry(), twRect(360, 3240, 495, 495));
    EXPECT_EQ(form().Image5()->geometry(), twRect(840, 3240, 375, 495));
    EXPECT_EQ(form().Image6()->geometry(), twRect(1200, 3240, 375, 495));
    EXPECT_EQ(form().Image7()->geometry(), twRect(1560, 3240, 495, 495));
    EXPECT_EQ(form().aicAlphaImage3()->geometry(), twRect(2280, 3285, 360, 360));
    EXPECT_EQ(form().aicAlphaImage2()->geometry(), twRect(2760, 3285, 360, 360));
    EXPECT_EQ(form().capSt()->geometry(), twRect(240, 2160, 3735, 495));
    EXPECT_EQ(form().cpaTime()->geometry(), twRect(2160, 1800, 1815, 375));
    EXPECT_EQ(form().Caption5()->geometry(), twRect(4920, 720, 2055, 255));

    EXPECT_EQ(form().CandyButton1()->caption(), QStringLiteral("다운로드"));
    EXPECT_EQ(form().CandyButton2()->caption(), QStringLiteral("..."));
    EXPECT_EQ(form().CandyButton3()->caption(), QStringLiteral("닫기"));
    EXPECT_EQ(form().capSt()->caption(), QStringLiteral("준비"));
    EXPECT_EQ(form().cpaTime()->caption(), QStringLiteral("00:00 / 00:00"));
    EXPECT_EQ(form().Caption5()->caption(), QStringLiteral("불러오는중"));
    EXPECT_EQ(form().Caption5()->captionINColor(), QColor(Qt::white));
    EXPECT_EQ(form().Pro()->value(), 0);
    EXPECT_TRUE(form().txtFN()->text().isEmpty());
    // The speed timer starts at load with a 100 ms period. The speed test waits on it running by
    // itself.
    EXPECT_TRUE(form().Timer1()->isActive());
    EXPECT_EQ(form().Timer1()->interval(), 100);
    EXPECT_EQ(form().W()->volume(), 100);

    // Every control is found under its labels by a user.
    QStringList texts;
    // Gathers the caption of every Caption in the window. Each label is checked by its text, not
    // its position.
    for (const Caption *c : w->findChildren<Caption *>())
        texts << c->caption();
    for (const char *t : {"파일명 :", "파일 크기 :", "MB", "속도 :", "KB/s", "경로 :", "10초 앞/뒤로", "음질 : "})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
}

TEST(DownloadWindow, FirstLoadWritesTheProgramFolderIntoTheSetting)
{
    RecordingPlatform platform;
    // The key must be absent before the first load. Show then writes the program folder into both
    // the box and the setting.
    ASSERT_EQ(storedPath(), QStringLiteral("<missing>"));
    form().Show();
    EXPECT_EQ(form().txtPath()->text(), QCoreApplication::applicationDirPath());
    EXPECT_EQ(storedPath(), QCoreApplication::applicationDirPath());
}

TEST(DownloadWindow, EveryChangeOfTheBoxIsStoredAndReadAtTheNextLoad)
{
    RecordingPlatform platform;
    form().Show();
    QStringList stored;
    // Declared after `stored`, so it is destroyed first and cuts the connection. Otherwise the
    // lambda holding `stored` by reference would outlive it on the shared window.
    QObject watching; // ends the connection before `stored` goes
    QObject::connect(form().txtPath(), &QLineEdit::textChanged, &watching, [&] { stored << storedPath(); });
    // Each textChanged writes the setting at once. The record therefore holds the cleared value
    // and every typed step, in order.
    form().txtPath()->clear();
    for (const QString &typed : {QStringLiteral("/"), QStringLiteral("/t"), QStringLiteral("/tm")})
        form().txtPath()->setText(typed);
    EXPECT_EQ(stored, (QStringList{QString(), QStringLiteral("/"), QStringLiteral("/t"), QStringLiteral("/tm")}));

    // The next load shows the last stored value, not the program folder.
    form().Unload();
    form().Show();
    EXPECT_EQ(form().txtPath()->text(), QStringLiteral("/tm"));
}

TEST(DownloadWindow, FolderButtonAsksAtTheDesktopAndACancelEmptiesTheSetting)
{
    RecordingPlatform platform;
    form().Show();
    platform.folderAnswer = QStringLiteral("/srv/music");
    // Asks with that title and writes the answer into the box and the setting.
    form().CandyButton2_Click();
    EXPECT_EQ(platform.folderDialogTitles, QStringList{QStringLiteral("음악을 저장할 곳을 선택하세요.")});
    EXPECT_EQ(form().txtPath()->text(), QStringLiteral("/srv/music"));
    EXPECT_EQ(storedPath(), QStringLiteral("/srv/music"));

    // An empty answer counts as a cancel. It empties both the box and the setting instead of
    // keeping the old folder.
    platform.folderAnswer.clear(); // cancelled
    form().CandyButton2_Click();
    EXPECT_EQ(form().txtPath()->text(), QString());
    EXPECT_EQ(storedPath(), QString());

    // An empty value is a value: the default no longer applies.
    form().Unload();
    form().Show();
    EXPECT_EQ(form().txtPath()->text(), QString());
}

TEST(DownloadWindow, FolderButtonWorksWhileTheBoxIsDisabled)
{
    RecordingPlatform platform;
    form().Show();
    // A disabled box does not stop the button. processEvents lets any posted work finish before
    // the checks.
    form().txtPath()->setEnabled(false);
    platform.folderAnswer = QStringLiteral("/srv/other");
    form().CandyButton2()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(form().txtPath()->text(), QStringLiteral("/srv/other"));
    EXPECT_EQ(storedPath(), QStringLiteral("/srv/other"));
}

TEST(DownloadWindow, CopySpotPutsTheAddressUndecoded)
{
    RecordingPlatform platform;
    form().Show();
    // The address stays percent-encoded. The clipboard is seeded with "before", so a copy that
    // never happened would show.
    form().DownURL = QStringLiteral("http://127.0.0.1:1/%C0%BD%BE%C7.mp3");
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    form().Image4_Click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://127.0.0.1:1/%C0%BD%BE%C7.mp3"));
}

// ReadyDown takes the address by reference and may rewrite it. A trailing doubled quote comes back
// as one, and the other rows are unchanged. Each row must still be refused with exactly one
// warning and the window unloaded.
TEST(DownloadWindow, AnAddressThatIsNoMusicIsRefusedAndTheWindowCloses)
{
    const struct {
        QString address;
        QString storedAs;
    } cases[] = {
        {QStringLiteral("http://127.0.0.1:1/a/page.html"), QStringLiteral("http://127.0.0.1:1/a/page.html")},
        {QStringLiteral("http://127.0.0.1:1/a/b.mp3\"\""), QStringLiteral("http://127.0.0.1:1/a/b.mp3\"")},
        {QStringLiteral("http://127.0.0.1:1/a/b.mp3 "), QStringLiteral("http://127.0.0.1:1/a/b.mp3 ")},
        {QStringLiteral("http://127.0.0.1:1/a/b.mp3?x=1"), QStringLiteral("http://127.0.0.1:1/a/b.mp3?x=1")},
        {QStringLiteral("http://127.0.0.1:1/a/"), QStringLiteral("http://127.0.0.1:1/a/")},
    };
    for (const auto &c : cases) {
        // A new platform per row, so the message count starts at zero each time.
        RecordingPlatform platform;
        form().Show();
        QString address = c.address;
        form().ReadyDown(address);
        EXPECT_EQ(address, c.storedAs);
        EXPECT_EQ(form().DownURL, c.storedAs);
        ASSERT_EQ(platform.messages.size(), 1u) << c.address.toStdString();
        EXPECT_EQ(platform.messages[0].text, QStringLiteral("음악 파일이 아닙니다. "));
        EXPECT_EQ(platform.messages[0].title, QStringLiteral("경고"));
        EXPECT_EQ(platform.messages[0].icon, Platform::Icon::Exclamation);
        EXPECT_FALSE(form().isLoaded());
    }
}

// The desktop failing inside the window's own trapped handlers: each failure
// is reported under its handler's code, the report window opens and the
// download window closes.
TEST(DownloadWindow, FailuresOfTheCloseAndTheFolderDialogAreTrappedUnderTheirCodes)
{
    // DownloadRoutes serves the page the report window opens, and its base goes into
    // Services/MakerBlogHost. The beep and folder hooks throw, so each trapped handler records its
    // own location code and description. The report window opens, the download window unloads, and
    // no message box is shown.
    RecordingPlatform platform;
    DownloadRoutes routes; // the report window's blog page
    Settings::setText(QStringLiteral("Services"), QStringLiteral("MakerBlogHost"), routes.server.base());
    platform.onBeep = [] { throw Failure::overflow(); };
    platform.onFolderDialog = [] { throw Failure::pathNotFound(); };
    const struct {
        const char *code;
        QString description;
        void (*act)();
    } cases[] = {
        // The beep of a close refused while a download runs.
        {"2x0000006", QStringLiteral("Overflow"),
         [] {
             // IsDown is put back afterwards because the field survives unloading. It would
             // otherwise make later closes beep.
             form().IsDown = true;
             form().CandyButton3_Click();
             form().IsDown = false;
         }},
        {"2x000000A", QStringLiteral("Path not found"), [] { form().CandyButton2_Click(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        form().Show();
        // Cleared so the location and description checked come from this row alone.
        ErrorReportContext::get().errorLocation.clear();
        ErrorReportContext::get().errorDescription.clear();
        c.act();
        EXPECT_EQ(ErrorReportContext::get().errorLocation, QLatin1String(c.code));
        EXPECT_EQ(ErrorReportContext::get().errorDescription, c.description);
        EXPECT_TRUE(FrmError::instance().isLoaded());
        EXPECT_FALSE(form().isLoaded());
        EXPECT_TRUE(platform.messages.empty());
        // Unloads the report window so the next row's check cannot see the earlier one.
        FrmError::instance().Unload();
    }
}

TEST(DownloadWindow, CloseIsRefusedWithABeepOnlyWhileADownloadRuns)
{
    RecordingPlatform platform;
    form().Show();
    form().IsDown = true;
    // Both the window's own close and the close button are refused while IsDown is set, each with
    // one beep, hence two.
    form().window()->close();
    form().CandyButton3_Click();
    EXPECT_TRUE(form().isLoaded());
    EXPECT_EQ(platform.beeps, 2);

    form().IsDown = false;
    // With no download running the button closes the window and does not beep.
    form().CandyButton3_Click();
    EXPECT_FALSE(form().isLoaded());
    EXPECT_EQ(platform.beeps, 2);
}

TEST(DownloadWindow, FieldsSurviveClosingAndLoadingAgain)
{
    RecordingPlatform platform;
    form().Show();
    // Both fields keep their values through Unload and Show, while the button caption returns to
    // its design text.
    form().DownURL = QStringLiteral("http://127.0.0.1:1/x.mp3");
    form().DownBytes = 4096;
    form().Unload();
    form().Show();
    EXPECT_EQ(form().DownURL, QStringLiteral("http://127.0.0.1:1/x.mp3"));
    EXPECT_EQ(form().DownBytes, 4096);
    EXPECT_EQ(form().CandyButton1()->caption(), QStringLiteral("다운로드"));
}

TEST(DownloadWindow, SpeedTickShowsKilobytesSinceTheLastTick)
{
    RecordingPlatform platform;
    form().Show();
    form().DownBytes = 8192;
    form().TickBytes = 2048;
    // The tick shows (DownBytes - TickBytes) / 1024 = 6144 / 1024 = 6, then sets TickBytes to
    // DownBytes. A second tick with no new bytes therefore shows 0.
    form().Timer1_Timer();
    EXPECT_EQ(form().capDown()->caption(), QStringLiteral("6"));
    EXPECT_EQ(form().TickBytes, 8192);
    form().Timer1_Timer();
    EXPECT_EQ(form().capDown()->caption(), QStringLiteral("0"));

    // The timer runs by itself from the load.
    form().DownBytes = 8192 + 4096;
    // The 4096 new bytes give "4" once the timer ticks on its own. waitFor polls for up to 2000
    // ms.
    ASSERT_TRUE(RecordingPlatform::waitFor([] { return form().capDown()->caption() == QStringLiteral("4"); }, 2000));
}
