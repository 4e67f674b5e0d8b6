// The preview in the download window with the real player, playing short
// sound files served on 127.0.0.1 (sound to the null output).
#include "DownloadRoutes.h"
#include "common/ErrorReportContext.h"
#include "download/frmDownload.h"
#include "network/Transfer.h"
#include "support/RecordingPlatform.h"
#include "system/Settings.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace md;
using namespace md::test;

namespace {

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Settings::setText(QStringLiteral("Services"), QStringLiteral("MakerBlogHost"), routes.server.base());
        routes.server.serveFile("/sound/tone.mp3", QStringLiteral("sound/tone.mp3"), "audio/mpeg");
        routes.server.serveFile("/sound/minute.mp3", QStringLiteral("download/minute.mp3"), "audio/mpeg");
        // The minute file again, at about 400 KB/s, for a download that takes a while.
        const std::string minute = fixture(QStringLiteral("download/minute.mp3")).toStdString();
        routes.server.server().Get("/sound/slow.mp3", [minute](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(minute.size(), "audio/mpeg",
                                     [minute](size_t offset, size_t length, httplib::DataSink &sink) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                         return sink.write(minute.data() + offset, std::min<size_t>(2048, length));
                                     });
        });
        form().Show();
        form().txtPath()->setText(folder.path());
    }
    static frmDownload &form() { return frmDownload::instance(); }

    void open(const char *path)
    {
        QString address = routes.url(path);
        form().ReadyDown(address);
    }
    static bool showsStatus(const QString &status)
    {
        return RecordingPlatform::waitFor([&] { return form().capSt()->caption() == status; }, 10000);
    }

    RecordingPlatform platform;
    DownloadRoutes routes;
    QTemporaryDir folder;
};

} // namespace

TEST_F(PreviewTest, AFileOverLoopbackPlaysAndShowsItsGrade)
{
    open("/sound/tone.mp3");
    ASSERT_TRUE(showsStatus(MediaPlayer::statusPlaying())) << form().capSt()->caption().toStdString();
    // The grade follows at the next status change once the player knows the rate.
    ASSERT_TRUE(RecordingPlatform::waitFor([] { return form().W()->bitRate() > 0; }, 10000));
    form().Image5_Click();
    ASSERT_TRUE(showsStatus(MediaPlayer::statusPaused()));
    EXPECT_EQ(form().Caption5()->caption(), QStringLiteral("125kb/s [좋음]"));
    EXPECT_EQ(form().Caption5()->captionINColor(), QColor(80, 0, 180));
    // Three seconds: below a minute the time label is empty.
    EXPECT_EQ(form().cpaTime()->caption(), QString());

    form().Image3_Click();
    EXPECT_TRUE(showsStatus(MediaPlayer::statusPlaying()));
}

TEST_F(PreviewTest, PlayingTimeAndTheFourSpots)
{
    open("/sound/minute.mp3");
    ASSERT_TRUE(RecordingPlatform::waitFor([] { return form().cpaTime()->caption() == QStringLiteral("01:04"); }, 10000))
        << form().cpaTime()->caption().toStdString();

    // The spots are clicked as a user clicks them.
    QTest::mouseClick(form().Image7(), Qt::LeftButton);
    EXPECT_TRUE(showsStatus(MediaPlayer::statusForward()));
    QTest::mouseClick(form().Image5(), Qt::LeftButton);
    EXPECT_TRUE(showsStatus(MediaPlayer::statusPaused()));
    QTest::mouseClick(form().Image3(), Qt::LeftButton);
    EXPECT_TRUE(showsStatus(MediaPlayer::statusPlaying()));
    QTest::mouseClick(form().Image6(), Qt::LeftButton);
    ASSERT_TRUE(RecordingPlatform::waitFor([] { return form().capSt()->caption() != MediaPlayer::statusPlaying(); }));
    EXPECT_TRUE(form().isLoaded());
}

TEST_F(PreviewTest, SeeksGoTenSecondsAndThePlayerKeepsToTheMedia)
{
    open("/sound/minute.mp3");
    ASSERT_TRUE(RecordingPlatform::waitFor([] { return form().W()->duration() > 60; }, 10000));
    form().Image5_Click();
    ASSERT_TRUE(showsStatus(MediaPlayer::statusPaused()));

    form().W()->setCurrentPosition(20.0);
    ASSERT_TRUE(RecordingPlatform::waitFor([] { return std::abs(form().W()->currentPosition() - 20.0) < 0.5; }));
    // A right click seeks as a left click does.
    QTest::mouseClick(form().aicAlphaImage2(), Qt::RightButton);
    EXPECT_TRUE(RecordingPlatform::waitFor([] { return std::abs(form().W()->currentPosition() - 30.0) < 0.5; }))
        << form().W()->currentPosition();
    form().aicAlphaImage3_Click(Qt::LeftButton);
    EXPECT_TRUE(RecordingPlatform::waitFor([] { return std::abs(form().W()->currentPosition() - 20.0) < 0.5; }))
        << form().W()->currentPosition();

    // Near the start the back icon asks for -7 s; the player stays at the start.
    form().W()->setCurrentPosition(3.0);
    ASSERT_TRUE(RecordingPlatform::waitFor([] { return std::abs(form().W()->currentPosition() - 3.0) < 0.5; }));
    form().aicAlphaImage3_Click(Qt::LeftButton);
    EXPECT_TRUE(RecordingPlatform::waitFor([] { return form().W()->currentPosition() < 0.5; }))
        << form().W()->currentPosition();
    EXPECT_GE(form().W()->currentPosition(), 0.0);

    // Five seconds before the end the forward icon asks past it.
    form().W()->setCurrentPosition(form().W()->duration() - 5.0);
    QTest::qWait(100);
    form().aicAlphaImage2_Click(Qt::LeftButton);
    QTest::qWait(200);
    EXPECT_TRUE(form().isLoaded());
    EXPECT_TRUE(ErrorReportContext::get().errorLocation.isEmpty());
}

TEST_F(PreviewTest, ThePreviewGoesOnWhileADownloadRuns)
{
    open("/sound/slow.mp3");
    ASSERT_TRUE(showsStatus(MediaPlayer::statusPlaying()));
    QString seen;
    bool paused = false;
    QObject watching; // the timer goes with the test, before what it writes to
    auto *timer = new QTimer(&watching);
    QObject::connect(timer, &QTimer::timeout, timer, [&] {
        if (!form().IsDown)
            return;
        if (!paused) {
            paused = true;
            form().Image5()->Click();
        } else if (form().capSt()->caption() == MediaPlayer::statusPaused()) {
            seen = form().capSt()->caption();
            timer->stop();
        }
    });
    timer->start(1);
    form().CandyButton1_Click();
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].title, QStringLiteral("성공"));
    EXPECT_EQ(seen, MediaPlayer::statusPaused());
}
