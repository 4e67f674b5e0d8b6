// The realtime chart of the main window's load, against chart pages served
// on 127.0.0.1, and a chart row's double click as a search.
#include "common/ErrorReportContext.h"
#include "report/FrmError.h"
#include "search/MainWindowFixture.h"
#include "search/frmMain.h"

#include "controls/Controls.h"

#include <QLineEdit>
#include <algorithm>
#include <QTreeWidget>

using namespace md;
using namespace md::test;

namespace {

// Runs the main window's Show against chart pages from the fixture server, with search requests
// answered from searchPages.
class ChartTest : public MainWindowTest {
protected:
    frmMain &f = frmMain::instance();

    void SetUp() override
    {
        MainWindowTest::SetUp();
        serveSearchPages();
    }

    int chartRequests() { return server.count(kChartPath); }
    // The title and artist columns of row i, or an empty list when the chart has no such row.
    QStringList row(int i) const
    {
        const QTreeWidgetItem *item = f.lstTop()->topLevelItem(i);
        return item ? QStringList{item->text(0), item->text(1)} : QStringList{};
    }
};

// The time caption left in place when no date span was read.
const QString kDefaultTime = QStringLiteral("로딩중...");

} // namespace

// The EUC-KR bytes are announced in both the HTTP header and the page's meta, 99 rows end the load
// after one request, and of the two date spans only the first makes the caption.
TEST_F(ChartTest, FullChartInEucKrIsReadOnce)
{
    chartPages.set({eucKr(page(chartBody(99, "<span class=\"list_date\">2026.12.14 10:00</span>"
                                             "<span class=\"list_date\">later</span>")))},
                   "text/html; charset=euc-kr");
    f.Show();
    EXPECT_EQ(chartRequests(), 1);
    ASSERT_EQ(f.lstTop()->topLevelItemCount(), 99);
    EXPECT_EQ(row(0), (QStringList{"곡 1", "가수 1"}));
    EXPECT_EQ(row(98), (QStringList{"곡 99", "가수 99"}));
    EXPECT_EQ(f.capTime()->caption(), QStringLiteral("2026.12.14 10:00기준의 자료입니다.[실시간]"));
    EXPECT_TRUE(f.window()->isEnabled());
    EXPECT_TRUE(f.picWork()->isHidden());
    const auto requests = server.requests();
    const auto chart = std::find_if(requests.begin(), requests.end(), [](const RecordedRequest &r) { return r.path == kChartPath; });
    ASSERT_NE(chart, requests.end());
    // The chart request carries exactly this query.
    EXPECT_EQ(chart->query, "jt=Real&MenuType=m");
}

// Neither the header nor the page names a charset, so the CP949 bytes must still be read in the
// code page to get the Korean texts back.
TEST_F(ChartTest, ChartThatNamesNoCharsetIsReadInTheCodePage)
{
    const std::string html = "<html><body>" + chartBody(99) + "</body></html>";
    chartPages.set({codec::encode(QString::fromStdString(html), "CP949").toStdString()}, "text/html");
    f.Show();
    ASSERT_EQ(f.lstTop()->topLevelItemCount(), 99);
    EXPECT_EQ(row(0), (QStringList{"곡 1", "가수 1"}));
    EXPECT_EQ(row(98), (QStringList{"곡 99", "가수 99"}));
}

TEST_F(ChartTest, ShortChartIsLoadedAgainUpToTheBound)
{
    // 98 rows every time: loaded again, emptied before each pass, and after
    // the last pass the list shows that pass's rows.
    chartPages.set({page(chartBody(98, ""))});
    f.Show();
    // Each short pass asks again, so the request count reaches the bound and goes no further.
    EXPECT_EQ(chartRequests(), frmMain::kMaxChartPasses);
    EXPECT_EQ(f.lstTop()->topLevelItemCount(), 98);
    EXPECT_EQ(f.capTime()->caption(), kDefaultTime); // no date span
    EXPECT_TRUE(f.window()->isEnabled());
}

// Ten rows on the first pass call for another, and the 100 rows of the second end the load, so
// only two requests are made.
TEST_F(ChartTest, ChartThatFillsUpOnTheSecondPassStops)
{
    chartPages.set({page(chartBody(10)), page(chartBody(100))});
    f.Show();
    EXPECT_EQ(chartRequests(), 2);
    EXPECT_EQ(f.lstTop()->topLevelItemCount(), 100);
}

TEST_F(ChartTest, TheWindowIsDisabledWhileTheChartLoads)
{
    chartPages.set({page(chartBody(10)), page(chartBody(100))});
    // Holding each answer 200 ms gives the platform idle turns while a request is open, and the
    // watcher samples those turns.
    chartPages.delayMs = 200;
    WhileAnswering seen;
    watchWhileAnswering(chartPages, seen);
    f.Show();
    // Cleared as soon as Show returns so turns after the load are not counted.
    platform.onIdle = nullptr;
    EXPECT_EQ(chartRequests(), 2);
    EXPECT_GT(seen.turns, 0);
    // Every sampled turn saw the window disabled, yet it is enabled again once Show returns.
    EXPECT_EQ(seen.enabled, 0);
    EXPECT_TRUE(f.window()->isEnabled());
}

TEST_F(ChartTest, RememberedTitleCarriesAcrossPasses)
{
    // An artist before any title, then a title followed by two artists.
    const std::string body = "<a href=\"/artist.asp?id=0\">A0</a>"
                             "<a href=\"#\" onclick=\"playMusicSong('1')\">T1</a>"
                             "<a href=\"/artist.asp?id=1\">A1</a><a href=\"/artist.asp?id=2\">A2</a>"
                             "<a href=\"/artist.asp?id=3\" onclick=\"playMusicSong('3')\">Both</a>";
    chartPages.set({page(body)});
    f.Show();
    // Four rows are short of the full chart, so every pass is made.
    EXPECT_EQ(chartRequests(), frmMain::kMaxChartPasses);
    // The last pass: the first artist takes the title left by the pass before.
    ASSERT_EQ(f.lstTop()->topLevelItemCount(), 4);
    EXPECT_EQ(row(0), (QStringList{"Both", "A0"}));
    EXPECT_EQ(row(1), (QStringList{"T1", "A1"}));
    EXPECT_EQ(row(2), (QStringList{"T1", "A2"}));
    // A link that is both a title and an artist fills both columns of one row.
    EXPECT_EQ(row(3), (QStringList{"Both", "Both"}));
}

TEST_F(ChartTest, UnreachableChartLeavesTheWindowUsable)
{
    // The chart host is pointed at a port that refuses connections.
    RefusingPort gone;
    Settings::setText(QStringLiteral("Services"), QStringLiteral("ChartHost"), gone.base());
    f.Show();
    ASSERT_TRUE(f.isLoaded());
    EXPECT_TRUE(f.window()->isEnabled());
    EXPECT_EQ(f.capTime()->caption(), kDefaultTime);
    EXPECT_EQ(f.lstTop()->topLevelItemCount(), 0);
    EXPECT_TRUE(f.picWork()->isHidden());
    EXPECT_EQ(f.lstResult()->columnWidth(0), f.lstResult()->width()); // the load went on
    // A chart that cannot be reached records no error location.
    EXPECT_TRUE(ErrorReportContext::get().errorLocation.isEmpty());
}

TEST_F(ChartTest, ChartThatNeverAnswersEndsWithinTheTimeLimitPerPass)
{
    // A limit of 1 against answers held for 1500 ms makes each pass run out, and TearDown's
    // release cuts the held answers short.
    Settings::setText(QStringLiteral("Services"), QStringLiteral("BrowserTimeout"), QStringLiteral("1"));
    chartPages.delayMs = 1500;
    f.Show();
    ASSERT_TRUE(f.isLoaded());
    EXPECT_TRUE(f.window()->isEnabled());
    EXPECT_EQ(f.capTime()->caption(), kDefaultTime);
    EXPECT_TRUE(ErrorReportContext::get().errorLocation.isEmpty());
}

TEST_F(ChartTest, WindowClosedDuringTheChartStopsItAtOnce)
{
    bool closed = false;
    // The first idle turn after a chart request arrives unloads the window, and the closed flag
    // keeps it to once.
    platform.onIdle = [&] {
        if (!closed && chartRequests() > 0) {
            closed = true;
            f.Unload();
        }
    };
    chartPages.set({page(chartBody(3))}); // would load five times
    f.Show();
    platform.onIdle = nullptr;
    EXPECT_TRUE(closed);
    EXPECT_FALSE(f.isLoaded());
    // Only the one request was made, so unloading stops further passes, and no error window
    // opened.
    EXPECT_EQ(chartRequests(), 1);
    EXPECT_FALSE(FrmError::instance().isLoaded());
}

TEST_F(ChartTest, DoubleClickSearchesArtistAndTitle)
{
    chartPages.set({page("<a onclick=\"playMusicSong('1')\">T</a><a href=\"/artist.asp?a=1\">A</a>"
                         "<a onclick=\"playMusicSong('2')\">Solo</a><a href=\"/artist.asp?a=2\"></a>")});
    searchPages.set({page(titleNum("1-1") + resultLink("A T 듣기", server.base().toStdString() + "/fan?&logNo=3"))});
    f.Show();
    ASSERT_EQ(f.lstTop()->topLevelItemCount(), 2);
    // The page number is set to 7 beforehand, yet the search asks for start " 01", so a search
    // from the chart begins at the first page.
    ErrorReportContext::get().pageNumber = 7;
    f.lstTop()->setCurrentItem(f.lstTop()->topLevelItem(0));
    f.lstTop_DblClick();
    // The keyword is the artist, a blank, then the title.
    EXPECT_EQ(f.txtKeyword()->text(), QStringLiteral("A T"));
    const auto queries = searchQueries();
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_TRUE(server.requests().back().query.find("&query=A+T&start=") != std::string::npos);
    EXPECT_EQ(queries.back().queryItemValue(QStringLiteral("start"), QUrl::FullyDecoded), QStringLiteral(" 01"));
    ASSERT_EQ(f.lstResult()->topLevelItemCount(), 1);
    EXPECT_EQ(f.lstResult()->topLevelItem(0)->text(0), QStringLiteral("A T 듣기"));

    // An empty artist leaves the keyword beginning with the blank.
    f.lstTop()->setCurrentItem(f.lstTop()->topLevelItem(1));
    f.lstTop_DblClick();
    EXPECT_EQ(f.txtKeyword()->text(), QStringLiteral(" Solo"));
}

// The default 99-row chart from the base fixture supplies row 0, and the empty title_num on the
// search page fails the search, which is reported under the search's location, unloads the main
// window and loads the error window.
TEST_F(ChartTest, FailingSearchFromTheChartIsReportedAsTheSearch)
{
    searchPages.set({page(titleNum("") + resultLink("x", server.base().toStdString() + "/a?&logNo=1"))});
    f.Show();
    f.lstTop()->setCurrentItem(f.lstTop()->topLevelItem(0));
    f.lstTop_DblClick();
    EXPECT_EQ(ErrorReportContext::get().errorLocation, QStringLiteral("0x0000004"));
    EXPECT_FALSE(f.isLoaded());
    EXPECT_TRUE(FrmError::instance().isLoaded());
}

// With an empty chart there is no current row, so the double click fails under its own location
// before any search request is sent.
TEST_F(ChartTest, DoubleClickWithoutARowIsItsOwnFailure)
{
    chartPages.set({page("")});
    f.Show();
    f.lstTop_DblClick();
    EXPECT_EQ(ErrorReportContext::get().errorLocation, QStringLiteral("0x0000009"));
    EXPECT_FALSE(f.isLoaded());
    EXPECT_TRUE(FrmError::instance().isLoaded());
    EXPECT_TRUE(searchQueries().empty());
}
