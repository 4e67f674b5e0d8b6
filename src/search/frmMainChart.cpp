// The realtime chart beside the search, and a chart row as a search.
#include "search/frmMain.h"

#include "common/HandlerTrap.h"
#include "controls/Controls.h"
#include "network/WebBrowser.h"
#include "search/ChartPage.h"
#include "system/Failure.h"
#include "system/Settings.h"

#include <QLineEdit>
#include <QTreeWidget>

#include <functional>

namespace md {

void frmMain::refreshTop()
{
    const quint64 gen = generation();
    // The chart only refreshes a display: every step ignores its own failure
    // and the load goes on with the next one. Only the window's closing under
    // a wait stops the whole load at once.
    auto step = [&](const std::function<void()> &body) {
        try {
            body();
        } catch (const WindowGone &) {
            throw;
        } catch (...) {
        }
        checkAlive(gen, true);
    };

    step([&] { WorkShow(); });
    QString rememberedTitle;
    for (int pass = 1;; ++pass) {
        step([&] { W()->Navigate(chartAddress(Settings::chartService())); });
        step([&] { WaitBusy(); });
        std::vector<DomElement> links;
        step([&] { links = W()->Document()->getElementsByTagName(QStringLiteral("a")); });
        step([&] { lstTop()->clear(); });
        for (const DomElement &element : links) {
            step([&] {
                ChartRow row;
                ChartLink link{element.onclick(), element.href(), QString()};
                if (chartLinkNeedsText(link.onclick, link.href))
                    link.text = element.outerText();
                if (chartLinkStep(link, rememberedTitle, &row))
                    lstTop()->addTopLevelItem(new QTreeWidgetItem(QStringList{row.title, row.artist}));
            });
        }
        // A count that cannot be read loads the page again.
        bool full = false;
        step([&] { full = lstTop()->topLevelItemCount() >= kChartFullRows; });
        if (full || pass >= kMaxChartPasses)
            break;
    }
    step([&] {
        for (const DomElement &span : W()->Document()->getElementsByTagName(QStringLiteral("span"))) {
            if (span.className() == QLatin1String("list_date")) {
                capTime()->setCaption(span.outerText() + kChartDateSuffix);
                break;
            }
        }
    });
    step([&] { WorkHide(); });
}

void frmMain::lstTop_DblClick()
{
    trapped(*this, "0x0000009", [this] {
        QTreeWidgetItem *row = lstTop()->currentItem();
        if (!row)
            throw Failure::noObject();
        txtKeyword()->setText(row->text(1) + QLatin1Char(' ') + row->text(0));
        cmdSearch_Click();
    });
}

} // namespace md
