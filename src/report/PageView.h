#pragma once
// The update notice's page view: the browser's loader fetches the page and,
// once it is in, the page is shown as rich text, bounded so that no page
// holds the window for more than a moment (see viewMarkup). A page the
// loader refused or failed to load shows as an empty page. Links open in the desktop's
// browser; the view itself fetches nothing and reads no file, so a page
// cannot make it touch the disk or another address.
#include <QTextBrowser>
#include <QUrl>

namespace md {

class WebBrowser;

class PageView : public QTextBrowser {
    Q_OBJECT
public:
    explicit PageView(QWidget *parent = nullptr);

    void Navigate(const QString &address);
    // True while the page is still loading; the loader's time limit ends it.
    bool Busy() const;
    // What the view is given of a page's markup: the first 32 K characters
    // and in them the first 4 096 elements, tables and lists as plain lines,
    // without pictures, players, frames or plug-ins; empty when the page
    // nests deeper than the view takes.
    static QString viewMarkup(const QString &html);

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    void showPage();
    void openLink(const QUrl &link);

    WebBrowser *m_loader;
    QUrl m_address;
};

} // namespace md
