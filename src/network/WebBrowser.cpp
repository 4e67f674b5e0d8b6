#include "network/WebBrowser.h"

#include "system/Codec.h"
#include "system/Failure.h"
#include "pages/ParseWorker.h"
#include "system/Platform.h"
#include "network/RetiredNetwork.h"
#include "system/Settings.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace md {

namespace {

// Pages larger than this are not read to the end (the parser would refuse them).
constexpr qint64 kMaxDownload = 16 * 1024 * 1024;
// How often the time limits are looked at while nobody asks Busy().
constexpr int kLimitPollMs = 100;

bool webAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

} // namespace

struct WebBrowser::Private {
    QNetworkAccessManager *network = nullptr;
    QPointer<QNetworkReply> reply;
    bool headersIn = false; // the current reply's answer headers have arrived
    // The time limits, on the platform's clock: the load ends when the
    // transfer has been silent for `silence` seconds or has run `overall`.
    QTimer *limitPoll = nullptr;
    double started = 0;
    double lastSign = 0;
    int silence = 30;
    int overall = 60;
    QByteArray received;
    QUrl requested;
    bool busy = false;
    bool timedOut = false;
    int status = 0;
    QString error;
    std::shared_ptr<DomDocument> document;
    quint64 generation = 0;
    ParseWorker *parser = nullptr;
};

WebBrowser::WebBrowser(QObject *parent) : QObject(parent), d(new Private)
{
    d->network = new QNetworkAccessManager(this);
    d->parser = new ParseWorker(this);
    d->limitPoll = new QTimer(this);
    d->limitPoll->setInterval(kLimitPollMs);
    connect(d->limitPoll, &QTimer::timeout, this, &WebBrowser::checkLimits);
}

void WebBrowser::checkLimits()
{
    if (!d->reply)
        return;
    const double now = Platform::get().monotonic();
    const bool silent = now - d->lastSign >= d->silence;
    if (!silent && now - d->started < d->overall)
        return;
    d->timedOut = true;
    d->error = silent ? QStringLiteral("Timed out after %1 s without an answer: %2").arg(d->silence)
                      : QStringLiteral("Not loaded within %1 s: %2").arg(d->overall);
    d->error = d->error.arg(d->requested.toString());
    dropReply();
    finish(DomDocument::empty(d->requested));
}

WebBrowser::~WebBrowser()
{
    dropReply();
}

void WebBrowser::dropReply()
{
    d->limitPoll->stop();
    if (QNetworkReply *r = d->reply) {
        d->reply = nullptr;
        r->disconnect(this);
        r->abort();
        r->deleteLater();
        if (!d->headersIn) {
            // Its thread may still be reading the answer's headers.
            d->network = replaceNetworkManager(d->network, this);
        }
    }
    d->received.clear();
}

void WebBrowser::Navigate(const QString &address)
{
    start(QUrl(address.trimmed(), QUrl::TolerantMode), "GET", QByteArray(), QByteArray(), QUrl());
}

void WebBrowser::submit(const QUrl &action, const QByteArray &method, const QByteArray &body,
                        const QByteArray &contentType, const QUrl &referrer)
{
    if (method == "POST") {
        start(action, "POST", body, contentType, referrer);
        return;
    }
    QUrl url = action;
    url.setQuery(QString::fromLatin1(body), QUrl::StrictMode);
    start(url, "GET", QByteArray(), QByteArray(), referrer);
}

void WebBrowser::start(const QUrl &url, const QByteArray &method, const QByteArray &body,
                       const QByteArray &contentType, const QUrl &referrer)
{
    dropReply();
    d->parser->cancel();
    const quint64 generation = ++d->generation;
    d->busy = true;
    d->timedOut = false;
    d->status = 0;
    d->error.clear();
    d->requested = url;

    if (!webAddress(url)) {
        d->error = QStringLiteral("Only http and https addresses are loaded: %1").arg(url.toString());
        // Ends like any other navigation: after the caller has returned.
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == d->generation && d->busy)
                finish(DomDocument::empty(d->requested));
        });
        return;
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(10);
    request.setRawHeader("Accept", "text/html,application/xhtml+xml,*/*;q=0.8");
    // Pages come unencoded: Qt's decoding of brotli bodies cuts very
    // compressible pages off at 4 MiB without any error.
    request.setRawHeader("Accept-Encoding", "identity");
    if (referrer.isValid() && webAddress(referrer))
        request.setRawHeader("Referer", referrer.toEncoded(QUrl::RemoveFragment | QUrl::RemoveUserInfo));
    QNetworkReply *reply;
    if (method == "POST") {
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        reply = d->network->post(request, body);
    } else {
        reply = d->network->get(request);
    }
    d->reply = reply;
    d->headersIn = false;
    d->silence = Settings::browserTimeoutSeconds();
    d->overall = Settings::browserLoadLimitSeconds();
    d->started = Platform::get().monotonic();
    d->limitPoll->start();

    auto alive = [this] { d->lastSign = Platform::get().monotonic(); };
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, alive] {
        d->headersIn = true;
        alive();
    });
    connect(reply, &QNetworkReply::uploadProgress, this, alive);
    connect(reply, &QNetworkReply::redirected, this, [this, alive](const QUrl &to) {
        if (!webAddress(to)) {
            d->error = QStringLiteral("Redirected to an address that is not loaded: %1").arg(to.toString());
            const QUrl requested = d->requested;
            dropReply();
            finish(DomDocument::empty(requested));
            return;
        }
        d->headersIn = false; // the next hop's answer is still to come
        alive();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, alive] {
        alive();
        d->received += reply->readAll();
        if (d->received.size() > kMaxDownload) {
            d->error = QStringLiteral("Page larger than %1 bytes: %2").arg(kMaxDownload).arg(d->requested.toString());
            d->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            dropReply();
            finish(DomDocument::empty(d->requested));
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
    alive();
}

void WebBrowser::onFinished(QNetworkReply *reply)
{
    if (reply != d->reply)
        return;
    d->limitPoll->stop();
    d->reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();

    d->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl finalUrl = reply->url().isValid() ? reply->url() : d->requested;
    if (reply->error() != QNetworkReply::NoError || d->status >= 400) {
        d->error = reply->errorString();
        if (d->error.isEmpty())
            d->error = QStringLiteral("HTTP status %1: %2").arg(d->status).arg(finalUrl.toString());
        d->received.clear();
        finish(DomDocument::empty(finalUrl));
        return;
    }
    QByteArray bytes = d->received + reply->readAll();
    d->received.clear();
    const QByteArray contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    parsePage(bytes, finalUrl, codec::charsetFromContentType(contentType));
}

// The page goes to the parser worker; the browser stays busy until its answer
// (or the refusal of the page) is in. A navigation meanwhile cancels it.
void WebBrowser::parsePage(const QByteArray &bytes, const QUrl &url, const QByteArray &httpCharset)
{
    std::shared_ptr<DomDocument> doc = DomDocument::prepare(bytes, url, httpCharset);
    auto done = [this, doc, generation = d->generation](FlatPage &answer, const QString &refusal) {
        if (generation != d->generation)
            return;
        doc->adopt(answer, refusal);
        if (!doc->parseError().isEmpty())
            d->error = doc->parseError();
        finish(doc);
    };
    FlatPage none;
    if (!doc->parseError().isEmpty())
        done(none, doc->parseError());
    else
        doc->startParse(*d->parser, done);
}

void WebBrowser::finish(std::shared_ptr<DomDocument> doc)
{
    // A form posted from the page goes through this browser while it lives.
    doc->attach([self = QPointer<WebBrowser>(this)](const QUrl &action, const QByteArray &method,
                                                    const QByteArray &body, const QByteArray &contentType,
                                                    const QUrl &referrer) {
        if (self)
            self->submit(action, method, body, contentType, referrer);
    });
    d->document = std::move(doc);
    d->busy = false;
    emit documentComplete();
}

bool WebBrowser::Busy() const
{
    // A waiting loop that asks is where a limit on a fake clock runs out.
    if (d->busy && d->reply)
        const_cast<WebBrowser *>(this)->checkLimits();
    return d->busy;
}

std::shared_ptr<DomDocument> WebBrowser::Document() const
{
    if (!d->document)
        throw Failure::noObject();
    return d->document;
}

QString WebBrowser::lastError() const
{
    return d->error;
}

bool WebBrowser::timedOut() const
{
    return d->timedOut;
}

int WebBrowser::lastStatus() const
{
    return d->status;
}

QByteArray WebBrowser::html() const
{
    return d->document ? d->document->bytes() : QByteArray();
}

QString WebBrowser::htmlText() const
{
    return d->document ? d->document->htmlText() : QString();
}

QString WebBrowser::locationUrl() const
{
    return d->document ? d->document->url().toString() : QString();
}

} // namespace md
