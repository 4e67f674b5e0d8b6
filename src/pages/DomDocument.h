#pragma once
// A loaded page as the windows read it: its elements in document order, read
// from the parser worker's flat answer (see FlatPage.h). Elements are
// snapshots that stay valid after the page is left; click() and setValue()
// act on the document they came from.
//
// Thread: the UI thread only.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

namespace md {

class DomDocument;
class FlatPage;
class ParseWorker;

class DomElement {
public:
    QString tagName() const;   // lower case
    QString className() const; // class attribute text, empty when absent
    QString onclick() const;   // onclick attribute text, empty when absent
    // Text as shown: markup, scripts and styles removed; every run of white
    // space, line break (<br>) or block edge one blank; nothing at either
    // end; at most kMaxShownText characters.
    QString outerText() const;
    static constexpr std::size_t kMaxShownText = 4096;
    QString href() const; // absolute address resolved against the page; empty when absent
    QString attribute(const QString &name) const;
    QString id() const;
    QString value() const; // current value of a form field
    void setValue(const QString &value);
    // Clicking a submit control posts its form as a browser does (method,
    // action, successful controls, page encoding) through the loader of the
    // page (see DomDocument::attach).
    void click();

private:
    friend class DomDocument;
    DomElement(std::shared_ptr<DomDocument> doc, int index) : m_doc(std::move(doc)), m_index(index) {}
    std::shared_ptr<DomDocument> m_doc;
    int m_index;
};

class DomDocument : public std::enable_shared_from_this<DomDocument> {
public:
    // Parses HTML bytes; the text encoding comes from a byte order mark, the
    // HTTP charset, then <meta charset>; without any, UTF-8 when the bytes
    // are valid UTF-8, else the code page (see pagewire/PageCharset.h). Refuses (yields no elements)
    // pages the parser cannot take: too large, or ones on which the parser
    // worker fails, runs out of time or memory. The browser parses without
    // waiting; this waits for the worker, pumping events, for callers without
    // an event flow of their own.
    static std::shared_ptr<DomDocument> parse(const QByteArray &bytes, const QUrl &baseUrl,
                                              const QByteArray &httpCharset = QByteArray());
    std::vector<DomElement> getElementsByTagName(const QString &tag);
    // Raises Failure::noObject() when no element has the id.
    DomElement getElementById(const QString &id);
    QString encoding() const; // the charset the page was read with
    QUrl url() const;
    // Why the document has no elements when the page was refused (too
    // large, too slow to read, the parser failed); empty otherwise.
    QString parseError() const;
    QString htmlText() const; // the page decoded to text
    QByteArray bytes() const; // the page as it arrived
    struct Impl;
    ~DomDocument();

    // For the loader of pages (the hidden browser):
    // A document without elements, for a page that did not load.
    static std::shared_ptr<DomDocument> empty(const QUrl &url);
    // The page as it arrived, not yet parsed; refused at once when it is too
    // large. The parser's answer (or why there is none) completes it.
    static std::shared_ptr<DomDocument> prepare(const QByteArray &bytes, const QUrl &baseUrl,
                                                const QByteArray &httpCharset);
    void startParse(ParseWorker &worker, std::function<void(FlatPage &, const QString &)> done) const;
    void adopt(FlatPage &answer, const QString &refusal);
    // Where a click on one of its submit controls posts the form: action,
    // method ("GET" or "POST"), body, content type and referrer. The loader
    // that sets it sees to it that a post to a loader gone goes nowhere.
    using Submit =
        std::function<void(const QUrl &, const QByteArray &, const QByteArray &, const QByteArray &, const QUrl &)>;
    void attach(Submit submit);

private:
    friend class DomElement;
    DomDocument();
    std::unique_ptr<Impl> d;
};

} // namespace md
