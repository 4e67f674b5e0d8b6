// The update notice against a blog on 127.0.0.1: the page behind the labels,
// the close that waits for the page, and the label that opens the blog.
#include "report/FrmUpdate.h"

#include "BlogFixture.h"
#include "controls/Controls.h"
#include "report/PageView.h"
#include "report/frmWarning.h"
#include "support/RecordingPlatform.h"

#include <QCoreApplication>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

using namespace md;
using namespace md::test;

namespace {

// Serves the blog page only once `release` is set (or the server stops).
void serveSlowPage(Blog &blog, std::atomic<bool> &release)
{
    // The handler holds the request for 5 ms steps until release is set, at most 2000 steps, so an
    // unreleased request still answers after about ten seconds.
    blog.server.server().Get("/category/Melodrift", [&release](const httplib::Request &, httplib::Response &res) {
        for (int i = 0; i < 2000 && !release.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        res.set_content(fixture(QStringLiteral("report/blog.html")).toStdString(), "text/html; charset=utf-8");
    });
}

} // namespace

TEST(FrmUpdate, CloseIsRefusedWhileThePageLoadsAndOpensTheDisclaimerAfter)
{
    std::atomic<bool> release{false}; // outlives the server that reads it
    RecordingPlatform platform;
    Blog blog;
    serveSlowPage(blog, release);

    FrmUpdate &f = FrmUpdate::instance();
    f.Show();
    ASSERT_TRUE(f.isLoaded());
    EXPECT_TRUE(f.window()->isVisible()) << "the notice does not wait for its page";
    // Waits up to 2000 ms until the view reports busy and the blog has counted no page load, so
    // the close below lands while the page is still held.
    ASSERT_TRUE(RecordingPlatform::waitFor([&] { return blog.pageLoads() == 0 && f.W()->Busy(); }, 2000));

    // The first close comes while the view is busy: the notice stays loaded and visible, no
    // disclaimer opens, and the refusal neither shows a message nor beeps.
    f.window()->close();
    EXPECT_TRUE(f.isLoaded());
    EXPECT_TRUE(f.window()->isVisible());
    EXPECT_FALSE(frmWarning::instance().isLoaded());
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(platform.beeps, 0);

    // Releasing the handler lets the load finish. Only after the text has arrived does the second
    // close unload the notice and open the disclaimer.
    release = true;
    ASSERT_TRUE(RecordingPlatform::waitFor([&] { return !f.W()->Busy(); }));
    EXPECT_TRUE(f.W()->toPlainText().contains(QStringLiteral("Melodrift 2 업데이트 내용")));

    f.window()->close();
    EXPECT_FALSE(f.isLoaded());
    ASSERT_TRUE(frmWarning::instance().isLoaded());
    EXPECT_TRUE(frmWarning::instance().window()->isVisible());
}

TEST(FrmUpdate, APageThatNeverEndsStopsHoldingTheCloseAtTheTimeLimit)
{
    std::atomic<bool> release{false};
    RecordingPlatform platform;
    Blog blog;
    // A one-second BrowserTimeout makes the view give up on the held page. The setting goes back
    // to 30 at the end, after release lets the handler answer.
    Settings::setText(QStringLiteral("Services"), QStringLiteral("BrowserTimeout"), QStringLiteral("1"));
    serveSlowPage(blog, release);

    FrmUpdate &f = FrmUpdate::instance();
    f.Show();
    f.window()->close();
    ASSERT_TRUE(f.isLoaded());
    // The limit runs on the fake clock: a second is a hundred turns.
    for (int turn = 0; turn < 1000 && f.W()->Busy(); ++turn)
        platform.idle();
    // The wait ends past the one-second limit but not far beyond it. The turn cap of 1000 keeps a
    // view that never stops from hanging the test.
    EXPECT_GE(platform.elapsed, 1.0);
    EXPECT_LT(platform.elapsed, 1.5);
    f.window()->close();
    EXPECT_FALSE(f.isLoaded());
    EXPECT_TRUE(frmWarning::instance().isLoaded());
    // Release is set before the atomic and the server go out of scope, so the handler stops
    // waiting.
    release = true;
    Settings::setText(QStringLiteral("Services"), QStringLiteral("BrowserTimeout"), QStringLiteral("30"));
}

TEST(FrmUpdate, ThePageFillsTheClientAreaAtEveryResizeBehindTheLabels)
{
    RecordingPlatform platform;
    Blog blog;
    blog.page(fixture(QStringLiteral("report/blog.html")).toStdString());
    FrmUpdate &f = FrmUpdate::instance();
    f.Show();
    FormWindow *w = f.window();
    // The view covers the window's whole client rect from the first show, before any resize.
    EXPECT_EQ(f.W()->geometry(), w->rect());

    const QRect caption3 = f.Caption3()->geometry();
    // Each size, including shrinking from 1000x700 to 640x480, must be followed by the view.
    // processEvents lets the resize reach the form before the check.
    for (QSize size : {QSize(400, 300), QSize(1000, 700), QSize(640, 480)}) {
        w->resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(f.W()->geometry(), QRect(QPoint(0, 0), size));
    }
    // Maximize and restore change the window state rather than calling resize(), and the view must
    // still fill the rect after both.
    w->showMaximized();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.W()->geometry(), w->rect());
    w->showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.W()->geometry(), w->rect());

    // Caption3 keeps the geometry it had before any resize, so only the page follows the window.
    EXPECT_EQ(f.Caption3()->geometry(), caption3);
    // The page is the rearmost control; every label stands in front of it.
    const QObjectList &children = w->children();
    // Qt paints later children above earlier ones, so each caption's index must be greater than
    // the view's.
    const auto pageAt = children.indexOf(f.W());
    for (Caption *c : {f.Caption1(), f.Caption2(), f.Caption3(), f.Caption4()})
        EXPECT_GT(children.indexOf(c), pageAt);
}

TEST(FrmUpdate, APressOnTheSecondLabelOpensTheBlogsHomePageOnce)
{
    RecordingPlatform platform;
    Blog blog;
    blog.page(fixture(QStringLiteral("report/blog.html")).toStdString());
    FrmUpdate &f = FrmUpdate::instance();
    f.Show();

    // Left presses on the other three captions must open nothing.
    for (Caption *c : {f.Caption1(), f.Caption3(), f.Caption4()})
        QTest::mousePress(c, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(platform.openedUrls.isEmpty());

    const QString home = blog.server.base() + QStringLiteral("/");
    QStringList expected;
    // Each button, held with Shift, opens the home page (server base plus "/") once more. Expected
    // grows by one per press, so a duplicate or missing open shows as a mismatch.
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        QTest::mousePress(f.Caption2(), button, Qt::ShiftModifier, QPoint(3, 3));
        QTest::mouseRelease(f.Caption2(), button, Qt::ShiftModifier, QPoint(3, 3));
        QCoreApplication::processEvents(); // presses reach their handler from the event loop
        expected << home;
        EXPECT_EQ(platform.openedUrls, expected);
    }
}

TEST(FrmUpdate, LinksOfThePageOpenInTheDesktopBrowser)
{
    RecordingPlatform platform;
    Blog blog;
    blog.page(fixture(QStringLiteral("report/blog.html")).toStdString());
    FrmUpdate &f = FrmUpdate::instance();
    f.Show();
    ASSERT_TRUE(RecordingPlatform::waitFor([&] { return !f.W()->Busy(); }));

    // The relative link resolves against the blog server and opens in the desktop browser, while
    // the javascript: and file: links open nothing. The view keeps the blog page's text instead of
    // following any of them.
    emit f.W()->anchorClicked(QUrl(QStringLiteral("/entry/melodrift-2204")));
    emit f.W()->anchorClicked(QUrl(QStringLiteral("javascript:alert(1)")));
    emit f.W()->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    EXPECT_EQ(platform.openedUrls, QStringList{blog.server.base() + QStringLiteral("/entry/melodrift-2204")});
    EXPECT_TRUE(f.W()->toPlainText().contains(QStringLiteral("자세히 보기")));
}
