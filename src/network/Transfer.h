#pragma once
// The internet transfer control: one HTTP(S) GET at a time, read as a
// stream. Execute() returns at once; StillExecuting() is true until the
// status line and headers have arrived or the request failed. GetChunk()
// hands over the next piece of the body, waiting (with events processed)
// until that many bytes or the end have arrived; empty means the end. Only
// http and https addresses are taken (these come from remote pages).
// Redirects are followed as a browser does (at most 10, never from https to
// http). The body is asked for unencoded, so "Content-Length" is the length
// of the bytes handed over; an answer that comes encoded anyway keeps its
// status and headers but hands over no body (failed() tells).
//
// Memory: at most 256 KiB of the body is read ahead; reading from the socket
// stops until GetChunk() takes data. HTTP/2 is off, as it does not keep to
// that limit.
//
// Failures (md::Failure): Execute() raises at once for a request while still
// executing, an address that is not http or https, or an unusable address.
// waitWhileExecuting() raises what broke the request before its answer came
// (refused, no such host, too many or unsafe redirects, a time-out), and an
// error status (400 and above) only when asked to. A failure after the answer
// came (the server stops, a time-out) ends the chunks early: GetChunk() hands
// over what arrived, then empty; failed(), timedOut() and lastError() tell.
//
// RequestTimeout: seconds without progress from the server while the control
// waits for it (0: no limit); time spent with unread data waiting for the
// reader does not count. A time-out is a failure of its own, never a cancel.
// The limit runs on the platform's clock: a short timer looks at it, and so
// do StillExecuting() and every turn of a wait, which is a Platform::idle().
// An answer whose headers never come in (or never end) is such a time-out;
// the next request then goes out on a fresh connection manager.
//
// Cancel() ends the current request (its headers are dropped; a failure
// already met stays readable) and may come from any handler, also from one
// that runs while GetChunk() waits: that GetChunk() then returns what it had.
// A new Execute() after the answer came replaces the request being read.
//
// Thread: the UI thread only.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class QNetworkReply;

namespace md {

class Transfer : public QObject {
    Q_OBJECT
public:
    explicit Transfer(QObject *parent = nullptr);
    ~Transfer() override;

    int RequestTimeout = 60; // seconds

    void Execute(const QString &address, const QString &operation = QString());
    bool StillExecuting() const;
    // Waits (a Platform::idle() turn at a time) while StillExecuting(), then
    // raises the failure that kept the answer from coming, or an error status
    // (>= 400) when errorStatusFails is true.
    void waitWhileExecuting(bool errorStatusFails = false);
    QString GetHeader(const QString &name) const; // empty when absent
    int statusCode() const;                       // 0 until known
    // Bytes: as received. Text: the bytes decoded by the answer's charset
    // as the browser reads a page (a byte order mark, which is not handed
    // over, then the HTTP header, then a <meta charset> within the bytes,
    // then UTF-8 when the bytes are UTF-8 and the code page when not); a
    // character cut by the piece's end is kept for the next piece.
    QByteArray GetChunkBytes(qint64 size);
    QString GetChunkText(qint64 size);
    void Cancel();
    // The failure that ended the current request, if any.
    QString lastError() const;
    bool failed() const;
    bool timedOut() const;

private:
    void follow(QNetworkReply *reply);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace md
