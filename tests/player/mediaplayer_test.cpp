/*
 * Drives a real MediaPlayer against sound files that a local test server sends over HTTP, and
 * checks the status text, length, bit rate and position it reports. SetUp serves the files and
 * connects a recorder to statusChanged, which stores what a listener would read from the player at
 * each signal. Tests can therefore check the order and content of the signals as well as the final
 * getters. The helpers wait through RecordingPlatform::waitFor until a condition holds or a time
 * limit passes, and tests assert after each wait. A separate suite destroys players in the middle
 * of a load and from inside their own signal.
 */
#include "player/MediaPlayer.h"
#include "support/RecordingPlatform.h"
#include "support/TestServer.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace md;
using md::test::RecordingPlatform;
using md::test::RefusingPort;
using md::test::TestServer;

namespace {

// What a listener of statusChanged() sees at each signal.
struct Seen {
    // The status text read at the moment of the signal; with the two numbers beside it this is a
    // snapshot, so a test can tell which values a listener had when each status was announced.
    QString status;
    double duration;
    int bitRate;
};

// Each test gets a fresh server and player; seen is filled by the SetUp connection, and tests that
// reuse the player for several cases clear it before each one.
class MediaPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.serveFile("/tone.mp3", "sound/tone.mp3", "audio/mpeg");
        server.serveFile("/tone320.mp3", "sound/tone320.mp3", "audio/mpeg");
        server.serveFile("/tone.wav", "sound/tone.wav", "audio/wav");
        server.serveFile("/tone.wma", "sound/tone.wma", "audio/x-ms-wma");
        // Sends the same bytes as tone.wav under a path with a blank and non-ASCII letters, so the
        // WAV expectations apply to it unchanged.
        server.serveFile("/노래 1.wav", "sound/tone.wav", "audio/wav");
        // The player is the context object, so the connection ends with it; the lambda reads the
        // getters at each emission, which is what the tests later compare against.
        QObject::connect(&player, &MediaPlayer::statusChanged, &player, [this] {
            seen.push_back({player.status(), player.duration(), player.bitRate()});
        });
    }

    bool waitStatus(const QString &text, int ms = 8000)
    {
        // True once the status text matches, false if ms passes first; the player's pending work
        // gets its chance to run during this wait.
        return RecordingPlatform::waitFor([&] { return player.status() == text; }, ms);
    }
    // Playing, with the length and the bit rate known.
    bool waitPlayingKnown(int ms = 8000)
    {
        return RecordingPlatform::waitFor(
            [&] {
                // Checking the status alone would let a test read duration or bitRate before they
                // are positive, and the tests compare those numbers.
                return player.status() == MediaPlayer::statusPlaying() && player.duration() > 0 && player.bitRate() > 0;
            },
            ms);
    }
    void pumpFor(int ms)
    {
        QElapsedTimer t;
        t.start();
        // The condition turns true only with time, so this waits about ms; the extra second on the
        // limit keeps the timeout from ending the wait first, and the result is ignored.
        RecordingPlatform::waitFor([&] { return t.elapsed() >= ms; }, ms + 1000);
    }
    bool sawStatus(const QString &text) const
    {
        for (const auto &s : seen)
            if (s.status == text)
                return true;
        return false;
    }

    TestServer server;
    MediaPlayer player;
    std::vector<Seen> seen;
};

} // namespace

// Each served format must reach Playing with its length within 0.1 s and its bit rate within an
// absolute tolerance, e.g. 320000 ± 6000; one player is reused, so each case also loads a new
// address over the last one.
TEST_F(MediaPlayerTest, ServedFilesPlayWithTheirLengthAndBitRate)
{
    const struct {
        const char *path;
        double duration;
        int bitRate;
        int tolerance;
    } cases[] = {
        {"/tone.mp3", 3.03, 128000, 3000},
        {"/tone320.mp3", 2.04, 320000, 6000},
        {"/tone.wma", 3.02, 64000, 3000},
        {"/tone.wav", 2.0, 128000, 1000},
        // As a page may write it: a blank and Korean letters unencoded.
        {"/노래 1.wav", 2.0, 128000, 1000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        seen.clear();
        player.setUrl(server.url(QString::fromUtf8(c.path)));
        // Connecting is shown at once, before any answer.
        EXPECT_EQ(player.status(), MediaPlayer::statusOpening());
        ASSERT_TRUE(waitPlayingKnown());
        EXPECT_NEAR(player.duration(), c.duration, 0.1);
        EXPECT_NEAR(player.bitRate(), c.bitRate, c.tolerance);
        // A listener that reads the player on each signal has seen the
        // length and the bit rate by now.
        ASSERT_FALSE(seen.empty());
        // The last recorded snapshot, not only the getters read now, must hold both values, so a
        // listener that reacts to the final signal already sees them.
        EXPECT_GT(seen.back().duration, 0);
        EXPECT_GT(seen.back().bitRate, 0);
        // Opening must appear among the recorded signals as well as in the status read straight
        // after setUrl.
        EXPECT_TRUE(sawStatus(MediaPlayer::statusOpening()));
    }
}

// Walks through pause, play, reverse and forward, waiting for each status text before the next
// command.
TEST_F(MediaPlayerTest, ControlsChangeTheStatus)
{
    player.setUrl(server.url("/tone.mp3"));
    ASSERT_TRUE(waitPlayingKnown());

    player.pause();
    ASSERT_TRUE(waitStatus(MediaPlayer::statusPaused()));
    player.play();
    ASSERT_TRUE(waitStatus(MediaPlayer::statusPlaying()));

    player.pause();
    ASSERT_TRUE(waitStatus(MediaPlayer::statusPaused()));
    // Seeking to 2.5 s of the 3.03-second file before reversing leaves room for the 0.2-second
    // backward move checked below.
    player.setCurrentPosition(2.5);
    player.fastReverse();
    ASSERT_TRUE(waitStatus(MediaPlayer::statusReverse()));
    // Backward play moves the position towards the start.
    const double before = player.currentPosition();
    // The position must drop by more than 0.2 s within 3 s, which shows backward movement and not
    // only a changed label.
    ASSERT_TRUE(RecordingPlatform::waitFor([&] { return player.currentPosition() < before - 0.2; }, 3000));

    player.pause();
    ASSERT_TRUE(waitStatus(MediaPlayer::statusPaused()));
    // Starting forward at 0.5 s keeps the file from ending before the Forward status can be seen.
    player.setCurrentPosition(0.5);
    player.fastForward();
    ASSERT_TRUE(waitStatus(MediaPlayer::statusForward()));
    player.pause();
    ASSERT_TRUE(waitStatus(MediaPlayer::statusPaused()));

    // Each of these texts must be among the recorded signals, not only in the final getter value.
    for (const QString &s : {MediaPlayer::statusPaused(), MediaPlayer::statusPlaying(), MediaPlayer::statusReverse(),
                             MediaPlayer::statusForward()})
        EXPECT_TRUE(sawStatus(s)) << s.toStdString();
}

// A chunked answer gives no length and allows no byte ranges, so fastReverse cannot be carried
// out; the player must say so at once and keep playing forward.
TEST_F(MediaPlayerTest, StreamThatCannotSeekSaysItCannotPlayBackward)
{
    // Sent in pieces with no length and no ranges: mpv cannot seek in it.
    const std::string bytes = md::test::fixture("sound/tone.mp3").toStdString();
    server.server().Get("/stream.mp3", [bytes](const httplib::Request &, httplib::Response &res) {
        // The provider is called with the offset reached so far and writes at most 4096 bytes from
        // there, e.g. offset 8192 of a 10000-byte file writes 1808; returning true keeps the
        // stream open until done() is called.
        res.set_chunked_content_provider("audio/mpeg", [bytes](size_t offset, httplib::DataSink &sink) {
            if (offset >= bytes.size()) {
                sink.done();
                return true;
            }
            sink.write(bytes.data() + offset, std::min<size_t>(4096, bytes.size() - offset));
            return true;
        });
    });
    player.setUrl(server.url("/stream.mp3"));
    ASSERT_TRUE(waitPlayingKnown());
    const double before = player.currentPosition();

    QSignalSpy spy(&player, &MediaPlayer::statusChanged);
    player.fastReverse();
    // Read straight after the call with no wait: the refusal status is set synchronously, and the
    // spy shows that a signal was emitted for it.
    EXPECT_EQ(player.status(), MediaPlayer::statusNoReverse());
    EXPECT_GE(spy.count(), 1);
    // Playback goes on forward, and the next command shows its own status.
    ASSERT_TRUE(RecordingPlatform::waitFor([&] { return player.currentPosition() > before + 0.2; }, 3000));
    player.pause();
    ASSERT_TRUE(waitStatus(MediaPlayer::statusPaused()));
}

// Seeks while paused and while playing, including targets below zero and past the end.
TEST_F(MediaPlayerTest, SeekMovesThePositionWithinTheMedia)
{
    player.setUrl(server.url("/tone.mp3"));
    ASSERT_TRUE(waitPlayingKnown());
    player.pause();
    ASSERT_TRUE(waitStatus(MediaPlayer::statusPaused()));

    player.setCurrentPosition(2.0);
    // Read back at once, as a second seek click would.
    EXPECT_NEAR(player.currentPosition(), 2.0, 0.01);
    // After 300 ms paused the position must still read 2.0 within 0.05, so the seek holds once the
    // player has had time to act on it.
    pumpFor(300);
    EXPECT_NEAR(player.currentPosition(), 2.0, 0.05);

    // Before the start: the player goes to the start.
    player.setCurrentPosition(-7.0);
    // A negative target is clamped: -7.0 reads back as 0.0 at once.
    EXPECT_NEAR(player.currentPosition(), 0.0, 0.01);
    pumpFor(300);
    EXPECT_NEAR(player.currentPosition(), 0.0, 0.05);

    // Paused playback goes on from where it was sent.
    player.setCurrentPosition(1.0);
    player.play();
    ASSERT_TRUE(waitStatus(MediaPlayer::statusPlaying()));
    pumpFor(300);
    // Resumed at 1.0 and played for about 300 ms, the position should be near 1.3; the 0.15 margin
    // covers start-up and wait timing.
    EXPECT_NEAR(player.currentPosition(), 1.3, 0.15);

    // Past the end while playing: the media ends, and play starts it again.
    player.setCurrentPosition(player.duration() + 5.0);
    ASSERT_TRUE(waitStatus(MediaPlayer::statusEnded()));
    // Ended leaves the position no further than the length, not at length + 5.
    EXPECT_LE(player.currentPosition(), player.duration() + 0.01);
    player.play();
    ASSERT_TRUE(waitStatus(MediaPlayer::statusPlaying()));
    // Play after Ended starts over, so the position is below 1.5 s rather than near the
    // 3.03-second end.
    EXPECT_LT(player.currentPosition(), 1.5);
}

TEST_F(MediaPlayerTest, FinishedFileCanBePlayedAgain)
{
    player.setUrl(server.url("/tone.wav"));
    ASSERT_TRUE(waitPlayingKnown());
    // The 2-second WAV is left to run out; 6 s allows for loading plus playback.
    ASSERT_TRUE(waitStatus(MediaPlayer::statusEnded(), 6000));
    // The length and the bit rate stay known after the end.
    EXPECT_NEAR(player.duration(), 2.0, 0.1);
    EXPECT_GT(player.bitRate(), 0);
    player.play();
    ASSERT_TRUE(waitStatus(MediaPlayer::statusPlaying()));
}

// Every address that is not well-formed http or https, the empty one included, must be refused at
// once with Error and must also stop the file that was playing.
TEST_F(MediaPlayerTest, OnlyHttpAndHttpsAddressesAreTaken)
{
    const QString local = QStringLiteral("file://" MELODRIFT_FIXTURES "/sound/tone.wav");
    const QString refused[] = {
        local,
        QStringLiteral(MELODRIFT_FIXTURES "/sound/tone.wav"),
        QStringLiteral("data:audio/wav;base64,UklGRg=="),
        QStringLiteral("lavf://") + server.url("/tone.mp3"),
        QStringLiteral("av://lavfi:sine"),
        QStringLiteral("ytdl://") + server.url("/tone.mp3"),
        QStringLiteral("edl://") + local,
        QStringLiteral("memory://abc"),
        QStringLiteral("ftp://127.0.0.1/tone.mp3"),
        QStringLiteral("http:///tone.mp3"),
        QStringLiteral("javascript:alert(1)"),
        QString(),
    };
    for (const QString &address : refused) {
        SCOPED_TRACE(address.toStdString());
        QSignalSpy spy(&player, &MediaPlayer::statusChanged);
        // Each case starts from a playing file, so the refusal is checked against real earlier
        // state and not against an idle player.
        player.setUrl(server.url("/tone.mp3"));
        ASSERT_TRUE(waitStatus(MediaPlayer::statusPlaying()));
        // Drops the signals from loading the good file, so the count covers only setUrl(address).
        spy.clear();

        player.setUrl(address);
        // Read without waiting: the refusal is decided synchronously.
        EXPECT_EQ(player.status(), MediaPlayer::statusError());
        EXPECT_GE(spy.count(), 1);
        pumpFor(200);
        // Nothing was opened, and what played before stopped.
        EXPECT_EQ(player.status(), MediaPlayer::statusError());
        // Zero length and zero bit rate show that the earlier file's values were cleared.
        EXPECT_EQ(player.duration(), 0);
        EXPECT_EQ(player.bitRate(), 0);
        // Play after a refusal must not bring back the earlier file; the status stays Error.
        player.play();
        pumpFor(100);
        EXPECT_EQ(player.status(), MediaPlayer::statusError());
    }
    // The scheme check ignores letter case.
    EXPECT_TRUE(MediaPlayer::acceptsAddress(QStringLiteral("HTTPS://127.0.0.1/a.mp3")));
}

// Served lists that name a file on this machine must end in Error and never reach Playing.
TEST_F(MediaPlayerTest, ServedFileNeverLeadsToAnotherAddress)
{
    // A playlist or an edit list pointing at a file on this machine.
    const std::string local = MELODRIFT_FIXTURES "/sound/tone.wav";
    server.serve("/list.m3u", "#EXTM3U\nfile://" + local + "\n", "audio/x-mpegurl");
    server.serve("/list.pls", "[playlist]\nFile1=" + local + "\nNumberOfEntries=1\n", "audio/x-scpls");
    server.serve("/cut.edl", "# mpv EDL v0\n" + local + ",0,1\n", "text/plain");
    for (const char *path : {"/list.m3u", "/list.pls", "/cut.edl"}) {
        SCOPED_TRACE(path);
        seen.clear();
        player.setUrl(server.url(QString::fromLatin1(path)));
        ASSERT_TRUE(waitStatus(MediaPlayer::statusError()));
        // Waiting 300 ms more shows that Error is final and not a step before a later Playing.
        pumpFor(300);
        EXPECT_EQ(player.status(), MediaPlayer::statusError());
        EXPECT_FALSE(sawStatus(MediaPlayer::statusPlaying()));
        EXPECT_EQ(player.duration(), 0);
    }
}

// A 404, an HTML page and a port that refuses connections must each end in Error, never pass
// through Playing, and leave Error as the last signal.
TEST_F(MediaPlayerTest, AddressesThatGiveNoMediaEndInError)
{
    server.serve("/page.html", "<html><body>no music here</body></html>");
    RefusingPort refusing;
    const QString closedUrl = refusing.url(QStringLiteral("/tone.mp3"));
    for (const QString &address : {server.url("/missing.mp3"), server.url("/page.html"), closedUrl}) {
        SCOPED_TRACE(address.toStdString());
        seen.clear();
        player.setUrl(address);
        ASSERT_TRUE(waitStatus(MediaPlayer::statusError()));
        EXPECT_FALSE(sawStatus(MediaPlayer::statusPlaying()));
        // The last signal must announce Error, so a listener is left showing it.
        EXPECT_EQ(seen.back().status, MediaPlayer::statusError());
    }
}

// Loading a second address must clear the first file's values at once and report only the second
// file's values afterwards.
TEST_F(MediaPlayerTest, SecondAddressReplacesTheFirst)
{
    player.setUrl(server.url("/tone.mp3"));
    ASSERT_TRUE(waitPlayingKnown());
    EXPECT_NEAR(player.bitRate(), 128000, 3000);

    seen.clear();
    player.setUrl(server.url("/tone320.mp3"));
    // Cleared synchronously by setUrl, before the new file answers.
    EXPECT_EQ(player.duration(), 0);
    EXPECT_EQ(player.bitRate(), 0);
    ASSERT_TRUE(waitPlayingKnown());
    EXPECT_NEAR(player.duration(), 2.04, 0.1);
    EXPECT_NEAR(player.bitRate(), 320000, 6000);
    // No value of the first file leaked into the second's signals.
    for (const auto &s : seen) {
        EXPECT_TRUE(s.duration == 0 || std::abs(s.duration - 2.04) < 0.1) << s.duration;
        EXPECT_TRUE(s.bitRate == 0 || s.bitRate > 300000) << s.bitRate;
    }
    // Exactly one request for the new file, so replacing the address does not fetch it twice.
    EXPECT_EQ(server.count("/tone320.mp3"), 1);
}

// Volume runs from 0 to 100 and starts at 100; values outside are clamped to the nearer end, e.g.
// 150 → 100 and -5 → 0.
TEST_F(MediaPlayerTest, VolumeStaysOnItsScale)
{
    EXPECT_EQ(player.volume(), 100);
    player.setVolume(0);
    EXPECT_EQ(player.volume(), 0);
    player.setVolume(150);
    EXPECT_EQ(player.volume(), 100);
    player.setVolume(-5);
    EXPECT_EQ(player.volume(), 0);
}

// Outside the fixture, so each block owns its own player while the one server outlives both.
TEST(MediaPlayerLife, DestroyingThePlayerAtAnyMomentIsSafe)
{
    TestServer server;
    server.serveFile("/tone.mp3", "sound/tone.mp3", "audio/mpeg");
    // An answer that keeps the player connecting.
    server.server().Get("/slow.mp3", [](const httplib::Request &, httplib::Response &res) {
        // Sleeps 1.5 s before an empty body, keeping the player opening for longer than the 1000
        // ms bound below.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        res.set_content("", "audio/mpeg");
    });

    {
        // While connecting, with wakeups already queued.
        auto player = std::make_unique<MediaPlayer>();
        player->setUrl(server.url("/slow.mp3"));
        // The condition is always false, so this only runs waitFor for 100 ms, letting the load
        // start and work queue up before destruction.
        RecordingPlatform::waitFor([] { return false; }, 100);
        QElapsedTimer t;
        t.start();
        player.reset();
        // Finishing under a second while the request still has about 1.4 s to go shows that
        // destruction does not wait for the answer.
        EXPECT_LT(t.elapsed(), 1000);
        // Runs the waits again so that anything still queued for the destroyed player comes due.
        RecordingPlatform::waitFor([] { return false; }, 100);
    }
    {
        // From inside its own signal, as a window closing on a status change.
        QPointer<MediaPlayer> player = new MediaPlayer;
        QObject::connect(player, &MediaPlayer::statusChanged, player, [&player] {
            // The player is deleted at its first Playing signal; the null check makes any later
            // emission find no player and do nothing.
            if (player && player->status() == MediaPlayer::statusPlaying())
                delete player.data();
        });
        player->setUrl(server.url("/tone.mp3"));
        EXPECT_TRUE(RecordingPlatform::waitFor([&] { return player.isNull(); }, 8000));
        // Extra turns after the delete let any work queued for the player come due after it is
        // gone.
        RecordingPlatform::waitFor([] { return false; }, 200);
        delete player.data(); // still there only when the test failed
    }
}
