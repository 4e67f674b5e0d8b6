// ReadyDown against a real server on 127.0.0.1: the name box, the size
// probe, the hand-over to the player, and the failures it passes to its
// caller.
#include "DownloadRoutes.h"
#include "download/frmDownload.h"
#include "network/Transfer.h"
#include "support/RecordingPlatform.h"
#include "system/Failure.h"
#include "system/Settings.h"

#include <QCoreApplication>
#include <QStringList>
#include <gtest/gtest.h>

using namespace md;
using namespace md::test;

namespace {

// Each test drives the one shared download window through ReadyDown, so state from earlier calls
// stays in the window unless a test resets it.
class ReadyDownTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window reads its server base from this setting, so the setting must point at the
        // loopback server before the window is shown.
        Settings::setText(QStringLiteral("Services"), QStringLiteral("MakerBlogHost"), routes.server.base());
        form().Show();
        // The control's own bound is a minute of the fake clock, which runs
        // fast while the server keeps silent.
        routes.fastForwardSilence(platform);
    }
    // All calls go through this single instance, so a later ReadyDown sees whatever an earlier one
    // left in the window.
    static frmDownload &form() { return frmDownload::instance(); }

    RecordingPlatform platform;
    DownloadRoutes routes;
};

} // namespace

TEST_F(ReadyDownTest, AcceptedAddressShowsNameAndSizeAndGoesToThePlayer)
{
    // ReadyDown takes the address by reference: it drops the trailing quote and writes the cleaned
    // address back, as the next check shows.
    QString address = routes.url("/music/song.mp3\"");
    form().ReadyDown(address);
    EXPECT_EQ(address, routes.url("/music/song.mp3"));
    EXPECT_EQ(form().DownURL, routes.url("/music/song.mp3"));
    EXPECT_EQ(form().txtFN()->text(), QStringLiteral("song.mp3"));
    // The caption is the first six characters of the size in megabytes. For example, 307200 bytes
    // / 1048576 gives 0.29296875, which shows as 0.2929.
    EXPECT_EQ(form().cpaSize()->caption(), QStringLiteral("0.2929")); // 300 KB
    EXPECT_EQ(form().W()->url(), routes.url("/music/song.mp3"));
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_TRUE(form().isLoaded());
    // The size probe has already finished by the time ReadyDown returns.
    EXPECT_FALSE(form().IneProbe().StillExecuting());
    // One size probe; the player fetches the file on its own, with its own
    // agent. The server notes a request once its answer has gone out, which
    // for a cancelled probe can come a little later.
    const auto probes = [&] {
        int n = 0;
        for (const auto &r : routes.server.requests()) {
            const auto agent = r.headers.find("User-Agent");
            const bool player = agent != r.headers.end()
                && (agent->second.find("Lavf") != std::string::npos
                    || agent->second.find("mpv") != std::string::npos);
            n += r.path == "/music/song.mp3" && !player;
        }
        return n;
    };
    // This waits up to five seconds, because the request log can lag behind the answer, and then
    // insists on exactly one probe.
    RecordingPlatform::waitFor([&] { return probes() >= 1; }, 5000);
    EXPECT_EQ(probes(), 1);

    // Upper-case extensions are music too; progress and buttons stay as they were.
    form().Pro()->setValue(7);
    QString upper = routes.url("/music/len25.mp3");
    form().ReadyDown(upper);
    // Only the first six characters survive, so the exponent of 2.38418579101562E-05 is lost from
    // the caption.
    EXPECT_EQ(form().cpaSize()->caption(), QStringLiteral("2.3841")); // 25 / 1048576 = 2.38418579101562E-05
    EXPECT_EQ(form().Pro()->value(), 7);
}

TEST_F(ReadyDownTest, NameBoxShowsTheDecodedNameMadeSafe)
{
    const struct {
        const char *name;
        QString shown;
    } cases[] = {
        {"..%2F..%2Fx.mp3", QStringLiteral("_.._x.mp3")},
        {"a%00.mp3", QStringLiteral("a_.mp3")},
        {"a%0Ab.mp3", QStringLiteral("a_b.mp3")},
        {"%C0%BD%BE%C7.mp3", QStringLiteral("음악.mp3")},
        {"my+song.MP3", QStringLiteral("my song.MP3")},
    };
    for (const auto &c : cases) {
        // The server has none of these: the probe fails after the name is shown.
        QString address = routes.server.base() + QStringLiteral("/none/") + QString::fromLatin1(c.name);
        EXPECT_THROW(form().ReadyDown(address), Failure) << c.name;
        EXPECT_EQ(form().txtFN()->text(), c.shown) << c.name;
        EXPECT_TRUE(form().isLoaded());
    }

    // Ninety copies of the same escaped pair make a name longer than the box keeps.
    QString longName = routes.server.base() + QStringLiteral("/none/");
    for (int i = 0; i < 90; ++i)
        longName += QStringLiteral("%C0%BD");
    longName += QStringLiteral(".mp3");
    EXPECT_THROW(form().ReadyDown(longName), Failure);
    const QString shown = form().txtFN()->text();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".mp3")));
    // The shown name is cut to fewer than 94 characters but still starts with ten copies of the
    // repeated character and ends in .mp3.
    EXPECT_LT(shown.size(), 90 + 4);
    EXPECT_TRUE(shown.startsWith(QString(10, QChar(0xC74C))));
}

TEST_F(ReadyDownTest, FailuresPassToTheCallerAndLeaveTheWindowOpen)
{
    const struct {
        const char *path;
        // A number of 0 accepts any Failure, while other rows must raise that exact number.
        int number; // 0: any failure of the request
    } cases[] = {
        {"/music/nolength.mp3", 13},
        {"/music/textlength.mp3", 13},
        {"/music/hugelength.mp3", 6},
        {"/music/missing.mp3", 0},
        {"/music/broken.mp3", 0},
        {"/music/loop.mp3", 0},
        {"/music/never.mp3", 0},
    };
    for (const auto &c : cases) {
        // The caption is preset so the check below can prove that a failed probe never writes a
        // size.
        form().cpaSize()->setCaption(QStringLiteral("before"));
        QString address = routes.url(c.path);
        try {
            form().ReadyDown(address);
            ADD_FAILURE() << c.path << " was accepted";
        } catch (const Failure &f) {
            if (c.number)
                EXPECT_EQ(f.number(), c.number) << c.path;
        }
        EXPECT_TRUE(form().isLoaded()) << c.path;
        // DownURL takes the address even when the probe fails, while the player never receives it.
        EXPECT_EQ(form().DownURL, address);
        EXPECT_EQ(form().cpaSize()->caption(), QStringLiteral("before")) << c.path;
        EXPECT_NE(form().W()->url(), address) << c.path;
        // Failures go to the caller as exceptions and no message box is raised.
        EXPECT_TRUE(platform.messages.empty());
    }
}

TEST_F(ReadyDownTest, AnErrorStatusEndsTheProbeWithoutComplaintsFromTheNetworkLayer)
{
    // The handler is a lambda without captures, which is what qInstallMessageHandler takes, so the
    // list must be static. It is cleared because a static outlives each run.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { warnings << text; });
    for (const char *path : {"/music/missing.mp3", "/music/broken.mp3"}) {
        QString address = routes.url(path);
        EXPECT_THROW(form().ReadyDown(address), Failure) << path;
        // What the network layer still had queued for the request runs now.
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // The previous handler is put back before the checks, so gtest's own output is not swallowed.
    qInstallMessageHandler(previous);
    for (const QString &w : warnings)
        EXPECT_FALSE(w.contains(QLatin1String("QNetworkReply"))) << w.toStdString();
}

TEST_F(ReadyDownTest, ANegativeLengthIsANumberLikeAnyOther)
{
    QString address = routes.url("/music/negative.mp3");
    form().ReadyDown(address);
    // The negative length goes through the same division and six-character cut as any other.
    EXPECT_EQ(form().cpaSize()->caption(), QStringLiteral("-4.768"));
}

TEST_F(ReadyDownTest, ClosingTheWindowDuringTheProbeStopsItQuietly)
{
    QString address = routes.url("/music/latehead.mp3");
    bool closed = false;
    // The platform's idle hook runs while ReadyDown waits on the probe. The flag makes the window
    // close only once.
    platform.onIdle = [&] {
        if (!closed && form().IneProbe().StillExecuting()) {
            closed = true;
            form().CandyButton3_Click();
        }
    };
    // Closing during the probe ends ReadyDown without a Failure and leaves the window unloaded
    // with the probe stopped.
    EXPECT_NO_THROW(form().ReadyDown(address));
    EXPECT_TRUE(closed);
    EXPECT_FALSE(form().isLoaded());
    EXPECT_FALSE(form().IneProbe().StillExecuting());
}

TEST_F(ReadyDownTest, ANewerAddressMakesAnOlderProbeGiveWay)
{
    QString first = routes.url("/music/latehead.mp3");
    QString second = routes.url("/music/len35.mp3");
    bool nested = false;
    // The second ReadyDown runs inside the first one's wait. Afterwards the outer call returns
    // quietly, and every field shows the second address.
    platform.onIdle = [&] {
        if (!nested && form().IneProbe().StillExecuting()) {
            nested = true;
            form().ReadyDown(second);
        }
    };
    EXPECT_NO_THROW(form().ReadyDown(first));
    EXPECT_TRUE(nested);
    EXPECT_EQ(form().DownURL, second);
    EXPECT_EQ(form().txtFN()->text(), QStringLiteral("len35.mp3"));
    EXPECT_EQ(form().W()->url(), second);
    // 35 / 1048576 is about 3.3378E-05, and its first six characters are shown.
    EXPECT_EQ(form().cpaSize()->caption(), QStringLiteral("3.3378")); // 35 bytes
}
