#include "network/Transfer.h"

#include "network/BodyDecoder.h"
#include "network/Request.h"
#include "system/Codec.h"
#include "system/Failure.h"
#include "system/Platform.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>

namespace md {

namespace {

// How much of the body is read ahead of GetChunk; reading from the socket
// pauses while this much waits unread.
constexpr qint64 kReadAhead = 256 * 1024;

// How many bytes at the end of `bytes` begin a character that is not complete
// yet, in the charsets whose characters can span pieces.
int cutCharacterTail(const QByteArray &bytes, const QByteArray &charset)
{
    const int n = bytes.size();
    if (charset == "UTF-8") {
        int i = n - 1;
        int continuation = 0;
        while (i >= 0 && continuation < 3 && (static_cast<uchar>(bytes[i]) & 0xC0) == 0x80) {
            --i;
            ++continuation;
        }
        if (i < 0)
            return 0;
        const uchar lead = static_cast<uchar>(bytes[i]);
        const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        return length > continuation + 1 ? continuation + 1 : 0;
    }
    if (charset == "CP949") {
        // Two-byte characters start at 0x81..0xFE; walking from the start of a
        // piece that itself starts on a character finds a lone first byte.
        int i = 0;
        while (i < n) {
            const uchar b = static_cast<uchar>(bytes[i]);
            i += (b >= 0x81 && b <= 0xFE) ? 2 : 1;
        }
        return i > n ? 1 : 0;
    }
    return 0;
}

} // namespace

struct Transfer::Private {
    Transfer *owner = nullptr; // the context of every handler on a reply
    std::unique_ptr<WebRequests> net;
    QPointer<QNetworkReply> reply; // the current request's reply, while it may give data
    quint64 generation = 0;        // counts requests and cancels; a wait ends when it moves

    bool executing = false;         // no status line and headers yet, and no failure
    bool answered = false;          // the status line and headers arrived
    bool ended = false;             // nothing more will arrive from the network
    std::optional<Failure> failure; // what ended the request, if it broke
    bool timedOut = false;
    int status = 0;
    QString reason; // the status line's words
    QList<QNetworkReply::RawHeaderPair> headers;
    QByteArray rest;      // unread body taken from a reply that ended in a failure
    QByteArray charset;   // of the text chunks, decided at the first one
    QByteArray textCarry; // the start of a character cut at the end of a text chunk

    // Lets go of the reply; it is deleted only once control is back in the
    // event loop, since a handler of it may be on the stack.
    void release(bool abort)
    {
        net->stopLimits();
        QNetworkReply *r = reply.data();
        reply = nullptr;
        net->drop(r, abort, answered || ended);
    }

    void progress() { net->alive(); }

    // Ends the request as timed out once the server has made no progress for
    // the limit. Unread data waiting for the reader means the pause is ours,
    // not the server's, and does not count.
    void checkLimit()
    {
        QNetworkReply *r = reply.data();
        if (!r)
            return;
        if (r->bytesAvailable() > 0) {
            progress();
            return;
        }
        if (net->limitReached() == WebRequests::Limit::None)
            return;
        release(true);
        timedOut = true;
        fail(Failure::timedOut());
    }

    // Ends the request with a failure: nothing more comes from the network.
    void fail(const Failure &what)
    {
        failure = what;
        executing = false;
        ended = true;
    }
};

Transfer::Transfer(QObject *parent) : QObject(parent), d(new Private)
{
    d->owner = this;
    d->net = std::make_unique<WebRequests>(this, [this] { d->checkLimit(); });
}

Transfer::~Transfer()
{
    d->release(true);
}

void Transfer::Execute(const QString &address, const QString &operation)
{
    if (d->executing)
        throw Failure::stillExecuting();
    if (!operation.isEmpty() && operation.compare(QLatin1String("GET"), Qt::CaseInsensitive) != 0)
        throw Failure::invalidArgument();
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    if (!isWebScheme(url))
        throw Failure::badScheme();
    if (!url.isValid() || url.host().isEmpty())
        throw Failure::network(QStringLiteral("Invalid address"));

    // A new request replaces one whose answer is still being read.
    d->release(true);
    ++d->generation;
    d->executing = true;
    d->answered = false;
    d->ended = false;
    d->failure.reset();
    d->timedOut = false;
    d->status = 0;
    d->reason.clear();
    d->headers.clear();
    d->rest.clear();
    d->charset.clear();
    d->textCarry.clear();

    QNetworkRequest request = WebRequests::request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    d->net->startLimits(qMax(0, RequestTimeout), 0);
    WebRequests::Hops hops;
    hops.started = [this](QNetworkReply *r) { follow(r); };
    hops.refused = [this](const RedirectRefusal &refusal) {
        d->release(true);
        d->fail(refusal.why == RedirectRefusal::Why::NoHost ? Failure::badScheme()
                                                            : Failure::network(refusal.description()));
    };
    d->net->get(request, kReadAhead, std::move(hops));
}

// Each hop of the request, the first one and each one a redirect leads to.
void Transfer::follow(QNetworkReply *r)
{
    d->reply = r;

    // Handlers use `d` only while `r` is still the current reply.
    const auto progress = [this, r] {
        if (d->reply == r)
            d->progress();
    };
    connect(r, &QNetworkReply::downloadProgress, this, progress);
    connect(r, &QNetworkReply::readyRead, this, progress);
    connect(r, &QNetworkReply::metaDataChanged, this, [this, r, progress] {
        if (d->reply != r || d->answered)
            return;
        progress();
        const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 0)
            return;
        d->status = status;
        d->reason = r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        d->headers = r->rawHeaderPairs();
        d->answered = true;
        d->executing = false;
        // The body was asked for unencoded: encoded bytes would be handed
        // over as if they were the file. The answer stays readable, its body
        // is refused.
        const QByteArray coding = r->rawHeader("Content-Encoding");
        if (BodyDecoder::codingNamed(coding) != BodyDecoder::Coding::Identity) {
            d->release(true);
            d->fail(Failure::network(QStringLiteral("The body came encoded (%1)").arg(QString::fromLatin1(coding))));
            return;
        }
    });
    connect(r, &QNetworkReply::finished, this, [this, r] {
        if (d->reply != r)
            return;
        d->net->stopLimits();
        d->ended = true;
        d->executing = false;
        const QNetworkReply::NetworkError code = r->error();
        if (!d->answered) {
            const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status > 0) {
                d->status = status;
                d->reason = r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
                d->headers = r->rawHeaderPairs();
                d->answered = true;
            }
        }
        // An error status still comes with a whole answer to read; only a
        // broken exchange is a failure.
        const bool answerWithErrorStatus = d->answered && d->status >= 400 && code >= 200;
        if (code != QNetworkReply::NoError && !answerWithErrorStatus) {
            d->rest = r->readAll(); // at most the read-ahead
            d->timedOut = code == QNetworkReply::TimeoutError;
            const QString what = r->errorString();
            d->release(false);
            d->fail(d->timedOut ? Failure::timedOut() : Failure::network(what));
        }
    });
}

bool Transfer::StillExecuting() const
{
    // A waiting loop that asks is where the limit on a fake clock runs out.
    if (d->executing)
        d->checkLimit();
    return d->executing;
}

void Transfer::waitWhileExecuting(bool errorStatusFails)
{
    QPointer<Transfer> self(this);
    while (self && StillExecuting())
        Platform::get().idle();
    if (!self)
        return;
    if (d->failure && !d->answered)
        throw *d->failure;
    if (errorStatusFails && d->answered && d->status >= 400) {
        throw Failure::network(QStringLiteral("The server answered %1 %2").arg(d->status).arg(d->reason).trimmed());
    }
}

QString Transfer::GetHeader(const QString &name) const
{
    const QByteArray key = name.toLatin1();
    QByteArray value;
    bool found = false;
    for (const auto &h : d->headers) {
        if (h.first.compare(key, Qt::CaseInsensitive) == 0) {
            if (found)
                value += ", ";
            value += h.second;
            found = true;
        }
    }
    return QString::fromLatin1(value);
}

int Transfer::statusCode() const
{
    return d->status;
}

QByteArray Transfer::GetChunkBytes(qint64 size)
{
    QByteArray out;
    if (size <= 0)
        return out;
    QPointer<Transfer> self(this);
    const quint64 generation = d->generation;
    for (;;) {
        if (!d->rest.isEmpty()) {
            const qint64 take = qMin<qint64>(size - out.size(), d->rest.size());
            out += d->rest.left(take);
            d->rest.remove(0, take);
        }
        if (QNetworkReply *r = d->reply.data(); r && out.size() < size)
            out += r->read(size - out.size());
        if (out.size() >= size)
            break;
        const bool drained = !d->reply || (d->ended && d->reply->bytesAvailable() == 0);
        if (drained && d->rest.isEmpty())
            break;
        // Woken by the data's arrival, or at the latest by the time limit's
        // poll; on a test's clock this is one turn of its waiting loop.
        Platform::get().waitForEvents();
        if (!self)
            return out;
        if (d->generation != generation)
            break;
        d->checkLimit();
    }
    return out;
}

namespace {

// cutCharacterTail(), and in UTF-16 an odd last byte and a high surrogate
// still waiting for its low one.
int cutTextTail(const QByteArray &bytes, const QByteArray &charset)
{
    if (charset != "UTF-16LE" && charset != "UTF-16BE")
        return cutCharacterTail(bytes, charset);
    const int odd = bytes.size() % 2;
    const int last = bytes.size() - odd - 2; // the last whole code unit
    if (last < 0)
        return odd;
    const auto high = static_cast<uchar>(bytes[charset == "UTF-16LE" ? last + 1 : last]);
    return odd + (high >= 0xD8 && high <= 0xDB ? 2 : 0);
}

// Whether the bytes so far are the start of a byte order mark that the next
// bytes may complete.
bool mayBeCutMark(const QByteArray &bytes)
{
    return !bytes.isEmpty() && bytes.size() < 3 &&
           (QByteArray("\xEF\xBB\xBF").startsWith(bytes) || bytes == "\xFE" || bytes == "\xFF");
}

} // namespace

QString Transfer::GetChunkText(qint64 size)
{
    if (size <= 0)
        return {};
    QPointer<Transfer> self(this);
    const quint64 generation = d->generation;
    QByteArray bytes = std::exchange(d->textCarry, QByteArray());
    QByteArray charset = d->charset;
    for (;;) {
        const qint64 want = qMax<qint64>(1, size - bytes.size());
        const QByteArray fresh = GetChunkBytes(want);
        if (!self)
            return {};
        bytes += fresh;
        if (charset.isEmpty()) {
            // The answer is read as a browser reads it: a byte order mark
            // first, and the mark is not part of the text.
            if (fresh.size() >= want && d->generation == generation && mayBeCutMark(bytes))
                continue;
            int bom = 0;
            charset = codec::documentCharset(GetHeader(QStringLiteral("Content-Type")).toLatin1(), bytes, &bom);
            bytes.remove(0, bom);
        }
        // Cancelled or replaced while waiting: what came is handed over, and
        // nothing is kept for a request that is gone.
        if (d->generation != generation)
            return codec::decode(bytes, charset);
        d->charset = charset;
        if (fresh.size() < want)
            break; // the end: whatever is left is handed over as it stands
        // A full piece may end inside a character; its first bytes wait for
        // the next piece rather than turning into two broken characters.
        const int cut = cutTextTail(bytes, charset);
        if (cut < bytes.size()) {
            d->textCarry = bytes.right(cut);
            bytes.chop(cut);
            break;
        }
        // The piece holds no whole character yet (a piece size below the
        // character's length): read on, since empty text means the end.
    }
    return codec::decode(bytes, charset);
}

void Transfer::Cancel()
{
    d->release(true);
    ++d->generation;
    d->executing = false;
    d->ended = true;
    d->answered = false;
    d->status = 0;
    d->reason.clear();
    d->headers.clear();
    d->rest.clear();
    d->textCarry.clear();
}

QString Transfer::lastError() const
{
    return d->failure ? d->failure->description() : QString();
}

bool Transfer::failed() const
{
    return d->failure.has_value();
}

bool Transfer::timedOut() const
{
    return d->timedOut;
}

} // namespace md
