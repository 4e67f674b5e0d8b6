// Loading one page of blog search results into the main window.
#include "search/frmMain.h"

#include "common/ErrorReportContext.h"
#include "common/URLTools.h"
#include "controls/Controls.h"
#include "network/WebBrowser.h"
#include "search/ResultState.h"
#include "search/SearchPage.h"
#include "system/Failure.h"
#include "system/Settings.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTreeWidget>

namespace md {

namespace {

// A link's text and address are read only once it may be a result.
SearchLink readLink(const DomElement &element)
{
    SearchLink link{element.className(), element.onclick(), QString(), QString()};
    if (mayBeResult(link.className, link.onclick)) {
        link.text = element.outerText();
        link.href = element.href();
    }
    return link;
}

} // namespace

void frmMain::addResultRow(const QString &text, int bgrColour)
{
    auto *item = new QTreeWidgetItem(QStringList{text});
    if (bgrColour >= 0)
        item->setForeground(0, fromBgr(bgrColour));
    lstResult()->addTopLevelItem(item);
}

void frmMain::printSPage(const int16_t &page)
{
    ErrorReportContext &ctx = ErrorReportContext::get();
    ResultState &state = ResultState::get();
    const QString blogService = Settings::blogService();
    // Written by the probe, kept from row to row and over reloads.
    QString musicAddress;

    WorkShow();
    for (int pass = 1;; ++pass) {
        W()->Navigate(searchAddress(Settings::searchService(), URLEncode(txtKeyword()->text()), page));
        ctx.lastKeyword = txtKeyword()->text();
        WaitTime(300, true);
        WaitBusy();
        if (W()->timeLimitReached() == WebBrowser::TimeLimit::Overall)
            throw Failure(
                Failure::timedOut().number(),
                QStringLiteral("The search page did not finish loading within the overall limit of %1 seconds")
                    .arg(Settings::browserLoadLimitSeconds()));
        if (W()->timedOut())
            throw Failure(Failure::timedOut().number(),
                          QStringLiteral("The search page did not load within %1 seconds")
                              .arg(Settings::browserTimeoutSeconds()));

        const std::vector<DomElement> anchors = W()->Document()->getElementsByTagName(QStringLiteral("a"));
        state.emptyUrls();
        lstResult()->clear();
        // A new list shows from its first row, wherever the old one was scrolled.
        lstResult()->scrollToTop();
        state.resultCount = 0;

        for (const DomElement &anchor : anchors) {
            const SearchLink link = readLink(anchor);
            const LinkKind kind = classifyLink(link, blogService);
            if (kind == LinkKind::Skipped)
                continue;
            state.countLink();
            if (kind == LinkKind::ExternalSite) {
                addResultRow(kExternalSiteRow, 255);
                continue;
            }
            state.storePost(postAddress(link.href, blogService));
            if (chkType()->isChecked())
                probeRow(state.resultUrls[state.resultCount], anchor, musicAddress);
            else
                addResultRow(link.text);
        }

        // The page's own count of results against the rows taken: a page that
        // came short is loaded again, up to the bound; the last pass stands.
        bool matches = true;
        for (const DomElement &span : W()->Document()->getElementsByTagName(QStringLiteral("span"))) {
            if (span.className() != QLatin1String("title_num"))
                continue;
            const int16_t announced = announcedRows(readTitleCount(span.outerText()));
            if (lstResult()->topLevelItemCount() != announced) {
                matches = false;
                break;
            }
        }
        if (matches || pass >= kMaxSearchPasses)
            break;
    }

    // On the hundredth page, page + 1 has three digits: the two pictures
    // show its first two, 1 and 0.
    const PageDigits digits = pageDigits(page);
    showDigits(digits.first, digits.second);
    WorkHide();
}

} // namespace md
