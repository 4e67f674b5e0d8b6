// Result and chart pages built to make the main window's walks cost the
// square of the page: links nested inside <svg> (where anchors really nest),
// result links nested the same way, and count spans nested in one another,
// each over a long text. Every element's text is paid once per page, so the
// window goes on ticking; each row is followed by an ordinary page.
#include "search/MainWindowFixture.h"
#include "search/frmMain.h"
#include "support/TickGaps.h"

#include "network/WebBrowser.h"

#include <QTreeWidget>

#include <iostream>

using namespace md;
using namespace md::test;

namespace {

std::string repeated(const std::string &s, int n)
{
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

class HostilePages : public MainWindowTest {
protected:
    frmMain &f = frmMain::instance();

    void SetUp() override
    {
        MainWindowTest::SetUp();
        serveSearchPages();
        f.Show();
        ASSERT_TRUE(f.isLoaded());
    }
};

} // namespace

TEST_F(HostilePages, NestedElementsCostTheirPageOnce)
{
    constexpr int kNested = 600;
    const std::string text = repeated("노래 가사 lorem ipsum ", 24000); // about 600 KB
    const std::string blog = server.base().toStdString() + "/tune_lover?Redirect=Log&logNo=";
    const std::string redirect = "return goCR(this,'rd','u='+urlencode('post')+'&r=1');";
    const std::string ordinarySearch =
        page(titleNum("1-2 / 2건") + resultLink("봄날의 노래", blog + "1") + resultLink("가을 편지", blog + "2"));
    // A realistic cap: a few thousand characters is no title.
    const int cap = static_cast<int>(DomElement::kMaxShownText);

    struct Case {
        const char *name;
        bool chart; // the page is the chart's, else a result page
        std::string body;
        int rows;       // rows the window takes from it
        int longestRow; // characters of its longest row
    } cases[] = {
        {"links nested in svg", false, "<svg>" + repeated("<a href=\"/x\">a ", kNested) + text, 0, 0},
        {"result links nested in svg", false,
         "<svg>" + repeated("<a class=\"link\" href=\"" + blog + "7\" onclick=\"" + redirect + "\">제목 ", kNested) +
             text,
         kNested, cap},
        {"count spans nested in one another", false, repeated("<span class=\"title_num\">1-0 / ", kNested) + text, 0,
         0},
        {"chart links nested in svg", true,
         "<svg>" + repeated("<a href=\"/artist.asp?x=1\" onclick=\"playMusicSong('1')\">가수 ", kNested) + text,
         kNested, cap},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTreeWidget *list = c.chart ? f.lstTop() : f.lstResult();
        (c.chart ? chartPages : searchPages).set({page(c.body)});
        TickGaps gaps(1);
        if (c.chart)
            f.refreshTop();
        else
            f.cmdSearch_Click();
        const double still = gaps.longestMs();
        std::cout << "[ still    ] " << c.name << ": " << still << " ms\n";
        ASSERT_TRUE(f.isLoaded());
        EXPECT_LT(still, 1000) << "the window stood still while it walked the page";
        ASSERT_EQ(list->topLevelItemCount(), c.rows);
        int longest = 0;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            longest = std::max<int>(longest, list->topLevelItem(i)->text(c.chart ? 1 : 0).size());
        EXPECT_EQ(longest, c.longestRow);
        if (c.rows > 0)
            EXPECT_TRUE(list->topLevelItem(c.rows - 1)
                            ->text(c.chart ? 1 : 0)
                            .startsWith(c.chart ? QStringLiteral("가수 노래") : QStringLiteral("제목 노래")));

        // The ordinary pages read as ever.
        searchPages.set({ordinarySearch});
        f.cmdSearch_Click();
        EXPECT_EQ(f.lstResult()->topLevelItemCount(), 2);
        EXPECT_EQ(f.lstResult()->topLevelItem(1)->text(0), QStringLiteral("가을 편지"));
        chartPages.set({page(chartBody(99))});
        f.refreshTop();
        ASSERT_EQ(f.lstTop()->topLevelItemCount(), 99);
        EXPECT_EQ(f.lstTop()->topLevelItem(98)->text(1), QStringLiteral("가수 99"));
    }
}
