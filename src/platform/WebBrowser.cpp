// Placeholder until the browser lands.
#include "platform/WebBrowser.h"
#include "platform/Failure.h"
namespace md {
struct WebBrowser::Private {};
struct DomDocument::Impl {};
DomDocument::DomDocument() = default;
DomDocument::~DomDocument() = default;
WebBrowser::WebBrowser(QObject *parent) : QObject(parent), d(new Private) {}
WebBrowser::~WebBrowser() = default;
// The address is dropped, so Busy() is false at once and a loop waiting on it ends at its first
// check.
void WebBrowser::Navigate(const QString &) {}
bool WebBrowser::Busy() const { return false; }
// Raises noObject on every call, as the header describes for a browser whose navigation has never
// finished.
std::shared_ptr<DomDocument> WebBrowser::Document() const { throw Failure::noObject(); }
QString WebBrowser::lastError() const { return {}; }
bool WebBrowser::timedOut() const { return false; }
int WebBrowser::lastStatus() const { return 0; }
QByteArray WebBrowser::html() const { return {}; }
QString WebBrowser::locationUrl() const { return {}; }
// The form data is dropped and the browser never turns busy.
void WebBrowser::submit(const QUrl &, const QByteArray &, const QByteArray &, const QByteArray &) {}
} // namespace md
