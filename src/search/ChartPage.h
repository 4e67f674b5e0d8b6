#pragma once
// The text work of reading the realtime chart page, without a window: the
// page address, the pairing of title links and artist links, the date line.
#include <QString>
#include <vector>

namespace md {

inline const QString kChartPath = QStringLiteral("/chart/chart_realtime_list.asp?jt=Real&MenuType=m");
inline const QString kChartDateSuffix = QStringLiteral("기준의 자료입니다.[실시간]");
// A chart of this many rows or more needs no further loading.
constexpr int kChartFullRows = 99;

QString chartAddress(const QString &chartService);

// What the walk reads of one link.
struct ChartLink {
    QString onclick;
    QString href;
    QString text;
};

struct ChartRow {
    QString title;
    QString artist;
};

// One link of the walk: a link whose onclick text holds "playMusicSong('"
// becomes the remembered title; then a link whose address holds
// "/artist.asp?" yields a row of the remembered title and its own text.
// The remembered title lives for one whole chart load, across passes.
bool chartLinkStep(const ChartLink &link, QString &rememberedTitle, ChartRow *row);
// Whether the step reads the link's text at all: the text of any other link
// is never read.
bool chartLinkNeedsText(const QString &onclick, const QString &href);

// All rows of one pass, in page order.
std::vector<ChartRow> chartRows(const std::vector<ChartLink> &links, QString &rememberedTitle);

} // namespace md
