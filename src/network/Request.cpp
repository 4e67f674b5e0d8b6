#include "network/Request.h"

#include "network/RetiredNetwork.h"
#include "system/Platform.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <optional>

namespace md {

namespace {

constexpr int kMaxRedirects = 10;
// How often the limits are looked at while nobody asks.
constexpr int kLimitPollMs = 100;
// Marks a reply that has been let go.
constexpr const char *kLetGo = "md.letGo";

} // namespace

bool isWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && isWebScheme(url) && !url.host().isEmpty();
}

namespace {

// Why a redirect from `from` to `to` (invalid when it named no place) after
// `redirects` others is not followed, in the order the network layer looked;
// none when it is followed.
std::optional<RedirectRefusal::Why> refusalOf(const QUrl &from, const QUrl &to, int redirects)
{
    if (!to.isValid())
        return RedirectRefusal::Why::NotWeb;
    if (redirects >= kMaxRedirects)
        return RedirectRefusal::Why::TooMany;
    if (!isWebScheme(to))
        return RedirectRefusal::Why::NotWeb;
    if (from.scheme().toLower() == QLatin1String("https") && to.scheme().toLower() == QLatin1String("http"))
        return RedirectRefusal::Why::LessSafe;
    if (!isWebAddress(to))
        return RedirectRefusal::Why::NoHost;
    return std::nullopt;
}

} // namespace

QString RedirectRefusal::description() const
{
    // The network layer's own words, as the clients reported them when it
    // followed redirects itself.
    switch (why) {
    case Why::TooMany:
        return QStringLiteral("Too many redirects");
    case Why::LessSafe:
        return QStringLiteral("Insecure redirect");
    case Why::NotWeb:
        return QStringLiteral("Unknown protocol specified");
    case Why::NoHost:
        break;
    }
    return QString();
}

// A request on its way, hop by hop.
struct WebRequests::Exchange {
    QNetworkRequest request; // the next hop's
    bool post = false;
    QByteArray body;
    qint64 readAhead = 0;
    int redirects = 0; // followed so far
    Hops hops;
};

WebRequests::WebRequests(QObject *owner, std::function<void()> onPoll)
    : m_owner(owner), m_manager(new QNetworkAccessManager(owner)), m_poll(new QTimer(owner))
{
    m_poll->setInterval(kLimitPollMs);
    QObject::connect(m_poll, &QTimer::timeout, owner, std::move(onPoll));
}

QNetworkRequest WebRequests::request(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Bodies come unencoded: Content-Length then counts the bytes handed
    // over, and Qt's decoding of brotli bodies cuts very compressible pages
    // off at 4 MiB without any error.
    request.setRawHeader("Accept-Encoding", "identity");
    // HTTP/1.1 keeps to the read-ahead bound; HTTP/2 takes in a body however
    // little of it has been read, and a page past the limit would pile up in
    // memory while the window is busy.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return request;
}

void WebRequests::get(const QNetworkRequest &request, qint64 readAhead, Hops hops)
{
    send(std::make_shared<Exchange>(Exchange{request, false, QByteArray(), readAhead, 0, std::move(hops)}));
}

void WebRequests::post(const QNetworkRequest &request, const QByteArray &body, qint64 readAhead, Hops hops)
{
    send(std::make_shared<Exchange>(Exchange{request, true, body, readAhead, 0, std::move(hops)}));
}

void WebRequests::send(const std::shared_ptr<Exchange> &exchange)
{
    QNetworkReply *reply =
        exchange->post ? m_manager->post(exchange->request, exchange->body) : m_manager->get(exchange->request);
    // A POST goes to the network thread only at the next turn of the event
    // loop, and a bound set before that never reaches it: it is set again
    // once the request has gone there.
    const qint64 readAhead = exchange->readAhead;
    reply->setReadBufferSize(readAhead);
    QMetaObject::invokeMethod(
        reply, [reply, readAhead] { reply->setReadBufferSize(readAhead); }, Qt::QueuedConnection);
    // Connected before any handler of the client, so that a redirect's
    // headers reach none of them.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, m_owner,
                     [this, reply, exchange] { onHopHeaders(reply, exchange); });
    alive();
    exchange->hops.started(reply);
}

void WebRequests::onHopHeaders(QNetworkReply *reply, const std::shared_ptr<Exchange> &exchange)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    switch (status) {
    case 301:
    case 302:
    case 303:
    case 305:
    case 307:
    case 308:
        break;
    default:
        return; // the answer itself
    }
    alive();
    const QUrl from = reply->url();
    const QByteArray location = reply->rawHeader("Location");
    QUrl to = QUrl::fromEncoded(location);
    if (to.isRelative())
        to = from.resolved(to);
    // Its body is not wanted: the hop goes before it is read.
    drop(reply, true, true);

    if (const std::optional<RedirectRefusal::Why> why =
            refusalOf(from, location.isEmpty() ? QUrl() : to, exchange->redirects)) {
        exchange->hops.refused(RedirectRefusal{*why, from, to, status});
        return;
    }

    ++exchange->redirects;
    exchange->request.setUrl(to);
    if (exchange->post && status != 307 && status != 308) {
        exchange->post = false;
        exchange->body.clear();
        exchange->request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
    }
    send(exchange);
}

void WebRequests::drop(QNetworkReply *reply, bool abort, bool headersIn)
{
    if (!reply || reply->property(kLetGo).toBool())
        return;
    reply->setProperty(kLetGo, true);
    QObject::disconnect(reply, nullptr, m_owner, nullptr);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool errorOnTheWay = reply->error() != QNetworkReply::NoError || (headersIn && status >= 400);
    const bool running = !reply->isFinished();
    if (abort && !errorOnTheWay)
        reply->abort();
    reply->deleteLater();
    if (abort && running && !headersIn) {
        // Its thread may still be reading the answer's headers.
        m_manager = replaceNetworkManager(m_manager, m_owner);
    }
}

void WebRequests::startLimits(int silenceSeconds, int overallSeconds)
{
    m_silence = silenceSeconds;
    m_overall = overallSeconds;
    m_started = Platform::get().monotonic();
    m_lastSign = m_started;
    m_poll->start();
}

void WebRequests::stopLimits()
{
    m_poll->stop();
}

void WebRequests::alive()
{
    m_lastSign = Platform::get().monotonic();
}

WebRequests::Limit WebRequests::limitReached() const
{
    const double now = Platform::get().monotonic();
    if (m_silence > 0 && now - m_lastSign >= m_silence)
        return Limit::Silence;
    if (m_overall > 0 && now - m_started >= m_overall)
        return Limit::Overall;
    return Limit::None;
}

} // namespace md
