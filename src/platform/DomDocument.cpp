// The page document of the hidden browser: the parser worker's flat answer
// (see FlatPage.h), with the elements in document order. The parser's tree
// never enters the program, so no page can reach the program's stack or
// memory through it.
#include "platform/Codec.h"
#include "platform/DomDocumentImpl.h"
#include "platform/Failure.h"
#include "platform/PageWire.h"
#include "platform/ParseWorker.h"

#include <gumbo.h>

#include <QCoreApplication>
#include <QEventLoop>

namespace md {

DomDocument::DomDocument() : d(new Impl) {}
DomDocument::~DomDocument() = default;

// A document with no page: charset UTF-8, and decodedReady set so htmlText() returns d->decoded
// without decoding the empty utf8.
std::shared_ptr<DomDocument> DomDocument::empty(const QUrl &url)
{
    std::shared_ptr<DomDocument> doc(new DomDocument);
    doc->d->url = url;
    doc->d->base = url;
    doc->d->charset = "UTF-8";
    doc->d->decodedReady = true;
    return doc;
}

// Chooses the charset and builds the worker's UTF-8 input without starting a worker. The raw bytes
// are kept in d.raw even when the page is refused, and parse() returns without starting a worker
// once d.refusal is set.
std::shared_ptr<DomDocument> DomDocument::prepare(const QByteArray &bytes, const QUrl &baseUrl,
                                                  const QByteArray &httpCharset)
{
    std::shared_ptr<DomDocument> doc(new DomDocument);
    Impl &d = *doc->d;
    d.raw = bytes;
    d.url = baseUrl;
    d.base = baseUrl;

    // A byte order mark decides first; then the HTTP charset, <meta>, and for
    // a page that names none, UTF-8 or the code page.
    int bom = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        d.charset = "UTF-8";
        bom = 3;
    } else if (bytes.startsWith("\xFF\xFE")) {
        d.charset = "UTF-16LE";
        bom = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        d.charset = "UTF-16BE";
        bom = 2;
    } else {
        // The HTTP charset is wrapped as a Content-Type value so codec::pageCharset reads it the
        // same way as a header: "euc-kr" becomes "text/html; charset=euc-kr" and then "CP949".
        const QByteArray contentType = httpCharset.isEmpty() ? QByteArray() : "text/html; charset=" + httpCharset;
        d.charset = codec::pageCharset(contentType, bytes);
        // A page cannot name UTF-16 from inside itself in bytes that read as ASCII.
        if (d.charset.startsWith("UTF-16") && codec::charsetFromContentType(contentType).isEmpty())
            d.charset = "UTF-8";
    }

    // The raw size is checked before any decoding, and decodedReady is set so htmlText() does not
    // decode a refused page.
    if (static_cast<quint64>(bytes.size()) > wire::kMaxPageBytes) {
        d.refusal = QStringLiteral("Page refused: larger than %1 bytes").arg(wire::kMaxPageBytes);
        d.decodedReady = true;
        return doc;
    }
    // A UTF-8 page goes to the worker as its bytes behind the mark, and its QString is built later
    // in htmlText(). Any other charset, including both UTF-16 forms, is decoded now and re-encoded
    // as UTF-8 for the worker.
    if (d.charset == "UTF-8") {
        d.utf8 = bom ? bytes.mid(bom) : bytes;
    } else {
        d.decoded = codec::decode(bom ? bytes.mid(bom) : bytes, d.charset);
        d.decodedReady = true;
        d.utf8 = d.decoded.toUtf8();
        // Decoding can make a page larger than the worker takes.
        if (static_cast<quint64>(d.utf8.size()) > wire::kMaxPageBytes)
            d.refusal = QStringLiteral("Page refused: larger than %1 bytes").arg(wire::kMaxPageBytes);
    }
    return doc;
}

QByteArray DomDocument::parserInput() const
{
    return d->utf8;
}

// A non-empty refusal means the worker gave no page, so d->page stays empty. Otherwise the answer
// is moved in, and findBase runs once its elements are in place.
void DomDocument::adopt(FlatPage &answer, const QString &refusal)
{
    if (!refusal.isEmpty()) {
        d->refusal = refusal;
        return;
    }
    d->page = std::move(answer);
    d->findBase();
}

std::shared_ptr<DomDocument> DomDocument::parse(const QByteArray &bytes, const QUrl &baseUrl,
                                                const QByteArray &httpCharset)
{
    std::shared_ptr<DomDocument> doc = prepare(bytes, baseUrl, httpCharset);
    if (!doc->d->refusal.isEmpty())
        return doc;
    // One worker serves these waits while it is free; a wait begun inside
    // another (from an event it pumped) gets a worker of its own.
    static QPointer<ParseWorker> shared;
    if (!shared)
        shared = new ParseWorker(QCoreApplication::instance());
    ParseWorker *worker = shared;
    std::unique_ptr<ParseWorker> own;
    // The shared worker is busy when this parse began inside another one's pumped event. A private
    // worker is made for it and destroyed when parse returns.
    if (worker->running()) {
        own = std::make_unique<ParseWorker>();
        worker = own.get();
    }
    QEventLoop loop;
    bool done = false;
    // The worker's wall-clock limit ends this wait.
    worker->start(doc->parserInput(), [&](FlatPage &answer, const QString &refusal) {
        doc->adopt(answer, refusal);
        done = true;
        loop.quit();
    });
    // The callback may already have run inside start(); exec() would then wait for a quit that has
    // already happened.
    if (!done)
        loop.exec();
    return doc;
}

void DomDocument::attach(WebBrowser *owner)
{
    d->owner = owner;
}

// The name is lower-cased, and "*" returns every element. A tag gumbo knows is matched by its enum
// ("DIV" becomes GUMBO_TAG_DIV); an unknown one ("my-widget") is matched by its stored name, among
// unknown-tag elements only. Each element holds the document through shared_from_this.
std::vector<DomElement> DomDocument::getElementsByTagName(const QString &tag)
{
    std::vector<DomElement> out;
    const FlatPage &page = d->page;
    const int count = page.count();
    if (count == 0)
        return out;
    const QByteArray name = tag.toLower().toUtf8();
    const auto self = shared_from_this();
    if (name == "*") {
        out.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            out.push_back(DomElement(self, i));
        return out;
    }
    const GumboTag wanted = gumbo_tagn_enum(name.constData(), static_cast<unsigned>(name.size()));
    for (int i = 0; i < count; ++i) {
        const int t = page.element(i).tag;
        if (wanted != GUMBO_TAG_UNKNOWN) {
            if (t == wanted)
                out.push_back(DomElement(self, i));
        } else if (t == GUMBO_TAG_UNKNOWN && page.name(i) == name) {
            out.push_back(DomElement(self, i));
        }
    }
    return out;
}

// Returns the first element in document order whose id matches exactly, case included. An empty
// id, or no match, throws Failure::noObject().
DomElement DomDocument::getElementById(const QString &id)
{
    if (!id.isEmpty()) {
        const QByteArray wanted = id.toUtf8();
        for (int i = 0; i < d->page.count(); ++i) {
            std::uint32_t length;
            const char *v = d->page.attribute(i, "id", &length);
            if (v && wanted == QByteArrayView(v, length))
                return DomElement(shared_from_this(), i);
        }
    }
    throw Failure::noObject();
}

QString DomDocument::encoding() const
{
    return QString::fromLatin1(d->charset);
}

QUrl DomDocument::url() const
{
    return d->url;
}

QString DomDocument::parseError() const
{
    return d->refusal;
}

QString DomDocument::htmlText() const
{
    // Decodes utf8 once, on first call; a const method can do this because d is a pointer.
    if (!d->decodedReady) {
        d->decoded = QString::fromUtf8(d->utf8);
        d->decodedReady = true;
    }
    return d->decoded;
}

QByteArray DomDocument::bytes() const
{
    return d->raw;
}

// ---- elements ----

QString DomElement::tagName() const
{
    return QString::fromUtf8(m_doc->d->page.name(m_index));
}

QString DomElement::className() const
{
    return m_doc->d->page.attributeText(m_index, "class");
}

QString DomElement::onclick() const
{
    return m_doc->d->page.attributeText(m_index, "onclick");
}

QString DomElement::outerText() const
{
    return QString::fromStdString(m_doc->d->page.shownText(m_index));
}

QString DomElement::href() const
{
    std::uint32_t length;
    const char *v = m_doc->d->page.attribute(m_index, "href", &length);
    if (!v)
        return QString();
    // Resolves against d->base; when there is no href attribute the result is a null QString.
    return resolveAddress(m_doc->d->base, QString::fromUtf8(v, static_cast<qsizetype>(length)));
}

QString DomElement::attribute(const QString &name) const
{
    // The attribute name is lower-cased first, so "HREF" looks up "href".
    return m_doc->d->page.attributeText(m_index, name.toLower().toUtf8().constData());
}

QString DomElement::id() const
{
    return m_doc->d->page.attributeText(m_index, "id");
}

QString DomElement::value() const
{
    return m_doc->d->valueOf(m_index);
}

void DomElement::setValue(const QString &value)
{
    // Stores the value under the element's index, and insert replaces an earlier one; value()
    // reads it back through valueOf.
    m_doc->d->values.insert(m_index, value);
}

} // namespace md
