#include "report/PageView.h"

#include "platform/Platform.h"
#include "platform/WebBrowser.h"

namespace md {

PageView::PageView(QWidget *parent) : QTextBrowser(parent), m_loader(new WebBrowser(this))
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    connect(m_loader, &WebBrowser::documentComplete, this, &PageView::showPage);
    connect(this, &QTextBrowser::anchorClicked, this, &PageView::openLink);
}

void PageView::Navigate(const QString &address)
{
    m_address = QUrl(address);
    m_loader->Navigate(address);
}

bool PageView::Busy() const
{
    return m_loader->Busy();
}

void PageView::showPage()
{
    // Links resolve against where the page ended up, after redirects.
    const QUrl location(m_loader->locationUrl());
    if (location.isValid() && !location.isEmpty())
        m_address = location;
    setHtml(m_loader->htmlText());
    emit pageShown();
}

void PageView::openLink(const QUrl &link)
{
    const QUrl target = m_address.resolved(link);
    if (target.scheme() != QLatin1String("http") && target.scheme() != QLatin1String("https"))
        return;
    try {
        Platform::get().openUrl(target.toString());
    } catch (...) {
        // The desktop browser failing to open leaves the notice as it was.
    }
}

QVariant PageView::loadResource(int, const QUrl &)
{
    return QVariant();
}

} // namespace md
