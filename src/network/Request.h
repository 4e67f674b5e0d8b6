#pragma once
// One way to make a request, shared by the hidden browser and the transfer:
// which addresses are fetched at all, how a request goes out (the body asked
// for unencoded, a bound on how far the network reads ahead), how its
// redirects are followed, the time limits on the platform's clock, and how a
// reply is let go (a manager whose request was given up before its answer's
// headers came is replaced, see RetiredNetwork.h). Each client keeps only
// what is its own: the browser parsing pages, the transfer handing out chunks
// and headers.
//
// Redirects are followed here, hop by hop, rather than by the network layer:
// it reads a redirect's own body before it goes on, and keeps that body to
// itself, so the read-ahead bound stopped it and a redirect with a body
// larger than the bound was never followed. Here each hop is let go as soon
// as its headers say where to go, its body unread, and the next hop goes out
// with the same request: at most ten redirects, never from https to http,
// only to web addresses; 301, 302, 303 (and 305) turn a POST into a GET
// without body, 307 and 308 keep method and body.
//
// Thread: the UI thread only.
#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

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

// A redirect that is not followed, and why.
struct RedirectRefusal {
    enum class Why {
        TooMany,  // the eleventh redirect
        LessSafe, // from https to http
        NotWeb,   // to another scheme, or without a usable Location
        NoHost,   // to an http or https address without a host
    };
    Why why;
    QUrl from;  // the hop that answered with the redirect
    QUrl to;    // where it sent the client (empty when it could not be read)
    int status; // that hop's status
    // The words the network layer uses for this failure (NoHost: none of
    // its own, each client says it).
    QString description() const;
};

class WebRequests {
public:
    // `owner` is the context of the client's handlers and owns the network
    // manager and the limit poll; `onPoll` runs at each turn of the poll.
    WebRequests(QObject *owner, std::function<void()> onPoll);
    WebRequests(const WebRequests &) = delete;
    WebRequests &operator=(const WebRequests &) = delete;

    // A request as the program sends every one.
    static QNetworkRequest request(const QUrl &url);

    // What a client hears of a request while its redirects are followed.
    struct Hops {
        // Each hop's reply as it goes out, the first one included: the client
        // wires its handlers to it, with the owner as their context, and
        // takes it for its current reply. A hop that is a redirect is let go
        // before any handler of the client sees its headers.
        std::function<void(QNetworkReply *)> started;
        // A redirect that is not followed ends the request: its hop has been
        // let go already (dropping it again does nothing).
        std::function<void(const RedirectRefusal &)> refused;
    };
    // Sends a GET, or a POST of `body`. `readAhead` bounds how far Qt's
    // network thread reads ahead of what the client has taken, on every hop:
    // without a bound it reads on at the wire's speed.
    void get(const QNetworkRequest &request, qint64 readAhead, Hops hops);
    void post(const QNetworkRequest &request, const QByteArray &body, qint64 readAhead, Hops hops);

    // Lets go of a reply: the owner's handlers are cut so that nothing of it
    // runs again, and it is deleted once control is back in the event loop.
    // `abort` ends the exchange, unless the reply met an error or an error
    // status already, which it reports itself (an abort on top would be a
    // second error, which the network layer refuses). A reply given up
    // before `headersIn` takes its manager with it. A reply let go already
    // is left as it is.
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
    struct Exchange;
    void send(const std::shared_ptr<Exchange> &exchange);
    void onHopHeaders(QNetworkReply *reply, const std::shared_ptr<Exchange> &exchange);

    QObject *m_owner;
    QNetworkAccessManager *m_manager;
    QTimer *m_poll;
    double m_started = 0;
    double m_lastSign = 0;
    int m_silence = 0;
    int m_overall = 0;
};

} // namespace md
