#pragma once
// One way to make a request, shared by the hidden browser and the transfer:
// which addresses are fetched at all, how a request goes out (redirects
// followed only when no less safe, at most ten; the body asked for
// unencoded), the time limits on the platform's clock, and how a reply is
// let go (a manager whose request was given up before its answer's headers
// came is replaced, see RetiredNetwork.h). Each client keeps only what is its
// own: the browser parsing pages, the transfer handing out chunks and headers.
//
// Thread: the UI thread only.
#include <QByteArray>
#include <QNetworkRequest>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;
class QTimer;

namespace md {

// http or https, whatever else the address holds.
bool isWebScheme(const QUrl &url);
// A valid http or https address with a host: the only kind fetched, and the
// only kind a redirect may lead to.
bool isWebAddress(const QUrl &url);

// Whether the answer is a redirect the network layer goes on to follow (or
// fails on): its headers and body are not the answer's.
bool isFollowedRedirect(const QNetworkReply *reply);

class WebRequests {
public:
    // `owner` is the context of the client's handlers and owns the network
    // manager and the limit poll; `onPoll` runs at each turn of the poll.
    WebRequests(QObject *owner, std::function<void()> onPoll);
    WebRequests(const WebRequests &) = delete;
    WebRequests &operator=(const WebRequests &) = delete;

    // A request as the program sends every one.
    static QNetworkRequest request(const QUrl &url);
    QNetworkReply *get(const QNetworkRequest &request);
    QNetworkReply *post(const QNetworkRequest &request, const QByteArray &body);
    // Bounds how far Qt's network thread reads ahead of what the client has
    // taken, on every hop: without a bound it reads on at the wire's speed.
    // Qt asks for each redirect's next hop by a request of its own that
    // starts without the bound, so it is set again once that request exists.
    static void boundReadAhead(QNetworkReply *reply, qint64 bytes);

    // Lets go of a reply: the owner's handlers are cut so that nothing of it
    // runs again, and it is deleted once control is back in the event loop.
    // `abort` ends the exchange, unless the reply met an error or an error
    // status already, which it reports itself (an abort on top would be a
    // second error, which the network layer refuses). A reply given up
    // before `headersIn` takes its manager with it.
    void drop(QNetworkReply *reply, bool abort, bool headersIn);

    // The limits of the current request, on the platform's clock: no sign of
    // life for `silenceSeconds`, or `overallSeconds` since the start (0: no
    // such limit). They are looked at by a short poll and whenever a client
    // asks limitReached().
    void startLimits(int silenceSeconds, int overallSeconds);
    void stopLimits();
    void alive();
    enum class Limit { None, Silence, Overall };
    Limit limitReached() const;
    int silenceSeconds() const { return m_silence; }
    int overallSeconds() const { return m_overall; }

private:
    QObject *m_owner;
    QNetworkAccessManager *m_manager;
    QTimer *m_poll;
    double m_started = 0;
    double m_lastSign = 0;
    int m_silence = 0;
    int m_overall = 0;
};

} // namespace md
