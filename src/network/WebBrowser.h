#pragma once
// The hidden web browser: loads a page over HTTP(S), parses it into a
// document and answers the few questions the windows ask of it. Only http
// and https pages are loaded. Navigate() returns at once; Busy() stays true
// until the page has been fetched and parsed, failed, or run out of time.
// Two limits, on the platform's clock, end a fetch as a time-out:
// Settings::browserTimeoutSeconds() counted from the last sign of life of the
// transfer, and Settings::browserLoadLimitSeconds() counted from its start
// (so a server that sends a byte now and then cannot hold it). They are
// looked at by a short timer and whenever Busy() is asked, so a waiting loop
// ends at the limit even on a test's fake clock. Pages are parsed in a worker
// process (see ParseWorker.h) under limits of its own, so a parse never
// holds up the UI thread. A page that failed, and a page refused as unsafe to
// parse (too large, or one the parser worker fails on or takes too long or
// too much memory for), reads as a document without elements; lastError()
// says why (empty after a good load). Pages are asked for unencoded: one that
// comes encoded anyway is decoded as it arrives (gzip, deflate, br), the page
// limit counting the decoded bytes; a body that does not decode, or one in
// another coding or in codings stacked, fails, keeping its status, rather
// than being read as its encoded bytes.
// Each Navigate (or form submission) ends the one before it.
//
// Thread: the UI thread only. Elements are snapshots that stay valid after
// the browser navigates elsewhere; click() and setValue() act on the document
// they came from.
#include "pages/DomDocument.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace md {

class FlatPage;
class ParseWorker;

class WebBrowser : public QObject {
    Q_OBJECT
public:
    explicit WebBrowser(QObject *parent = nullptr);
    ~WebBrowser() override;

    void Navigate(const QString &address);
    bool Busy() const;
    // The loaded page's document. Raises Failure::noObject() before any
    // navigation has finished.
    std::shared_ptr<DomDocument> Document() const;
    QString lastError() const;
    bool timedOut() const;
    // Which of the two time limits ended the last load, if one did.
    enum class TimeLimit { None, Silence, Overall };
    TimeLimit timeLimitReached() const;
    int lastStatus() const;   // HTTP status of the last answer, 0 when none
    QByteArray html() const;  // the raw bytes of the current page
    QString htmlText() const; // the current page decoded to text (empty after a failed load)
    QString locationUrl() const;

    // Used by DomElement::click for a form submission: "GET" puts the body
    // into the address's query, "POST" sends it with the content type. Like a
    // navigation, it ends any earlier one and makes the browser busy.
    void submit(const QUrl &action, const QByteArray &method, const QByteArray &body, const QByteArray &contentType,
                const QUrl &referrer = QUrl());

signals:
    void documentComplete();

private:
    void start(const QUrl &url, const QByteArray &method, const QByteArray &body, const QByteArray &contentType,
               const QUrl &referrer);
    void follow(QNetworkReply *reply);
    void dropReply();
    void checkLimits();
    void onFinished(QNetworkReply *reply);
    // Moves what the reply has read into the page (decoded, when it came
    // encoded); false, having ended the load, when that would make the page
    // larger than the browser reads or the body does not decode.
    bool takeBody(QNetworkReply *reply);
    void refuseTooLarge(QNetworkReply *reply);
    // Ends the load on a body in a coding it cannot read: `text` takes the
    // coding and the address.
    void failCoding(QNetworkReply *reply, const QString &text);
    void finish(std::shared_ptr<DomDocument> doc);
    void parsePage(const QByteArray &bytes, const QUrl &url, const QByteArray &httpCharset);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace md
