// The blog search in the main window, against result pages served on
// 127.0.0.1: addresses, paging, rows and post addresses, the count check
// with its reloads, failures in the handler trap, and a window closed under
// a running search.
#include "common/ErrorReportContext.h"
#include "common/URLTools.h"
#include "controls/Controls.h"
#include "report/FrmError.h"
#include "search/MainWindowFixture.h"
#include "search/ResultState.h"
#include "search/SearchPage.h"
#include "search/frmMain.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <thread>

using namespace md;
using namespace md::test;

namespace {

// Adds to the main-window fixture a main window that is already shown, with search pages served,
// and helpers that read back what a search did: the start value it sent, the row texts, the row
// colours and the expected post addresses.
class SearchTest : public MainWindowTest {
protected:
    // Both are singletons shared by every test; the tests write ctx.pageNumber directly to put
    // paging anywhere without clicking there.
    frmMain &f = frmMain::instance();
    ErrorReportContext &ctx = ErrorReportContext::get();

    // The order matters: the base fixture first, then the served pages, then the window; the
    // assertion stops the test if the window did not load.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        serveSearchPages();
        f.Show();
        ASSERT_TRUE(f.isLoaded());
    }

    // Builds a link on the local server in the form id?Redirect=Log&logNo=number, which the search
    // turns into a blog row; ("one", "a", "1") gives base + "/a?Redirect=Log&logNo=1".
    std::string blogLink(const std::string &text, const std::string &id, const std::string &number)
    {
        return resultLink(text, server.base().toStdString() + "/" + id + "?Redirect=Log&logNo=" + number);
    }

    // The expected post address for a blog row; the number may carry a tail, so post("tune_lover",
    // "2201&from=x") gives blog() + "/PostView.nhn?blogId=tune_lover&logNo=2201&from=x".
    QString post(const QString &id, const QString &number) const
    {
        return blog() + QStringLiteral("/PostView.nhn?blogId=") + id + QStringLiteral("&logNo=") + number;
    }

    // Column 0 of each top-level row of the result list, from top to bottom.
    QStringList rowTexts() const
    {
        QStringList out;
        for (int i = 0; i < f.lstResult()->topLevelItemCount(); ++i)
            out << f.lstResult()->topLevelItem(i)->text(0);
        return out;
    }

    // True only for pure red, the colour these tests expect on external-site rows.
    bool rowIsRed(int row) const
    {
        return f.lstResult()->topLevelItem(row)->foreground(0).color() == QColor(255, 0, 0);
    }

    // The start value of the last search request, its blank decoded.
    QString lastStartValue()
    {
        const auto q = searchQueries();
        // With no search request yet, this gives a null string instead of reading back() of an
        // empty list.
        return q.empty() ? QString() : q.back().queryItemValue(QStringLiteral("start"), QUrl::FullyDecoded);
    }
};

} // namespace

TEST_F(SearchTest, PagingBuildsEachAddressAndStaysWithinItsLimits)
{
    searchPages.set({page(titleNum("1-1 / 1건") + blogLink("one", "a", "1"))});
    f.txtKeyword()->setText(QStringLiteral("abc"));

    f.cmdPrev_Click(); // before any search, page 0: nothing
    EXPECT_TRUE(searchQueries().empty());

    f.cmdSearch_Click();
    ASSERT_EQ(searchQueries().size(), 1u);
    const auto items = searchQueries().back().queryItems(QUrl::FullyDecoded);
    // The start value is the page number with a blank before it and "1" after it, so page 0 gives
    // " 01".
    const QList<QPair<QString, QString>> expected = {
        {"where", "post"}, {"sm", "tab_pge"}, {"query", "abc"}, {"start", " 01"}, {"st", "sim"},
        {"date_option", "-1"}, {"date_from", ""}, {"date_to", ""}, {"dup_remove", "2"}, {"post_blogid", ""}};
    EXPECT_EQ(items, expected);
    EXPECT_EQ(shownDigit(f, f.imgA()), 0);
    EXPECT_EQ(shownDigit(f, f.imgB()), 1);

    // Each step sets the page, clicks once and checks the result; before 9 plus next gives page
    // 10, start " 101", and the pictures show 11, so 1 and 1; before 10 plus prev gives page 9,
    // start " 91", shown as 10, so 1 and 0.
    const struct { int16_t before; bool next; const char *start; int a; int b; } steps[] = {
        {0, true, " 11", 0, 2}, {9, true, " 101", 1, 1}, {10, false, " 91", 1, 0}, {98, true, " 991", 1, 0},
    };
    for (const auto &s : steps) {
        ctx.pageNumber = s.before;
        s.next ? f.cmdNext_Click() : f.cmdPrev_Click();
        EXPECT_EQ(lastStartValue(), QLatin1String(s.start));
        EXPECT_EQ(ctx.pageNumber, s.before + (s.next ? 1 : -1));
        EXPECT_EQ(shownDigit(f, f.imgA()), s.a) << s.start;
        EXPECT_EQ(shownDigit(f, f.imgB()), s.b) << s.start;
    }
    // Page 99 (shown as 1 and 0): the next button does nothing.
    const size_t requests = searchQueries().size();
    f.cmdNext_Click();
    EXPECT_EQ(searchQueries().size(), requests);
    EXPECT_EQ(ctx.pageNumber, 99);
    EXPECT_EQ(shownDigit(f, f.imgA()), 1);
    EXPECT_EQ(shownDigit(f, f.imgB()), 0);

    // The search button always loads page 0, from wherever paging stood.
    f.cmdSearch_Click();
    EXPECT_EQ(lastStartValue(), QStringLiteral(" 01"));
    EXPECT_EQ(ctx.pageNumber, 0);
    // The window is enabled again and the busy picture hidden once the search ends.
    EXPECT_TRUE(f.window()->isEnabled());
    EXPECT_TRUE(f.picWork()->isHidden());
}

TEST_F(SearchTest, TheWindowIsDisabledWhileThePageLoads)
{
    // The count check reloads once: both passes are watched.
    searchPages.set({page(titleNum("1-2 / 2건") + blogLink("one", "a", "1")),
                     page(titleNum("1-1 / 1건") + blogLink("one", "a", "1"))});
    // The delayed answer lets the event loop turn while the page loads, which gives the watcher
    // turns to record.
    searchPages.delayMs = 200;
    f.txtKeyword()->setText(QStringLiteral("abc"));
    WhileAnswering seen;
    watchWhileAnswering(searchPages, seen);
    f.cmdSearch_Click();
    // The hook captures seen, a local of this test, so it is cleared before seen goes out of
    // scope.
    platform.onIdle = nullptr;
    // The first page announces 2 rows but holds one link, so the count check loads again; the
    // second announces 1, holds 1, and stops.
    EXPECT_EQ(searchQueries().size(), 2u);
    EXPECT_GT(seen.turns, 0);
    EXPECT_EQ(seen.enabled, 0);
    EXPECT_TRUE(f.window()->isEnabled());
}

TEST_F(SearchTest, KoreanAndEmptyKeywordsGoOutEncoded)
{
    searchPages.set({page(blogLink("one", "a", "1"))});
    // Reads the newest search request from the server's own log, as it was sent and not decoded.
    const auto rawQuery = [&] {
        const auto r = server.requests();
        for (auto it = r.rbegin(); it != r.rend(); ++it)
            if (it->path == kSearchPath)
                return QString::fromStdString(it->query);
        return QString();
    };
    f.txtKeyword()->setText(QStringLiteral("봄날 노래"));
    f.cmdSearch_Click();
    // The Korean keyword must appear percent-encoded between "&query=" and "&start=".
    EXPECT_TRUE(rawQuery().contains(QStringLiteral("&query=") + URLEncode(QStringLiteral("봄날 노래"))
                                    + QStringLiteral("&start=")))
        << rawQuery().toStdString();
    EXPECT_EQ(ctx.lastKeyword, QStringLiteral("봄날 노래"));

    f.txtKeyword()->clear();
    f.cmdSearch_Click();
    EXPECT_TRUE(rawQuery().contains(QStringLiteral("&query=&start="))) << rawQuery().toStdString();
    EXPECT_EQ(ctx.lastKeyword, QString());
}

TEST_F(SearchTest, EnterSearchesWithAnyShiftAndNoOtherKeyDoes)
{
    searchPages.set({page(blogLink("one", "a", "1"))});
    QTest::keyClick(f.txtKeyword(), Qt::Key_A);
    EXPECT_EQ(f.txtKeyword()->text(), QStringLiteral("a"));
    EXPECT_TRUE(searchQueries().empty());
    // Page 5 is set first, so the start value " 01" below shows that Enter searches from page 0.
    ctx.pageNumber = 5;
    QTest::keyClick(f.txtKeyword(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(searchQueries().size(), 1u);
    EXPECT_EQ(lastStartValue(), QStringLiteral(" 01"));
    // Key code 13 with shift state 7 still searches and comes back unchanged through the
    // reference.
    int16_t code = 13;
    f.txtKeyword_KeyDown(code, 7);
    EXPECT_EQ(code, 13);
    EXPECT_EQ(searchQueries().size(), 2u);
    code = 65;
    f.txtKeyword_KeyDown(code, 0);
    EXPECT_EQ(searchQueries().size(), 2u);
}

TEST_F(SearchTest, RowsAndPostAddressesFollowTheLinksTaken)
{
    const std::string base = server.base().toStdString();
    std::string body = titleNum("1-3 / 3건");
    // Of these links, the first five are skipped (class letter case, a second class, an onclick
    // without the redirect call, an empty onclick, empty text); the cafe link and the one without
    // an address become external rows.
    body += resultLink("wrong case", base + "/x?&logNo=1", "Link");
    body += resultLink("two classes", base + "/x?&logNo=1", "link other");
    body += resultLink("no redirect", base + "/x?&logNo=1", "link", "go(this)");
    body += resultLink("no onclick", base + "/x?&logNo=1", "link", "");
    body += resultLink("", base + "/x?&logNo=1");
    body += resultLink("Cafe row", "http://cafe.example.invalid/x");
    body += resultLink("봄날의 노래", base + "/tune_lover?Redirect=Log&logNo=2201&from=x");
    body += "<a class=\"link\" onclick=\"goCR(this,'rd','u='+urlencode('z'))\">No address</a>";
    searchPages.set({page(body)});

    f.cmdSearch_Click();
    // Skipped links make no row, so three rows remain; only the blog row is not red.
    EXPECT_EQ(rowTexts(), (QStringList{"[외부 사이트]", "봄날의 노래", "[외부 사이트]"}));
    EXPECT_TRUE(rowIsRed(0));
    EXPECT_FALSE(rowIsRed(1));
    EXPECT_TRUE(rowIsRed(2));
    EXPECT_EQ(ResultState::get().resultCount, 3);
    // The blog row is the second row, so its address sits at index 2 and indexes 0 and 1 stay
    // empty.
    EXPECT_EQ(ResultState::get().resultUrls, (QStringList{QString(), QString(), post("tune_lover", "2201&from=x")}));
    EXPECT_EQ(searchQueries().size(), 1u); // the count matched: no reload

    // The next page holds no blog row: the addresses go back to no elements.
    searchPages.set({page(resultLink("Cafe", "http://cafe.example.invalid/y"))});
    f.cmdNext_Click();
    EXPECT_EQ(rowTexts(), QStringList{"[외부 사이트]"});
    EXPECT_EQ(ResultState::get().resultCount, 1);
    // With no blog row, no slot is made, so the list stays empty rather than holding empty
    // strings.
    EXPECT_TRUE(ResultState::get().resultUrls.isEmpty());
}

TEST_F(SearchTest, ResultPageThatNamesNoCharsetIsReadInTheCodePage)
{
    const std::string html = "<html><body>" + titleNum("1-2 / 2건")
        + blogLink("봄날의 노래", "tune_lover", "2201") + blogLink("가을 편지", "tune_lover", "2202") + "</body></html>";
    // The body is encoded in CP949 and served as text/html with no charset named; the rows must
    // still read as the Korean titles.
    searchPages.set({codec::encode(QString::fromStdString(html), "CP949").toStdString()}, "text/html");

    f.cmdSearch_Click();
    EXPECT_EQ(rowTexts(), (QStringList{"봄날의 노래", "가을 편지"}));
    EXPECT_EQ(searchQueries().size(), 1u); // the count was read too: no reload
}

TEST_F(SearchTest, ANewListShowsFromItsFirstRow)
{
    auto rowsPage = [this](const std::string &word) {
        std::string body;
        // Sixty rows make the list long enough to scroll.
        for (int i = 1; i <= 60; ++i)
            body += blogLink(word + " " + std::to_string(i), "tune_lover", std::to_string(i));
        return page(body);
    };
    QScrollBar *bar = f.lstResult()->verticalScrollBar();
    searchPages.set({rowsPage("first")});
    f.cmdSearch_Click();
    // Events are processed so the scroll bar's range is updated before it is read.
    QCoreApplication::processEvents();
    ASSERT_GT(bar->maximum(), 0) << "the list must be long enough to scroll";
    bar->setValue(bar->maximum());

    // A new search, and a search from a chart row.
    searchPages.set({rowsPage("second")});
    f.cmdSearch_Click();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
    // The first row is the one drawn at the list's top corner, so the view really shows it.
    EXPECT_EQ(f.lstResult()->itemAt(QPoint(1, 1)), f.lstResult()->topLevelItem(0));

    bar->setValue(bar->maximum());
    searchPages.set({rowsPage("third")});
    // A double click on the first chart row starts a search of its own.
    f.lstTop()->setCurrentItem(f.lstTop()->topLevelItem(0));
    f.lstTop_DblClick();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.lstResult()->topLevelItem(0)->text(0), QStringLiteral("third 1"));
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(SearchTest, CountCheckReloadsWithinItsBound)
{
    const std::string three = blogLink("a", "a", "1") + blogLink("b", "b", "2") + blogLink("c", "c", "3");
    const std::string two = blogLink("a", "a", "1") + blogLink("b", "b", "2");
    // Worked cases: "1-3 / 9" announces 3 rows and three links match in one request; "1-4"
    // announces 4 but never gets them, so passes stop at the bound and the 2 rows of the last pass
    // stay; two count spans, 3 and 2, cannot both match the three links.
    const struct { const char *what; std::vector<std::string> pages; size_t requests; int rows; } cases[] = {
        {"matches at once", {page(titleNum("1 - 3 / 9") + three)}, 1, 3},
        {"short, then whole", {page(titleNum("1-3 / 9") + two), page(titleNum("1-3 / 9") + three)}, 2, 3},
        {"never matches: bound, last pass stands",
         {page(titleNum("1-4") + three), page(titleNum("1-4") + two)}, frmMain::kMaxSearchPasses, 2},
        {"every span is checked", {page(titleNum("1-3") + titleNum("1-2") + three)}, frmMain::kMaxSearchPasses, 3},
        {"no count on the page", {page(two)}, 1, 2},
        {"no links, count announced", {page(titleNum("1-10 / 100"))}, frmMain::kMaxSearchPasses, 0},
    };
    for (const auto &c : cases) {
        searchPages.set(c.pages);
        const size_t before = searchQueries().size();
        f.txtKeyword()->setText(QString::fromLatin1(c.what));
        f.cmdSearch_Click();
        ASSERT_TRUE(f.isLoaded()) << c.what;
        EXPECT_EQ(searchQueries().size() - before, c.requests) << c.what;
        EXPECT_EQ(f.lstResult()->topLevelItemCount(), c.rows) << c.what;
        EXPECT_EQ(ResultState::get().resultCount, c.rows) << c.what;
        EXPECT_EQ(ctx.lastKeyword, QString::fromLatin1(c.what));
        EXPECT_TRUE(f.window()->isEnabled()) << c.what;
        // Every search returns to page 0, which is shown as page 1.
        EXPECT_EQ(shownDigit(f, f.imgB()), 1) << c.what;
    }
    EXPECT_TRUE(ResultState::get().resultUrls.isEmpty()); // the last case took no link
}

TEST_F(SearchTest, FailuresEndInTheTrapOfTheStartingCommand)
{
    const std::string base = server.base().toStdString();
    const std::string row = blogLink("a", "a", "1");
    // The first two counts fail to read (no number, no dash), the third goes beyond 16 bits, and
    // the fourth link has no "?", so its id cannot be cut out.
    const struct { std::string body; const char *description; } failures[] = {
        {titleNum("") + row, "Subscript out of range"},
        {titleNum("10 / 20") + row, "Subscript out of range"},
        {titleNum("1-40000") + row, "Overflow"},
        {resultLink("no query", base + "/noquery"), "Invalid procedure call or argument"},
    };
    enum Start { Search, Next, Prev, Enter };
    // Each way of starting a search, with the error location it must record; Search and Enter
    // share a code.
    const struct { Start start; const char *code; } starters[] = {
        {Search, "0x0000004"}, {Next, "0x0000002"}, {Prev, "0x0000003"}, {Enter, "0x0000004"},
    };
    for (const auto &fail : failures) {
        for (const auto &s : starters) {
            // A failure unloads the main window, so each round shows it again first.
            if (!f.isLoaded())
                f.Show();
            ASSERT_TRUE(f.isLoaded());
            searchPages.set({page(fail.body)});
            ctx.errorLocation.clear();
            ctx.errorDescription.clear();
            // Page 3 makes the pages left by Next (4), Prev (2) and a new search (0) all differ.
            ctx.pageNumber = 3;
            // The key handler takes the code by reference, so it needs a variable.
            int16_t enter = 13;
            switch (s.start) {
            case Search: f.cmdSearch_Click(); break;
            case Next: f.cmdNext_Click(); break;
            case Prev: f.cmdPrev_Click(); break;
            case Enter: f.txtKeyword_KeyDown(enter, 0); break;
            }
            EXPECT_EQ(ctx.errorLocation, QLatin1String(s.code)) << fail.description;
            EXPECT_EQ(ctx.errorDescription, QLatin1String(fail.description)) << s.code;
            EXPECT_FALSE(f.isLoaded()) << s.code;
            EXPECT_TRUE(FrmError::instance().isLoaded());
            // The command's new page stays for the report.
            EXPECT_EQ(ctx.pageNumber, s.start == Next ? 4 : s.start == Prev ? 2 : 0);
        }
    }
}

TEST_F(SearchTest, KeywordTheEncoderCannotTakeIsAFailureOfTheSearch)
{
    // The longest text the keyword box holds is one past the encoder's counter.
    f.txtKeyword()->setText(QString(f.txtKeyword()->maxLength(), QLatin1Char('a')));
    // 32767 characters is the length the keyword box holds, set through maxLength.
    ASSERT_EQ(f.txtKeyword()->text().size(), 32767);
    f.cmdSearch_Click();
    EXPECT_EQ(ctx.errorLocation, QStringLiteral("0x0000004"));
    EXPECT_EQ(ctx.errorDescription, QStringLiteral("Overflow"));
    EXPECT_FALSE(f.isLoaded());
    // The failure comes before any request reaches the server.
    EXPECT_TRUE(searchQueries().empty());
}

TEST_F(SearchTest, PageThatNeverFinishesIsAFailureOfTheSearch)
{
    // The page answers after 2500 ms, so under this timeout setting the load does not finish, and
    // the error text says so.
    Settings::setText(QStringLiteral("Services"), QStringLiteral("BrowserTimeout"), QStringLiteral("1"));
    searchPages.delayMs = 2500;
    f.cmdSearch_Click();
    EXPECT_EQ(ctx.errorLocation, QStringLiteral("0x0000004"));
    EXPECT_TRUE(ctx.errorDescription.contains(QStringLiteral("did not load"))) << ctx.errorDescription.toStdString();
    EXPECT_FALSE(f.isLoaded());
    EXPECT_TRUE(FrmError::instance().isLoaded());
}

TEST_F(SearchTest, WindowClosedUnderARunningSearchStopsItQuietly)
{
    searchPages.set({page(titleNum("1-1") + blogLink("one", "a", "1"))});
    // Closed during the busy panel's slide, or while the page loads.
    for (const bool afterRequest : {false, true}) {
        if (!f.isLoaded())
            f.Show();
        ctx.errorLocation.clear();
        bool closed = false;
        // The hook closes the window once: on its first idle turn, or, when afterRequest is set,
        // only after the server has logged a search request.
        platform.onIdle = [&] {
            if (!closed && (!afterRequest || !searchQueries().empty())) {
                closed = true;
                f.Unload();
            }
        };
        f.cmdSearch_Click();
        platform.onIdle = nullptr;
        EXPECT_TRUE(closed);
        EXPECT_FALSE(f.isLoaded());
        // A close during the search records no error and opens no error window.
        EXPECT_TRUE(ctx.errorLocation.isEmpty());
        EXPECT_FALSE(FrmError::instance().isLoaded());
    }
    // Shown again, the window is enabled, so the stopped search left nothing disabled.
    f.Show();
    EXPECT_TRUE(f.isLoaded());
    EXPECT_TRUE(f.window()->isEnabled());
}
