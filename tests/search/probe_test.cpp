// The advanced search: each blog post of a result page is fetched, its music
// file played silently until the player tells its bit rate, and the row
// shows the figure and the file type, or why there is none.
#include "MainWindowFixture.h"

#include "common/ErrorReportContext.h"
#include "player/MediaPlayer.h"
#include "report/FrmError.h"
#include "search/frmMain.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTreeWidget>
#include <chrono>
#include <thread>

using namespace md;
using namespace md::test;

namespace {

const std::string kMarker = "<!-- 제목 -->";

std::string post(const std::string &afterMarker)
{
    return "<html><head><meta charset=\"utf-8\"></head><body>" + kMarker + afterMarker + "</body></html>";
}

class ProbeTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Settings::setText(QStringLiteral("Services"), QStringLiteral("AttachmentHost"), QStringLiteral("http://files.invalid"));
        server.serveFile("/files/tone.mp3", QStringLiteral("sound/tone.mp3"), "audio/mpeg");
        // Answers its headers and then nothing: the player never learns a bit rate.
        server.server().Get("/files/never.mp3", [](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(
                1000000, "audio/mpeg", [](size_t, size_t, httplib::DataSink &) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    return true;
                });
        });
        server.serve("/post/music", post("<embed src=\"" + server.url("/files/tone.mp3").toStdString() + "\" >"));
        server.serve("/post/none", post("<p>no music</p>"));
        server.serve("/post/never", post("<embed src=\"" + server.url("/files/never.mp3").toStdString() + "\" >"));
        server.serve("/post/broken", "<html><body>no marker</body></html>");

        // The clock follows real time, except while the probe waits on the file
        // that never answers: then each turn counts a tenth of a second.
        platform.step = 0;
        m_real.start();
        platform.onIdle = [this] {
            frmMain &m = frmMain::instance();
            if (m.isLoaded() && m.Wp() && m.Wp()->url().endsWith(QLatin1String("never.mp3")))
                m_fast += 0.1;
            platform.clock = 36000.0 + m_real.elapsed() / 1000.0 + m_fast;
        };
        frmMain::instance().Show();
    }

    void searchPage(const std::vector<std::string> &posts)
    {
        std::string body;
        for (const std::string &p : posts)
            body += resultLink("글 " + p, blog().toStdString() + "/user?Redirect=Log&logNo=" + p, "link",
                               "return goCR(this,'rd','u='+urlencode('" + p + "')+'&r=1');");
        body += titleNum("1-" + std::to_string(posts.size()) + " / 99건");
        server.serve(kSearchPath, page(body));
    }

    QElapsedTimer m_real;
    double m_fast = 0;
};

// The post address the window builds for "logNo=N" links is
// blog + "/PostView.nhn?blogId=user&logNo=N".
void servePostView(TestServer &server, const std::map<std::string, std::string> &byLogNo)
{
    server.server().Get("/PostView.nhn", [&server, byLogNo](const httplib::Request &req, httplib::Response &res) {
        const auto it = byLogNo.find(req.get_param_value("logNo"));
        if (it == byLogNo.end()) {
            res.status = 404;
            return;
        }
        res.set_redirect(server.url(QString::fromStdString(it->second)).toStdString());
    });
}

} // namespace

TEST_F(ProbeTest, RowsShowBitRateAndTypeOrWhyNot)
{
    searchPage({"1", "2", "3"});
    servePostView(server, {{"1", "/post/music"}, {"2", "/post/none"}, {"3", "/post/never"}});
    frmMain &m = frmMain::instance();
    m.chkType()->setChecked(true);
    m.txtKeyword()->setText(QStringLiteral("tone"));

    m.cmdSearch_Click();

    ASSERT_TRUE(m.isLoaded());
    ASSERT_EQ(m.lstResult()->topLevelItemCount(), 3);
    const QTreeWidgetItem *music = m.lstResult()->topLevelItem(0);
    EXPECT_EQ(music->text(0), QStringLiteral("[125kb/s, mp3] 글 1"));
    EXPECT_EQ(music->foreground(0).color(), QColor(100, 230, 230));
    EXPECT_EQ(m.lstResult()->topLevelItem(1)->text(0), QStringLiteral("[파일없음]글 2"));
    EXPECT_EQ(m.lstResult()->topLevelItem(1)->foreground(0).color(), QColor(255, 0, 0));
    EXPECT_EQ(m.lstResult()->topLevelItem(2)->text(0), QStringLiteral("[TimeOut] 글 3"));
    EXPECT_EQ(m.lstResult()->topLevelItem(2)->foreground(0).color(), QColor(255, 0, 0));
    // The probe player goes on with the last file; it is never stopped.
    EXPECT_TRUE(m.Wp()->url().endsWith(QLatin1String("never.mp3")));
    EXPECT_TRUE(m.window()->isEnabled());
}

TEST_F(ProbeTest, FailingPostEndsTheSearchUnderItsOwnCode)
{
    searchPage({"1", "2"});
    servePostView(server, {{"1", "/post/broken"}, {"2", "/post/none"}});
    frmMain &m = frmMain::instance();
    m.chkType()->setChecked(true);

    m.cmdSearch_Click();

    EXPECT_EQ(ErrorReportContext::get().errorLocation, QStringLiteral("0xCAE3"));
    EXPECT_FALSE(m.isLoaded());
    EXPECT_TRUE(FrmError::instance().isLoaded());
    // The walk stopped at the failing post: the second was never fetched.
    EXPECT_EQ(server.count("/post/none"), 0);
}
