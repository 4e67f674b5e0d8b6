#include "network/WebBrowser.h"

#include "network/BodyDecoder.h"
#include "network/Request.h"
#include "pages/ParseWorker.h"
#include "pagewire/PageWire.h"
#include "system/Codec.h"
#include "system/Failure.h"
#include "system/Platform.h"
#include "system/Settings.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace md {

namespace {

// Pages larger than the parser takes are not read to the end.
constexpr qint64 kMaxDownload = static_cast<qint64>(wire::kMaxPageBytes);
// How far Qt's network thread may read ahead of the page taken so far: without
// a bound it reads on at the wire's speed, and a fast server's answer piles up
// in memory faster than the page's limit can be looked at.
constexpr qint64 kReadAhead = 1024 * 1024;

} // namespace

struct WebBrowser::Private {
    // The load ends when the transfer has been silent for the silence limit
    // or has run the overall limit.
    std::unique_ptr<WebRequests> net;
    QPointer<QNetworkReply> reply;
    bool headersIn = false; // the current reply's answer headers have arrived
    QByteArray received;
    // The page came encoded: its body is decoded into `received` as it comes.
    std::unique_ptr<BodyDecoder> decoder;
    QUrl requested;
    bool busy = false;
    TimeLimit endedBy = TimeLimit::None;
    int status = 0;
    QString error;
    std::shared_ptr<DomDocument> document;
    quint64 generation = 0;
    ParseWorker *parser = nullptr;
};

WebBrowser::WebBrowser(QObject *parent) : QObject(parent), d(new Private)
{
    d->net = std::make_unique<WebRequests>(this, [this] { checkLimits(); });
    d->parser = new ParseWorker(this);
}

void WebBrowser::checkLimits()
{
    if (!d->reply)
        return;
    const WebRequests::Limit limit = d->net->limitReached();
    if (limit == WebRequests::Limit::None)
        return;
    const bool silent = limit == WebRequests::Limit::Silence;
    d->endedBy = silent ? TimeLimit::Silence : TimeLimit::Overall;
    d->error = silent ? QStringLiteral("Timed out after %1 s without an answer: %2").arg(d->net->silenceSeconds())
                      : QStringLiteral("Not loaded within %1 s: %2").arg(d->net->overallSeconds());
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
    d->net->stopLimits();
    QNetworkReply *r = d->reply;
    d->reply = nullptr;
    d->net->drop(r, true, d->headersIn);
    d->received.clear();
    d->decoder.reset();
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

void WebBrowser::start(const QUrl &url, const QByteArray &method, const QByteArray &body, const QByteArray &contentType,
                       const QUrl &referrer)
{
    dropReply();
    d->parser->cancel();
    const quint64 generation = ++d->generation;
    d->busy = true;
    d->endedBy = TimeLimit::None;
    d->status = 0;
    d->error.clear();
    d->requested = url;

    if (!isWebAddress(url)) {
        d->error = QStringLiteral("Only http and https addresses are loaded: %1").arg(url.toString());
        // Ends like any other navigation: after the caller has returned.
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == d->generation && d->busy)
                finish(DomDocument::empty(d->requested));
        });
        return;
    }

    QNetworkRequest request = WebRequests::request(url);
    request.setRawHeader("Accept", "text/html,application/xhtml+xml,*/*;q=0.8");
    if (referrer.isValid() && isWebAddress(referrer))
        request.setRawHeader("Referer", referrer.toEncoded(QUrl::RemoveFragment | QUrl::RemoveUserInfo));
    d->net->startLimits(Settings::browserTimeoutSeconds(), Settings::browserLoadLimitSeconds());
    WebRequests::Hops hops;
    hops.started = [this](QNetworkReply *reply) { follow(reply); };
    hops.refused = [this](const RedirectRefusal &refusal) {
        const bool noHost = refusal.why == RedirectRefusal::Why::NoHost;
        d->error = noHost ? QStringLiteral("Redirected to an address that is not loaded: %1").arg(refusal.to.toString())
                          : refusal.description();
        if (!noHost)
            d->status = refusal.status;
        const QUrl at = noHost ? d->requested : refusal.from;
        dropReply();
        finish(DomDocument::empty(at));
    };
    if (method == "POST") {
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        d->net->post(request, body, kReadAhead, std::move(hops));
    } else {
        d->net->get(request, kReadAhead, std::move(hops));
    }
}

// Each hop of the request, the first one and each one a redirect leads to.
void WebBrowser::follow(QNetworkReply *reply)
{
    d->reply = reply;
    d->headersIn = false;
    d->decoder.reset();
    auto alive = [this] { d->net->alive(); };
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply, alive] {
        d->headersIn = true;
        alive();
        // The page was asked for unencoded; one that comes encoded all the
        // same is read as the page it is, when its coding is one read here.
        // Any other would be parsed as if its encoded bytes were the page,
        // and read as one without anything on it. (An error status fails as
        // such, whatever its body.)
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const std::optional<BodyDecoder::Coding> coding =
            BodyDecoder::codingNamed(reply->rawHeader("Content-Encoding"));
        if (status < 400 && coding != BodyDecoder::Coding::Identity) {
            if (!coding) {
                failCoding(reply, QStringLiteral("The page came encoded (%1): %2"));
                return;
            }
            if (!d->decoder) // headers told again do not start the page over
                d->decoder = std::make_unique<BodyDecoder>(*coding, kMaxDownload);
        }
        // An encoded body's declared length is the encoded one; the decoded
        // page is counted as it comes.
        bool declared = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&declared);
        if (declared && length > kMaxDownload)
            refuseTooLarge(reply);
    });
    connect(reply, &QNetworkReply::uploadProgress, this, alive);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, alive] {
        alive();
        takeBody(reply);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
}

void WebBrowser::onFinished(QNetworkReply *reply)
{
    if (reply != d->reply)
        return;
    d->net->stopLimits();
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
        d->decoder.reset();
        finish(DomDocument::empty(finalUrl));
        return;
    }
    if (!takeBody(reply))
        return;
    if (d->decoder && !std::exchange(d->decoder, nullptr)->finish()) {
        failCoding(reply, QStringLiteral("The page could not be decoded (%1): %2"));
        return;
    }
    const QByteArray bytes = std::exchange(d->received, QByteArray());
    const QByteArray contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    parsePage(bytes, finalUrl, codec::charsetFromContentType(contentType));
}

bool WebBrowser::takeBody(QNetworkReply *reply)
{
    if (d->decoder) {
        char piece[16 * 1024];
        qint64 got = 0;
        while ((got = reply->read(piece, sizeof piece)) > 0) {
            switch (d->decoder->feed(piece, got, d->received)) {
            case BodyDecoder::Result::Taken:
                break;
            case BodyDecoder::Result::TooLarge:
                refuseTooLarge(reply);
                return false;
            case BodyDecoder::Result::Undecodable:
                failCoding(reply, QStringLiteral("The page could not be decoded (%1): %2"));
                return false;
            }
        }
        return true;
    }
    const qint64 available = reply->bytesAvailable();
    if (available <= 0)
        return true;
    const qsizetype held = d->received.size();
    if (held + available > kMaxDownload) {
        refuseTooLarge(reply);
        return false;
    }
    // Grown by doubling as an append would, but never past the limit, so a
    // page just under it is not held in twice the room.
    const qsizetype needed = held + static_cast<qsizetype>(available);
    if (needed > d->received.capacity())
        d->received.reserve(
            std::min(static_cast<qsizetype>(kMaxDownload), std::max(needed, 2 * d->received.capacity())));
    d->received.resize(needed);
    const qint64 got = reply->read(d->received.data() + held, available);
    d->received.resize(held + static_cast<qsizetype>(std::max<qint64>(got, 0)));
    return true;
}

void WebBrowser::refuseTooLarge(QNetworkReply *reply)
{
    d->error = QStringLiteral("Page larger than %1 bytes: %2").arg(kMaxDownload).arg(d->requested.toString());
    d->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    dropReply();
    finish(DomDocument::empty(d->requested));
}

void WebBrowser::failCoding(QNetworkReply *reply, const QString &text)
{
    d->error = text.arg(QString::fromLatin1(reply->rawHeader("Content-Encoding")), reply->url().toString());
    d->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl url = reply->url();
    dropReply();
    finish(DomDocument::empty(url));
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
    return d->endedBy != TimeLimit::None;
}

WebBrowser::TimeLimit WebBrowser::timeLimitReached() const
{
    return d->endedBy;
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
