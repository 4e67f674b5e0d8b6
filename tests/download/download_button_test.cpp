// The download button against a real server on 127.0.0.1: what lands on
// disk, the messages, the progress bar, the cancel, and what stays usable.
#include "DownloadRoutes.h"
#include "common/ErrorReportContext.h"
#include "download/frmDownload.h"
#include "network/Transfer.h"
#include "support/FileSizeLimit.h"
#include "support/RecordingPlatform.h"
#include "system/Settings.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace md;
using namespace md::test;

namespace {

// Titles of the three message boxes; tests tell the outcome of a download by which title it
// showed.
const QString kSuccess = QStringLiteral("성공");
const QString kFailed = QStringLiteral("실패");
const QString kCancelled = QStringLiteral("취소");

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // An ASSERT in a void helper ends only the helper; the calling test carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList entries(const QString &folder)
{
    // Hidden entries are listed too, so a leftover partial or temporary file shows up even if its
    // name starts with a dot. The list is sorted by name to compare with fixed lists.
    return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden, QDir::Name);
}

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test points the maker's blog host in the settings store at the local server's base
        // address.
        Settings::setText(QStringLiteral("Services"), QStringLiteral("MakerBlogHost"), routes.server.base());
        form().Show();
        // The controls keep their own limits; the fake clock runs them out.
        routes.fastForwardSilence(platform);
        // Set after Show: a freshly loaded window starts from its design state, which has no
        // folder.
        form().txtPath()->setText(folder.path());
    }
    // One shared window for all tests, so IsDown, DownBytes, DownURL and the boxes carry over from
    // one download to the next.
    static frmDownload &form() { return frmDownload::instance(); }

    // Opens the address as the main window does, then presses the button.
    void download(const char *path)
    {
        QString address = routes.url(path);
        // ReadyDown fills in the address and file name the way the main window does. The button
        // handler then returns only once the download has ended, which is why the tests read
        // messages straight after download(). The onceWhen timers fire inside that wait.
        form().ReadyDown(address);
        form().CandyButton1_Click();
    }
    QString target(const QString &name) const { return folder.path() + QLatin1Char('/') + name; }

    // Runs `act` once, at the first event pass where `when` holds. The timer
    // belongs to the test, not to the window, which may outlive it. The
    // window's counters keep the last download's values until the next one
    // starts: a condition on them asks for IsDown too.
    void onceWhen(std::function<bool()> when, std::function<void()> act)
    {
        // Parented to timers, so every timer dies with the fixture even if its condition never
        // came true.
        auto *timer = new QTimer(&timers);
        // The timer is the connection's context object, so the slot can never run after the timer
        // is gone.
        QObject::connect(timer, &QTimer::timeout, timer, [timer, when, act] {
            if (!when())
                return;
            timer->stop();
            act();
        });
        // A zero interval fires on every pass of the event loop, including the passes the
        // download's own wait runs.
        timer->start(0);
    }

    // Declared before routes, so it is destroyed after them; the DownloadRoutes destructor still
    // clears its onIdle hook.
    RecordingPlatform platform;
    DownloadRoutes routes;
    // The folder and whatever landed in it are removed when the fixture is destroyed.
    QTemporaryDir folder;
    QObject timers;
};

} // namespace

TEST_F(DownloadTest, ACompleteDownloadLandsByteForByte)
{
    download("/music/song.mp3");
    // Exactly one message box: the success box, whose text ends with the path of the saved file.
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].title, kSuccess);
    EXPECT_EQ(platform.messages[0].icon, Platform::Icon::Information);
    EXPECT_EQ(platform.messages[0].text,
              QStringLiteral("다운로드 완료\r\n파일 경로 : ") + folder.path() + QStringLiteral("/song.mp3"));
    EXPECT_EQ(readFile(target(QStringLiteral("song.mp3"))), musicBytes(DownloadRoutes::kSong));
    // Nothing but the finished file is left in the folder.
    EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("song.mp3")});

    // A new file gets the ordinary permissions of a new file.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(target(QStringLiteral("song.mp3"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);

    // The bar shows full; the button keeps reading as cancel and the boxes stay disabled.
    EXPECT_EQ(form().Pro()->max(), 1);
    EXPECT_EQ(form().Pro()->value(), 1);
    EXPECT_EQ(form().CandyButton1()->caption(), QStringLiteral("다운로드 취소"));
    EXPECT_FALSE(form().txtPath()->isEnabled());
    EXPECT_FALSE(form().txtFN()->isEnabled());
    EXPECT_FALSE(form().CandyButton3()->isEnabled());
    EXPECT_TRUE(form().CandyButton2()->isEnabled());
    EXPECT_FALSE(form().IsDown);
    // 150 pieces of 2048 bytes is 307200 bytes, the whole 300 KB song.
    EXPECT_EQ(form().DownBytes, 150 * 2048);

    // Between downloads the speed figure shows 0.
    form().Timer1_Timer();
    form().Timer1_Timer();
    EXPECT_EQ(form().capDown()->caption(), QStringLiteral("0"));

    // A further press starts the same address again; the close box then works.
    form().CandyButton1_Click();
    ASSERT_EQ(platform.messages.size(), 2u);
    EXPECT_EQ(platform.messages[1].title, kSuccess);
    form().window()->close();
    EXPECT_FALSE(form().isLoaded());
}

TEST_F(DownloadTest, OutcomesByAnswer)
{
    const struct {
        const char *path;
        const char *name;
        QString title;
        QByteArray lands; // empty: nothing lands
    } cases[] = {
        {"/music/empty.mp3", "empty.mp3", kSuccess, QByteArray("")},
        {"/music/len25.mp3", "len25.mp3", kSuccess, musicBytes(25)},
        {"/music/short.mp3", "short.mp3", kFailed, QByteArray()},
        {"/music/fewer.mp3", "fewer.mp3", kFailed, QByteArray()},
        {"/music/more.mp3", "more.mp3", kFailed, QByteArray()},
        {"/music/negative.mp3", "negative.mp3", kFailed, QByteArray()},
    };
    for (const auto &c : cases) {
        platform.messages.clear();
        const QString name = QString::fromLatin1(c.name);
        // An older file is placed only for the failing cases; it must come through each failure
        // unchanged.
        if (c.title == kFailed)
            writeFile(target(name), "older file");
        download(c.path);
        ASSERT_EQ(platform.messages.size(), 1u) << c.path;
        EXPECT_EQ(platform.messages[0].title, c.title) << c.path;
        if (c.title == kFailed) {
            EXPECT_EQ(platform.messages[0].text, QStringLiteral("다운로드 실패.")) << c.path;
            EXPECT_EQ(platform.messages[0].icon, Platform::Icon::Exclamation);
            EXPECT_EQ(readFile(target(name)), QByteArray("older file")) << c.path;
        } else {
            EXPECT_EQ(readFile(target(name)), c.lands) << c.path;
        }
        EXPECT_FALSE(form().IsDown);
        EXPECT_TRUE(form().isLoaded());
    }
    // Six entries: empty.mp3 and len25.mp3 from the successes, plus the four older files. No
    // partial file is left behind.
    EXPECT_EQ(entries(folder.path()).size(), 6);
}

TEST_F(DownloadTest, ProgressMaximumIsATenthOfTheAnnouncedLength)
{
    const struct {
        const char *path;
        int max;
    } cases[] = {{"/music/len25.mp3", 2}, {"/music/len35.mp3", 4}, {"/music/len5.mp3", 1}};
    for (const auto &c : cases) {
        // Starts at -1, so a download that never reached IsDown cannot pass.
        int seen = -1;
        onceWhen([] { return form().IsDown; }, [&] { seen = form().Pro()->max(); });
        download(c.path);
        EXPECT_EQ(seen, c.max) << c.path;
    }
}

TEST_F(DownloadTest, CancelMidwayRemovesOnlyThePartialFile)
{
    writeFile(target(QStringLiteral("slow.mp3")), "older file");
    QStringList speeds;
    QObject listening; // ends the connection before `speeds` goes
    QObject::connect(form().Timer1(), &QTimer::timeout, &listening, [&] { speeds << form().capDown()->caption(); });
    // Presses the real button once 20 pieces of 2048 bytes have arrived; while a download runs,
    // that button acts as cancel.
    onceWhen([] { return form().IsDown && form().DownBytes >= 20 * 2048; }, [] { form().CandyButton1()->click(); });
    download("/music/slow.mp3");

    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, QStringLiteral("취소되었습니다."));
    EXPECT_EQ(platform.messages[0].title, kCancelled);
    EXPECT_EQ(platform.messages[0].icon, Platform::Icon::Information);
    EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("slow.mp3")});
    // Cancelling removes only the partial download. The older file under the same name keeps its
    // bytes.
    EXPECT_EQ(readFile(target(QStringLiteral("slow.mp3"))), QByteArray("older file"));
    EXPECT_FALSE(form().IsDown);
    // The cancel flag is cleared again once the cancel has been handled.
    EXPECT_FALSE(form().CancelDown);
    EXPECT_LT(form().DownBytes, DownloadRoutes::kSong);
    EXPECT_GT(form().Pro()->value(), 0);
    // The speed figure counts kilobytes per tick in steps of two.
    for (const QString &s : speeds)
        EXPECT_EQ(s.toInt() % 2, 0) << s.toStdString();
}

TEST_F(DownloadTest, APressDuringTheLastChunksEventsStillCancels)
{
    // The bar is already full but IsDown still holds, so the last chunks' events are still being
    // handled when the press comes; it must still cancel.
    onceWhen([] { return form().IsDown && form().Pro()->value() == form().Pro()->max(); },
             [] { form().CandyButton1_Click(); });
    download("/music/song.mp3");
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].title, kCancelled);
    EXPECT_TRUE(entries(folder.path()).isEmpty());
}

TEST_F(DownloadTest, APressWhileTheAnswerIsAwaitedStopsTheStart)
{
    // IsDown is still false while the request waits for headers, which this route sends up to half
    // a second late.
    onceWhen([] { return !form().IsDown && form().Ine().StillExecuting(); }, [] { form().CandyButton1_Click(); });
    download("/music/latehead.mp3");
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].title, kCancelled);
    EXPECT_TRUE(entries(folder.path()).isEmpty());
    EXPECT_FALSE(form().IsDown);
    EXPECT_FALSE(form().CancelDown);

    // The next press downloads as usual.
    platform.messages.clear();
    // The cancelled start leaves nothing stuck: a plain press downloads the kept address.
    form().CandyButton1_Click();
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].title, kSuccess);
}

TEST_F(DownloadTest, AReplacedFileKeepsItsOwnPermissions)
{
    writeFile(target(QStringLiteral("len35.mp3")), "older file");
    // The older file's mode is 0640, unlike the default mode the first test checks for a new file.
    // After the replacement it must still be 0640.
    ASSERT_EQ(chmod(QFile::encodeName(target(QStringLiteral("len35.mp3"))).constData(), 0640), 0);
    download("/music/len35.mp3");
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].title, kSuccess);
    EXPECT_EQ(readFile(target(QStringLiteral("len35.mp3"))), musicBytes(35));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(target(QStringLiteral("len35.mp3"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(DownloadTest, ClosingTheWindowWhileTheAnswerIsAwaitedStopsQuietly)
{
    // Closing while the request waits for headers leaves no message, no beep, no error location
    // and no file.
    onceWhen([] { return !form().IsDown && form().Ine().StillExecuting(); }, [] { form().window()->close(); });
    download("/music/latehead.mp3");
    EXPECT_FALSE(form().isLoaded());
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(platform.beeps, 0);
    EXPECT_TRUE(ErrorReportContext::get().errorLocation.isEmpty());
    EXPECT_TRUE(entries(folder.path()).isEmpty());

    // Loaded again, the window starts from its design state and downloads.
    form().Show();
    // Reloaded, the button shows its design caption and the file name box is empty.
    EXPECT_EQ(form().CandyButton1()->caption(), QStringLiteral("다운로드"));
    EXPECT_TRUE(form().txtFN()->text().isEmpty());
    form().txtPath()->setText(folder.path());
    download("/music/latehead.mp3");
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].title, kSuccess);
}

TEST_F(DownloadTest, CloseIsRefusedWithABeepWhileTheDownloadRuns)
{
    bool stayed = false;
    onceWhen([] { return form().IsDown && form().DownBytes > 0; }, [&] {
        form().window()->close();
        // Together with the close above it, each refused attempt beeps once, giving 2 beeps. The
        // download then finishes with the success box.
        form().CandyButton3_Click(); // disabled for the user, refused anyway
        stayed = form().isLoaded();
    });
    download("/music/slow.mp3");
    EXPECT_TRUE(stayed);
    EXPECT_EQ(platform.beeps, 2);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].title, kSuccess);
}

TEST_F(DownloadTest, AFolderOrAddressChangedDuringTheDownloadLeavesItAlone)
{
    QTemporaryDir other;
    onceWhen([] { return form().IsDown && form().DownBytes > 0; }, [&] {
        // The folder dialog is answered with the other folder. Together with the new address, this
        // only changes what the boxes and DownURL show for the next press.
        platform.folderAnswer = other.path();
        form().CandyButton2_Click();
        QString next = routes.url("/music/len35.mp3");
        form().ReadyDown(next);
    });
    download("/music/slow.mp3");
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].title, kSuccess);
    EXPECT_TRUE(platform.messages[0].text.endsWith(folder.path() + QStringLiteral("/slow.mp3")));
    EXPECT_EQ(readFile(target(QStringLiteral("slow.mp3"))), musicBytes(DownloadRoutes::kSong));
    EXPECT_TRUE(entries(other.path()).isEmpty());
    // The window shows the new address, ready for the next press.
    EXPECT_EQ(form().txtPath()->text(), other.path());
    EXPECT_EQ(form().txtFN()->text(), QStringLiteral("len35.mp3"));
    EXPECT_EQ(form().DownURL, routes.url("/music/len35.mp3"));
}

TEST_F(DownloadTest, ClicksQueuedAsTheWindowClosesDoNothing)
{
    QString address = routes.url("/music/len35.mp3");
    form().ReadyDown(address);
    // A known clipboard text, so any click that reached the new window and wrote to the clipboard
    // would show.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    // Every click of the window waits in the queue while the window closes
    // and loads again in the same event pass: none reaches the new window.
    emit form().CandyButton1()->Click();
    emit form().CandyButton2()->Click();
    emit form().Image4()->Click();
    for (ImageBox *spot : {form().Image3(), form().Image5(), form().Image6(), form().Image7()})
        emit spot->Click();
    emit form().aicAlphaImage2()->Click(Qt::LeftButton);
    emit form().aicAlphaImage3()->Click(Qt::LeftButton);
    emit form().CandyButton3()->Click();
    form().Unload();
    form().Show();
    // The queued clicks are delivered only here, after the window has been unloaded and shown
    // again.
    QCoreApplication::processEvents();

    ASSERT_TRUE(form().isLoaded());
    EXPECT_EQ(form().CandyButton1()->caption(), QStringLiteral("다운로드"));
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_TRUE(platform.folderDialogTitles.isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    EXPECT_TRUE(entries(folder.path()).isEmpty());
    // The window and the clipboard are put back, so the next test starts clean.
    form().Unload();
    QGuiApplication::clipboard()->clear();
}

TEST_F(DownloadTest, AFileThatCannotGrowIsReportedAsAFullDisk)
{
    const struct {
        const char *name;
        rlim_t limit;
    } cases[] = {
        // Partway through a piece, while chunks still come: the write comes up short.
        {"midway", 10000},
        // Within the last buffered piece, which reaches the disk only once
        // every chunk is in.
        {"at the last write", DownloadRoutes::kSong - 1024},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        form().Show();
        form().txtPath()->setText(folder.path());
        // Cleared for each case, so the checks below see only this case's report.
        ErrorReportContext::get().errorLocation.clear();
        ErrorReportContext::get().errorDescription.clear();
        writeFile(target(QStringLiteral("song.mp3")), "older file");
        {
            // The size limit is lifted when this block ends, before the test reads the folder. The
            // second case's limit, kSong - 1024, is 306176 bytes.
            FileSizeLimit limit(c.limit);
            ASSERT_TRUE(limit.set());
            download("/music/song.mp3");
        }

        EXPECT_TRUE(platform.messages.empty());
        // No message box is shown; the failure goes to the error report context with "Disk full",
        // and the older file stays as it was.
        EXPECT_EQ(ErrorReportContext::get().errorLocation, QStringLiteral("2x0000004"));
        EXPECT_EQ(ErrorReportContext::get().errorDescription, QStringLiteral("Disk full"));
        EXPECT_FALSE(form().IsDown);
        EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("song.mp3")});
        EXPECT_EQ(readFile(target(QStringLiteral("song.mp3"))), QByteArray("older file"));
        platform.messages.clear();
    }
}

TEST_F(DownloadTest, AnEncodedBodyIsAFailedDownloadAndKeepsTheOlderFile)
{
    // The server ignores the request for an unencoded body; the length it
    // announces is that of the encoded bytes.
    const std::string encoded = musicBytes(30000).toStdString();
    for (const char *coding : {"gzip", "br", "identity, gzip"}) {
        routes.server.server().Get("/music/encoded.mp3", [encoded, coding](const httplib::Request &, httplib::Response &res) {
            res.set_header("Content-Encoding", coding);
            res.set_content(encoded, "audio/mpeg");
        });
        SCOPED_TRACE(coding);
        form().Show();
        form().txtPath()->setText(folder.path());
        writeFile(target(QStringLiteral("encoded.mp3")), "older file");
        platform.messages.clear();
        download("/music/encoded.mp3");
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].title, kFailed);
        EXPECT_EQ(platform.messages[0].text, QStringLiteral("다운로드 실패."));
        EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("encoded.mp3")});
        EXPECT_EQ(readFile(target(QStringLiteral("encoded.mp3"))), QByteArray("older file"));
        // Unloaded after each case, so the next Show starts from the design state.
        form().Unload();
    }
}

TEST_F(DownloadTest, ThreeNewFolderLevelsAreMadeForTheFile)
{
    const QString deep = folder.path() + QStringLiteral("/a/b/c");
    form().txtPath()->setText(deep);
    download("/music/len35.mp3");
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].title, kSuccess);
    EXPECT_EQ(readFile(deep + QStringLiteral("/len35.mp3")), musicBytes(35));
}

TEST_F(DownloadTest, FailuresAfterTheStartAreReportedAndTheWindowCloses)
{
    // A plain file named "file", so that "file/sub" lies beneath something that is not a folder.
    QFile block(target(QStringLiteral("file")));
    ASSERT_TRUE(block.open(QIODevice::WriteOnly));
    block.close();
    const struct {
        QString folder;
        const char *path;
        QString description;
    } cases[] = {
        {folder.path() + QStringLiteral("/a*b"), "/music/len35.mp3", QStringLiteral("Path not found")},
        {folder.path() + QStringLiteral("/file/sub"), "/music/len35.mp3", QStringLiteral("Path not found")},
        {folder.path(), "/music/stall.mp3", QStringLiteral("Request timed out")},
    };
    // Each case must end with the error location set, the window closed and no message box. A bad
    // folder gives "Path not found"; the stalled answer gives "Request timed out" once the
    // fast-forwarded clock passes the limit.
    for (const auto &c : cases) {
        form().Show();
        form().txtPath()->setText(c.folder);
        ErrorReportContext::get().errorLocation.clear();
        download(c.path);
        EXPECT_EQ(ErrorReportContext::get().errorLocation, QStringLiteral("2x0000004")) << c.path;
        EXPECT_EQ(ErrorReportContext::get().errorDescription, c.description) << c.path;
        EXPECT_FALSE(form().IsDown);
        EXPECT_FALSE(form().isLoaded()) << c.path;
        EXPECT_TRUE(platform.messages.empty());
    }
    // Only the blocking file remains: no folder and no partial file was made in any case.
    EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("file")});
}

TEST_F(DownloadTest, FailuresBeforeTheStartAreReportedAndTheWindowCloses)
{
    for (const char *path : {"/music/missing.mp3", "/music/nolength.mp3", "/music/never.mp3"}) {
        form().Show();
        // DownURL is set directly, without ReadyDown, and the button handler is called at once.
        // The three routes answer 404, send no Content-Length, or never answer.
        form().DownURL = routes.url(path);
        ErrorReportContext::get().errorLocation.clear();
        form().CandyButton1_Click();
        EXPECT_EQ(ErrorReportContext::get().errorLocation, QStringLiteral("2x0000004")) << path;
        EXPECT_FALSE(form().isLoaded()) << path;
        EXPECT_FALSE(form().IsDown);
    }
    EXPECT_TRUE(entries(folder.path()).isEmpty());
}

TEST_F(DownloadTest, AFullDiskKeepsTheOlderFileAndLetsTheWindowClose)
{
    writeFile(target(QStringLiteral("song.mp3")), "older file");
    {
        // Writes past 64 KB fail as on a full disk.
        FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.set());
        download("/music/song.mp3");
    }
    EXPECT_EQ(ErrorReportContext::get().errorLocation, QStringLiteral("2x0000004"));
    // Unlike a cancel or a failed answer, a write failure closes the window, and the older file
    // keeps its bytes.
    EXPECT_FALSE(form().isLoaded());
    EXPECT_FALSE(form().IsDown);
    EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("song.mp3")});
    EXPECT_EQ(readFile(target(QStringLiteral("song.mp3"))), QByteArray("older file"));
}
