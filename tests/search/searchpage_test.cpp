// The text work of a result page: address, links, post addresses, the page's
// own count and the page digits.
#include "search/ResultState.h"
#include "search/SearchPage.h"
#include "system/Failure.h"

#include <gtest/gtest.h>

using namespace md;

namespace {
const QString kSearch = QStringLiteral("https://search.example");
const QString kBlog = QStringLiteral("https://blog.example");
const QString kTail = QStringLiteral("1&st=sim&date_option=-1&date_from=&date_to=&dup_remove=2&post_blogid=");
const QString kRedirect = QStringLiteral("return goCR(this,'rd','u='+urlencode('x'))");

int failureNumber(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Failure &e) {
        return e.number();
    }
    return 0;
}
} // namespace

TEST(SearchAddress, StartValueKeepsTheBlankBeforeThePageDigits)
{
    const QString head = kSearch + QStringLiteral("/search.naver?where=post&sm=tab_pge&query=");
    const struct { int16_t page; const char *start; } cases[] = {
        {0, "&start= 0"}, {1, "&start= 1"}, {10, "&start= 10"}, {99, "&start= 99"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(searchAddress(kSearch, QStringLiteral("abc"), c.page),
                  head + QStringLiteral("abc") + QLatin1String(c.start) + kTail)
            << c.page;
    // An empty keyword leaves nothing after "query="; an encoded one is taken as it stands.
    EXPECT_EQ(searchAddress(kSearch, QString(), 0), head + QStringLiteral("&start= 0") + kTail);
    EXPECT_EQ(searchAddress(kSearch, QStringLiteral("%C7%D1+a"), 0),
              head + QStringLiteral("%C7%D1+a&start= 0") + kTail);
}

TEST(SearchLinks, OnlyExactResultLinksAreTaken)
{
    const QString post = kBlog + QStringLiteral("/someone?Redirect=Log&logNo=12");
    const struct { SearchLink link; LinkKind kind; } cases[] = {
        {{"link", kRedirect, "Title", post}, LinkKind::BlogPost},
        {{"Link", kRedirect, "Title", post}, LinkKind::Skipped},          // letter case
        {{"link other", kRedirect, "Title", post}, LinkKind::Skipped},    // another class beside it
        {{"link", QString(), "Title", post}, LinkKind::Skipped},          // no onclick
        {{"link", "goCR(this,'rd','u='+URLencode('x'))", "Title", post}, LinkKind::Skipped},
        {{"link", kRedirect, QString(), post}, LinkKind::Skipped},        // empty text
        {{"link", kRedirect, "Elsewhere", "https://cafe.example/x"}, LinkKind::ExternalSite},
        {{"link", kRedirect, "Empty address", QString()}, LinkKind::ExternalSite},
        {{"link", kRedirect, "No slash", kBlog}, LinkKind::ExternalSite},
        {{"link", kRedirect, "Anywhere", "http://r.example/?to=" + kBlog + "/x?y"}, LinkKind::BlogPost},
    };
    for (const auto &c : cases)
        EXPECT_EQ(classifyLink(c.link, kBlog), c.kind) << c.link.className.toStdString() << " "
                                                       << c.link.text.toStdString();
}

TEST(SearchLinks, PostAddressFromBlogIdAndNumber)
{
    const QString head = kBlog + QStringLiteral("/PostView.nhn?blogId=");
    EXPECT_EQ(postAddress(kBlog + "/tune_lover?Redirect=Log&logNo=2201", kBlog), head + "tune_lover&logNo=2201");
    // What follows the number stays part of it.
    EXPECT_EQ(postAddress(kBlog + "/a?x=1&logNo=77&from=search", kBlog), head + "a&logNo=77&from=search");
    // Without "&logNo=" the number is the address from its seventh character on.
    EXPECT_EQ(postAddress(kBlog + "/abc?x=1", kBlog), head + "abc&logNo=" + QStringLiteral("//blog.example/abc?x=1"));
    // Every occurrence of the blog address is taken out of the id.
    EXPECT_EQ(postAddress(kBlog + "/" + kBlog + "/id?&logNo=5", kBlog), head + "id&logNo=5");
    // No "?": the id cannot be cut out.
    EXPECT_EQ(failureNumber([] { postAddress(kBlog + "/noquery", kBlog); }), 5);
}

TEST(NumberReader, ReadsLeadingNumberIgnoringBlanks)
{
    const struct { const char *text; double value; } cases[] = {
        {"10", 10}, {" 1 0 ", 10}, {"\t-3\n", -3}, {"+7", 7}, {"1,234", 1}, {"2.5x", 2.5},
        {".5", 0.5}, {"1e3", 1000}, {"1E+2", 100}, {"1e", 1}, {"12abc", 12}, {"abc", 0},
        {"", 0}, {"-", 0}, {"1.2.3", 1.2}, {"9 9 9", 999},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(readNumber(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(TitleCount, FirstPieceSplitAtTheDash)
{
    const struct { const char *text; int rows; } cases[] = {
        {"1-10 / 1,234건", 10}, {"1 - 10 / 5", 10}, {"11-20", 10}, {"1-3", 3}, {"5-1 / 9", -3},
        {"1-10-99 / 3", 10},
        {"1,000-1,010 / x", 1}, // the reader stops at the thousands separator
    };
    for (const auto &c : cases)
        EXPECT_EQ(announcedRows(readTitleCount(QString::fromUtf8(c.text))), c.rows) << c.text;
}

TEST(TitleCount, MissingOrOversizedNumbersFail)
{
    const struct { const char *text; int failure; } cases[] = {
        {"", 9},            // no piece at all
        {" / 10", 9},       // empty first piece
        {"10 / 20", 9},     // no dash
        {"1-40000", 6},     // beyond 16 bits
        {"-32768-1", 6},    // the leading dash makes the first number 0, the last 32768
        {"0-32767", 6},     // last - first + 1 leaves 16 bits
    };
    for (const auto &c : cases)
        EXPECT_EQ(failureNumber([&] { announcedRows(readTitleCount(QString::fromUtf8(c.text))); }), c.failure)
            << c.text;
}

TEST(PageDigits, PageNumberPlusOneInTwoPictures)
{
    const struct { int16_t page; int first; int second; } cases[] = {
        {0, 0, 1}, {8, 0, 9}, {9, 1, 0}, {42, 4, 3}, {98, 9, 9}, {99, 1, 0},
    };
    for (const auto &c : cases) {
        const PageDigits d = pageDigits(c.page);
        EXPECT_EQ(d.first, c.first) << c.page;
        EXPECT_EQ(d.second, c.second) << c.page;
    }
    EXPECT_EQ(pageNumberText(99), QStringLiteral("100"));
}

TEST(ResultUrls, GrowOnlyAtBlogRowsFromSlotZero)
{
    ResultState s;
    s.countLink(); // external site: row 1, no slot
    EXPECT_TRUE(s.resultUrls.isEmpty());
    s.countLink(); // blog post: row 2
    s.storePost(QStringLiteral("post2"));
    s.countLink(); // external site: row 3, no slot
    EXPECT_EQ(s.resultCount, 3);
    EXPECT_EQ(s.resultUrls, (QStringList{QString(), QString(), QStringLiteral("post2")}));
    EXPECT_FALSE(s.hasSlot(3));
    s.emptyUrls();
    EXPECT_TRUE(s.resultUrls.isEmpty());
}
