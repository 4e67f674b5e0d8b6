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
// says why (empty after a good load).
// Each Navigate (or form submission) ends the one before it.
//
// Thread: the UI thread only. Elements are snapshots that stay valid after
// the browser navigates elsewhere; click() and setValue() act on the document
// they came from.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace md {

class DomDocument;
class FlatPage;
class WebBrowser;

class DomElement {
public:
    QString tagName() const;     // lower case
    QString className() const;   // class attribute text, empty when absent
    QString onclick() const;     // onclick attribute text, empty when absent
    // Text as shown: markup, scripts and styles removed; every run of white
    // space, line break (<br>) or block edge one blank; nothing at either end.
    QString outerText() const;
    QString href() const;        // absolute address resolved against the page; empty when absent
    QString attribute(const QString &name) const;
    QString id() const;
    QString value() const;       // current value of a form field
    void setValue(const QString &value);
    // Clicking a submit control posts its form as a browser does (method,
    // action, successful controls, page encoding) through the owning browser,
    // which is then busy until the answer has arrived.
    void click();

private:
    friend class DomDocument;
    DomElement(std::shared_ptr<DomDocument> doc, int index) : m_doc(std::move(doc)), m_index(index) {}
    std::shared_ptr<DomDocument> m_doc;
    int m_index;
};

class DomDocument : public std::enable_shared_from_this<DomDocument> {
public:
    // Parses HTML bytes; the text encoding comes from the HTTP charset, then
    // <meta charset>; without either, UTF-8 when the bytes are valid UTF-8,
    // else the code page (codec::pageCharset). Refuses (yields no elements)
    // pages the parser cannot take: too large, or ones on which the parser
    // worker fails, runs out of time or memory. The browser parses without
    // waiting; this waits for the worker, pumping events, for callers without
    // an event flow of their own.
    static std::shared_ptr<DomDocument> parse(const QByteArray &bytes, const QUrl &baseUrl,
                                              const QByteArray &httpCharset = QByteArray());
    std::vector<DomElement> getElementsByTagName(const QString &tag);
    // Raises Failure::noObject() when no element has the id.
    DomElement getElementById(const QString &id);
    QString encoding() const;     // the charset the page was read with
    QUrl url() const;
    // Why the document has no elements when the page was refused (too
    // large, too slow to read, the parser failed); empty otherwise.
    QString parseError() const;
    QString htmlText() const;     // the page decoded to text
    QByteArray bytes() const;     // the page as it arrived
    struct Impl;
    ~DomDocument();

private:
    friend class DomElement;
    friend class WebBrowser;
    DomDocument();
    // A document without elements, for a page that did not load.
    static std::shared_ptr<DomDocument> empty(const QUrl &url);
    // The page read as text and not yet parsed; refused at once when it is
    // too large. The parser's answer (or why there is none) completes it.
    static std::shared_ptr<DomDocument> prepare(const QByteArray &bytes, const QUrl &baseUrl,
                                                const QByteArray &httpCharset);
    QByteArray parserInput() const;
    void adopt(FlatPage &answer, const QString &refusal);
    // The browser through which a click on one of its submit controls posts.
    void attach(WebBrowser *owner);
    std::unique_ptr<Impl> d;
};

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
    int lastStatus() const;       // HTTP status of the last answer, 0 when none
    QByteArray html() const;      // the raw bytes of the current page
    QString htmlText() const;     // the current page decoded to text (empty after a failed load)
    QString locationUrl() const;

    // Used by DomElement::click for a form submission: "GET" puts the body
    // into the address's query, "POST" sends it with the content type. Like a
    // navigation, it ends any earlier one and makes the browser busy.
    void submit(const QUrl &action, const QByteArray &method, const QByteArray &body,
                const QByteArray &contentType, const QUrl &referrer = QUrl());

signals:
    void documentComplete();

private:
    void start(const QUrl &url, const QByteArray &method, const QByteArray &body, const QByteArray &contentType,
               const QUrl &referrer);
    void dropReply();
    void checkLimits();
    void onFinished(QNetworkReply *reply);
    // Moves what the reply has read into the page; false, taking nothing,
    // when that would make the page larger than the browser reads.
    bool takeBody(QNetworkReply *reply);
    void refuseTooLarge(QNetworkReply *reply);
    void finish(std::shared_ptr<DomDocument> doc);
    void parsePage(const QByteArray &bytes, const QUrl &url, const QByteArray &httpCharset);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace md
