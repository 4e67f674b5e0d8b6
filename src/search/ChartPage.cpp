/*
 * Reads chart rows out of the page's links in page order. A title link is remembered until an
 * artist link arrives, and that artist link makes one row from the pair.
 */
#include "search/ChartPage.h"

namespace md {

QString chartAddress(const QString &chartService)
{
    return chartService + kChartPath;
}

namespace {

bool namesTitle(const QString &onclick)
{
    return onclick.contains(QLatin1String("playMusicSong('"));
}

bool namesArtist(const QString &href)
{
    return href.contains(QLatin1String("/artist.asp?"));
}

} // namespace

bool chartLinkNeedsText(const QString &onclick, const QString &href)
{
    return namesTitle(onclick) || namesArtist(href);
}

bool chartLinkStep(const ChartLink &link, QString &rememberedTitle, ChartRow *row)
{
    // The title test runs first, so a link that passes both tests pairs with its own text. An
    // artist link before any title takes the remembered value, which is empty at the start of a
    // load.
    if (namesTitle(link.onclick))
        rememberedTitle = link.text;
    if (!namesArtist(link.href))
        return false;
    row->title = rememberedTitle;
    row->artist = link.text;
    return true;
}

std::vector<ChartRow> chartRows(const std::vector<ChartLink> &links, QString &rememberedTitle)
{
    std::vector<ChartRow> rows;
    for (const ChartLink &link : links) {
        ChartRow row;
        if (chartLinkStep(link, rememberedTitle, &row))
            rows.push_back(row);
    }
    return rows;
}

} // namespace md
