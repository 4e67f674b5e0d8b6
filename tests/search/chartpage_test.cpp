// Pairing the chart's title links with its artist links.
#include "search/ChartPage.h"

#include <gtest/gtest.h>

using namespace md;

namespace {
ChartLink title(const char *t) { return {QStringLiteral("playMusicSong('123');"), QStringLiteral("#"), QString::fromUtf8(t)}; }
ChartLink artist(const char *a) { return {QString(), QStringLiteral("http://c.example/artist.asp?id=1"), QString::fromUtf8(a)}; }
ChartLink other(const char *t) { return {QStringLiteral("playmusicsong('1')"), QStringLiteral("http://c.example/Artist.asp?x"), QString::fromUtf8(t)}; }

std::vector<std::pair<QString, QString>> pairs(const std::vector<ChartRow> &rows)
{
    std::vector<std::pair<QString, QString>> out;
    for (const auto &r : rows)
        out.emplace_back(r.title, r.artist);
    return out;
}
using P = std::vector<std::pair<QString, QString>>;
} // namespace

TEST(ChartPage, Address)
{
    EXPECT_EQ(chartAddress(QStringLiteral("http://127.0.0.1:5")),
              QStringLiteral("http://127.0.0.1:5/chart/chart_realtime_list.asp?jt=Real&MenuType=m"));
}

TEST(ChartPage, EachArtistTakesTheLastTitleBeforeIt)
{
    QString remembered;
    // An artist before any title gets an empty title; two artists after one
    // title share it; links matching neither test (case differs) add nothing.
    const auto rows = chartRows({artist("A0"), title("T1"), artist("A1"), artist("A2"), other("x"),
                                 title("T2"), title("T3"), artist("A3")},
                                remembered);
    EXPECT_EQ(pairs(rows), (P{{"", "A0"}, {"T1", "A1"}, {"T1", "A2"}, {"T3", "A3"}}));
    EXPECT_EQ(remembered, QStringLiteral("T3"));
    // The remembered title carries into the next pass.
    EXPECT_EQ(pairs(chartRows({artist("B")}, remembered)), (P{{"T3", "B"}}));
}

TEST(ChartPage, LinkPassingBothTestsIsItsOwnTitleAndArtist)
{
    QString remembered = QStringLiteral("old");
    const ChartLink both{QStringLiteral("playMusicSong('9')"), QStringLiteral("/x/artist.asp?id=2"), QStringLiteral("Both")};
    EXPECT_EQ(pairs(chartRows({both}, remembered)), (P{{"Both", "Both"}}));
}
