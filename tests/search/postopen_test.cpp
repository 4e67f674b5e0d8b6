// Opening a result row: the post is fetched, its music file found and handed
// to the download window, or the no-music panel shown; and the advanced
// search's probe of each post.
#include "MainWindowFixture.h"

#include "common/ErrorReportContext.h"
#include "controls/Controls.h"
#include "download/frmDownload.h"
#include "player/MediaPlayer.h"
#include "report/FrmError.h"
#include "search/ResultState.h"
#include "search/frmMain.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QUrl>
#include <QTreeWidget>
#include <chrono>
#include <thread>

using namespace md;
using namespace md::test;

namespace {

// findMusicAddress looks for an embed tag only after this marker, so every post meant to yield a
// file carries it.
const std::string kMarker = "<!-- 제목 -->";

class PostOpenTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // A music file of 1.5 MB under any name below /files/.
        server.server().Get(R"(/files/.*)", [](const httplib::Request &, httplib::Response &res) {
            // 1572864 bytes is 1.5 × 1048576. The download window shows this size as "1.5".
            res.set_content(std::string(1572864, 'x'), "audio/mpeg");
        });
        // The main window is loaded before each test, so lstResult exists for rows() to fill.
        frmMain::instance().Show();
    }

    frmMain &main() { return frmMain::instance(); }

    // Puts result rows into the list as a search leaves them: `urls` slot n
    // for row n (slot 0 unused).
    void rows(const QStringList &texts, const QStringList &urls)
    {
        for (const QString &t : texts)
            main().lstResult()->addTopLevelItem(new QTreeWidgetItem(QStringList{t}));
        ResultState::get().resultUrls = urls;
        // Whatever rows the list already holds, resultCount is set to the number of texts passed.
        // Tests that reuse the list clear it first.
        ResultState::get().resultCount = static_cast<int16_t>(texts.size());
    }

    void openRow(int row)
    {
        // Rows count from 1 like the resultUrls slots, hence row - 1 for the item. The handler is
        // then called directly, not through the double-click signal.
        main().lstResult()->setCurrentItem(main().lstResult()->topLevelItem(row - 1));
        main().lstResult_DblClick();
    }

    // Every address built here falls under /files/, so the 1.5 MB handler answers it.
    QString attachment(const QString &name) const { return server.url(QStringLiteral("/files/") + name); }
};

} // namespace

TEST_F(PostOpenTest, AttachmentOpensTheDownloadWindowWithNameAndSize)
{
    // The post carries both an embed tag and an attachment-style address. The expected DownURL is
    // the attachment, cut at the encodedAttachFileName separator. The file name shown is expected
    // in its decoded form.
    const std::string body = "<html><body>" + kMarker + "<embed src=\"http://elsewhere/x.mp3\" >"
        + "var f = {u:'" + attachment("%B3%EB%B7%A1.mp3").toStdString()
        + R"(\',\'encodedAttachFileName\':\'x.mp3'} ;</body></html>)";
    server.serve("/post/1", body);
    rows({"첫 글"}, {QString(), server.url("/post/1")});

    openRow(1);

    EXPECT_EQ(ErrorReportContext::get().selectedIndex, 1);
    frmDownload &download = frmDownload::instance();
    ASSERT_TRUE(download.isLoaded());
    EXPECT_EQ(download.DownURL, attachment("%B3%EB%B7%A1.mp3"));
    EXPECT_EQ(download.txtFN()->text(), QStringLiteral("노래.mp3"));
    EXPECT_EQ(download.cpaSize()->caption(), QStringLiteral("1.5"));
    EXPECT_TRUE(main().isLoaded());
    EXPECT_FALSE(main().picError()->isVisible());
}

TEST_F(PostOpenTest, PostsWithoutMusicShowTheNoMusicPanel)
{
    // The embed here stands 9000 blanks after the marker. The test still expects the no-music
    // panel, so an embed that far along is not found.
    std::string longPage = "<html><body>" + kMarker + std::string(9000, ' ') + "<embed src=\""
        + attachment("late.mp3").toStdString() + "\" ></body></html>";
    server.serve("/post/plain", "<html><body>" + kMarker + "<p>글만 있습니다</p></body></html>");
    server.serve("/post/long", longPage);
    rows({"a", "b"}, {QString(), server.url("/post/plain"), server.url("/post/long")});

    for (int row : {1, 2}) {
        // Hiding the panel first makes each check reflect only that row's open.
        main().picError()->hide();
        openRow(row);
        EXPECT_TRUE(main().picError()->isVisibleTo(main().window())) << row;
        EXPECT_EQ(ErrorReportContext::get().selectedIndex, row);
    }
    EXPECT_FALSE(frmDownload::instance().isLoaded());
}

TEST_F(PostOpenTest, KoreanTitleMarkerIsFoundInAnEucKrPage)
{
    // Named by the HTTP charset, by <meta>, or nowhere (read in the code page).
    const struct {
        const char *path;
        std::string meta;
        std::string type;
    } cases[] = {
        {"/post/euc-http", "", "text/html; charset=euc-kr"},
        {"/post/euc-meta", "<meta charset=\"euc-kr\">", "text/html"},
        {"/post/euc-undeclared", "", "text/html"},
    };
    // With the attachment host pointed elsewhere, the served address is not taken as an
    // attachment. It goes through the embed path, which lowercases it, hence the toLower below.
    Settings::setText(QStringLiteral("Services"), QStringLiteral("AttachmentHost"), QStringLiteral("http://files.invalid"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const std::string html = "<html><head>" + c.meta + "</head><body>" + kMarker + "<embed src=\""
            + attachment("song.wma").toStdString() + "\" loop=1></body></html>";
        // The page is encoded as CP949, so the marker only matches if the page is decoded with
        // that code page. The charset is named by the HTTP header, by a meta tag, or not at all.
        server.serve(c.path, codec::encode(QString::fromStdString(html), "CP949").toStdString(), c.type);
        main().lstResult()->clear();
        rows({"euc"}, {QString(), server.url(QString::fromLatin1(c.path))});

        openRow(1);

        ASSERT_TRUE(frmDownload::instance().isLoaded());
        EXPECT_EQ(frmDownload::instance().DownURL, attachment("song.wma").toLower());
        EXPECT_TRUE(main().isLoaded());
        // Unloading lets the next case see that its own open loaded the download window.
        frmDownload::instance().Unload();
    }
}

TEST_F(PostOpenTest, ADoubleClickQueuedAsTheWindowClosesDoesNothing)
{
    server.serve("/post/1", "<html><body>" + kMarker + "<embed src=\"" + attachment("a.mp3").toStdString()
                                + "\" ></body></html>");
    rows({"첫 글"}, {QString(), server.url("/post/1")});
    QTreeWidgetItem *item = main().lstResult()->topLevelItem(0);
    main().lstResult()->setCurrentItem(item);
    // The double-click handler reaches the window only through the event loop. Unloading before
    // processEvents means the handler finds the window already closed.
    emit main().lstResult()->itemDoubleClicked(item, 0);
    // The close box in the same event pass, before the queued click runs.
    main().Unload();
    QCoreApplication::processEvents();

    // No request for the post shows the handler returned before fetching. The empty messages and
    // error location show it raised nothing.
    EXPECT_EQ(server.count("/post/1"), 0);
    EXPECT_FALSE(frmDownload::instance().isLoaded());
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_TRUE(ErrorReportContext::get().errorLocation.isEmpty());
}

TEST_F(PostOpenTest, ExternalSiteRowDoesNothing)
{
    // Preset to 7 to show that opening an external-site row leaves the selected index untouched.
    ErrorReportContext::get().selectedIndex = 7;
    rows({QStringLiteral("[외부 사이트]")}, {});
    openRow(1);
    EXPECT_EQ(ErrorReportContext::get().selectedIndex, 7);
    EXPECT_TRUE(main().isLoaded());
    // rfind with position 0 is a starts-with test: no request may begin with /post.
    for (const auto &r : server.requests())
        EXPECT_NE(r.path.rfind("/post", 0), 0u);
}

TEST_F(PostOpenTest, FailuresAreReportedUnderTheDoubleClickAndCloseTheMainWindow)
{
    server.serve("/post/nomarker", "<html><body><embed src=\"a.mp3\" ></body></html>");
    server.serve("/post/notmusic", "<html><body>" + kMarker + "<embed src=\"" + attachment("clip.swf").toStdString()
                                       + "\" ></body></html>");
    const struct {
        const char *name;
        QStringList urls;
        int row;
    } cases[] = {
        {"no title marker", {QString(), server.url("/post/nomarker")}, 1},
        {"row beyond the post addresses", {QString()}, 1},
    };
    for (const auto &c : cases) {
        // Each failure closes the main window, so it is shown again before the next case.
        if (!main().isLoaded())
            main().Show();
        main().lstResult()->clear();
        rows({"x"}, c.urls);
        openRow(c.row);
        // Both failures are reported under the double-click handler's location code, not under a
        // code of their own.
        EXPECT_EQ(ErrorReportContext::get().errorLocation, QStringLiteral("0x0000008")) << c.name;
        EXPECT_FALSE(main().isLoaded()) << c.name;
        EXPECT_TRUE(FrmError::instance().isLoaded()) << c.name;
    }

    // A refused address in the download window is its warning, not a failure.
    main().Show();
    rows({"swf"}, {QString(), server.url("/post/notmusic")});
    openRow(1);
    ASSERT_FALSE(platform.messages.empty());
    // The swf address reaches the download window, which refuses it with a message box. The main
    // window stays loaded.
    EXPECT_EQ(platform.messages.back().text, QStringLiteral("음악 파일이 아닙니다. "));
    EXPECT_TRUE(main().isLoaded());
}

TEST_F(PostOpenTest, AFailureInTheDownloadWindowIsTheDoubleClicksAndLeavesThatWindowOpen)
{
    // A file whose length is not announced, and one that is not there.
    server.server().Get("/nolength/song.mp3", [](const httplib::Request &, httplib::Response &res) {
        // Chunked transfer sends no Content-Length. The server writes 2000-byte pieces until the
        // offset reaches 10000, five pieces in all.
        res.set_chunked_content_provider("audio/mpeg", [](size_t offset, httplib::DataSink &sink) {
            if (offset >= 10000) {
                sink.done();
                return true;
            }
            const std::string piece(2000, 'x');
            return sink.write(piece.data(), piece.size());
        });
    });
    const struct {
        const char *name;
        QString address;
        QString description; // empty: any description
    } cases[] = {
        {"no length", server.url("/nolength/song.mp3"), QStringLiteral("Type mismatch")},
        {"not found", server.url("/gone/missing.mp3"), QString()},
    };
    frmDownload &download = frmDownload::instance();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!main().isLoaded())
            main().Show();
        download.Show();
        // A marker caption. Finding it unchanged afterwards shows the failing open never wrote a
        // size.
        download.cpaSize()->setCaption(QStringLiteral("before"));
        // Cleared so the checks below see only what this open reported.
        ErrorReportContext::get().errorLocation.clear();
        ErrorReportContext::get().errorDescription.clear();
        const std::string post = std::string("/post/") + c.name;
        server.serve(post, "<html><body>" + kMarker + "<embed src=\"" + c.address.toStdString() + "\" ></body></html>");
        main().lstResult()->clear();
        rows({"x"}, {QString(), server.url(QString::fromStdString(post))});

        openRow(1);

        EXPECT_EQ(ErrorReportContext::get().errorLocation, QStringLiteral("0x0000008"));
        if (c.description.isEmpty())
            EXPECT_FALSE(ErrorReportContext::get().errorDescription.isEmpty());
        else
            EXPECT_EQ(ErrorReportContext::get().errorDescription, c.description);
        EXPECT_FALSE(main().isLoaded());
        EXPECT_TRUE(FrmError::instance().isLoaded());
        // The download window stays, showing the new address but no size.
        ASSERT_TRUE(download.isLoaded());
        EXPECT_EQ(download.DownURL, c.address);
        EXPECT_EQ(download.txtFN()->text(), QUrl(c.address).fileName());
        EXPECT_EQ(download.cpaSize()->caption(), QStringLiteral("before"));
        // The address is set on the window, but its browser is never sent to it.
        EXPECT_NE(download.W()->url(), c.address);
        // Unloading the error window lets the next case detect its own report.
        FrmError::instance().Unload();
    }
}

TEST_F(PostOpenTest, SecondDoubleClickDuringTheFetchEndsBothQuietly)
{
    server.server().Get("/post/slow", [](const httplib::Request &, httplib::Response &res) {
        // The 600 ms delay keeps the fetch waiting long enough for idle turns to run during it.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        res.set_content("<html>" + kMarker + "</html>", "text/html");
    });
    rows({"slow"}, {QString(), server.url("/post/slow")});
    bool clickedAgain = false;
    // Exactly one extra double-click is fired from inside the first one's wait. Both end quietly:
    // the error location is set, the main window closes and no download window opens.
    platform.onIdle = [&] {
        if (!clickedAgain && main().isLoaded()) {
            clickedAgain = true;
            main().lstResult_DblClick();
        }
    };

    openRow(1);

    EXPECT_TRUE(clickedAgain);
    EXPECT_EQ(ErrorReportContext::get().errorLocation, QStringLiteral("0x0000008"));
    EXPECT_FALSE(main().isLoaded());
    EXPECT_FALSE(frmDownload::instance().isLoaded());
}
