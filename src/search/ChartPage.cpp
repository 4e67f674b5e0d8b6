#include "search/ChartPage.h"

namespace md {

QString chartAddress(const QString &chartService)
{
    return chartService + kChartPath;
}

bool chartLinkStep(const ChartLink &link, QString &rememberedTitle, ChartRow *row)
{
    if (link.onclick.contains(QLatin1String("playMusicSong('")))
        rememberedTitle = link.text;
    if (!link.href.contains(QLatin1String("/artist.asp?")))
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
