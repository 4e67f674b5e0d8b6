#pragma once
// The internet transfer control: one HTTP(S) request at a time, read as a
// stream. Execute() returns at once; StillExecuting() is true until the
// status line and headers have arrived or the request failed. GetChunk()
// hands over the next piece of the body, waiting (with events processed)
// until that many bytes or the end have arrived. Only http and https
// addresses are taken. Redirects are followed as a browser does (at most 10,
// never from https to http). The body is asked for unencoded, so
// "Content-Length" is the length of the bytes handed over.
//
// Memory: at most a small fixed amount of the body is read ahead; reading
// from the socket stops until GetChunk() takes data.
//
// Failures (md::Failure): a request while still executing, a bad address, a
// refused connection, a time-out (RequestTimeout seconds without progress).
// A time-out is reported as such, never as a cancel. Cancel() from inside a
// handler of the reply, or while a time-out fires, is safe.
//
// Thread: the UI thread only.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

namespace md {

class Transfer : public QObject {
    Q_OBJECT
public:
    enum DataType { icString = 0, icByteArray = 1 };

    explicit Transfer(QObject *parent = nullptr);
    ~Transfer() override;

    int RequestTimeout = 60; // seconds

    void Execute(const QString &address, const QString &operation = QString());
    bool StillExecuting() const;
    // Waits (pumping events via Platform::idle) while StillExecuting().
    // Raises the request's failure (time-out, refused, error status >= 400
    // when errorStatusFails is true) once it is known.
    void waitWhileExecuting(bool errorStatusFails = false);
    QString GetHeader(const QString &name) const; // empty when absent
    int statusCode() const;                       // 0 until known
    // Text: the bytes decoded by the answer's charset (HTTP header, then a
    // <meta charset> within the bytes, then UTF-8). Bytes: as received.
    QByteArray GetChunkBytes(qint64 size);
    QString GetChunkText(qint64 size);
    void Cancel();
    // The failure that ended the current request, if any.
    QString lastError() const;
    bool failed() const;
    bool timedOut() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace md
