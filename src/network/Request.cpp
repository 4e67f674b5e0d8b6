#include "network/Request.h"

#include "network/RetiredNetwork.h"
#include "system/Platform.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace md {

namespace {

constexpr int kMaxRedirects = 10;
// How often the limits are looked at while nobody asks.
constexpr int kLimitPollMs = 100;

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

bool isFollowedRedirect(const QNetworkReply *reply)
{
    switch (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()) {
    case 301:
    case 302:
    case 303:
    case 305:
    case 307:
    case 308:
        return reply->hasRawHeader("Location");
    default:
        return false;
    }
}

WebRequests::WebRequests(QObject *owner, std::function<void()> onPoll)
    : m_owner(owner), m_manager(new QNetworkAccessManager(owner)), m_poll(new QTimer(owner))
{
    m_poll->setInterval(kLimitPollMs);
    QObject::connect(m_poll, &QTimer::timeout, owner, std::move(onPoll));
}

QNetworkRequest WebRequests::request(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    // Bodies come unencoded: Content-Length then counts the bytes handed
    // over, and Qt's decoding of brotli bodies cuts very compressible pages
    // off at 4 MiB without any error.
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

QNetworkReply *WebRequests::get(const QNetworkRequest &request)
{
    return m_manager->get(request);
}

QNetworkReply *WebRequests::post(const QNetworkRequest &request, const QByteArray &body)
{
    return m_manager->post(request, body);
}

void WebRequests::boundReadAhead(QNetworkReply *reply, qint64 bytes)
{
    reply->setReadBufferSize(bytes);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, bytes] {
        QMetaObject::invokeMethod(
            reply, [reply, bytes] { reply->setReadBufferSize(bytes); }, Qt::QueuedConnection);
    });
}

void WebRequests::drop(QNetworkReply *reply, bool abort, bool headersIn)
{
    if (!reply)
        return;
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
