// The page document of the hidden browser: the parser worker's flat answer
// (see FlatPage.h), with the elements in document order. The parser's tree
// never enters the program, so no page can reach the program's stack or
// memory through it.
#include "pages/DomDocumentImpl.h"
#include "pages/ParseWorker.h"
#include "pagewire/PageWire.h"
#include "system/Codec.h"
#include "system/Failure.h"
#include "system/Settings.h"

#include <gumbo.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>

namespace md {

DomDocument::DomDocument() : d(new Impl) {}
DomDocument::~DomDocument() = default;

std::shared_ptr<DomDocument> DomDocument::empty(const QUrl &url)
{
    std::shared_ptr<DomDocument> doc(new DomDocument);
    doc->d->url = url;
    doc->d->base = url;
    doc->d->charset = "UTF-8";
    doc->d->decodedReady = true;
    return doc;
}

std::shared_ptr<DomDocument> DomDocument::prepare(const QByteArray &bytes, const QUrl &baseUrl,
                                                  const QByteArray &httpCharset)
{
    std::shared_ptr<DomDocument> doc(new DomDocument);
    Impl &d = *doc->d;
    d.raw = bytes;
    d.declared = httpCharset;
    d.url = baseUrl;
    d.base = baseUrl;
    // Which charset the page is in is decided where it is parsed; a page
    // that never gets there reads as nothing.
    d.charset = "UTF-8";
    d.decodedReady = true;
    if (static_cast<quint64>(bytes.size()) > wire::kMaxPageBytes)
        d.refusal = ParseWorker::tooLarge();
    return doc;
}

void DomDocument::startParse(ParseWorker &worker, ParseWorker::Done done) const
{
    worker.start(d->raw, d->declared, codec::codePageName(Settings::codePage()), std::move(done));
}

void DomDocument::adopt(FlatPage &answer, const QString &refusal)
{
    if (!refusal.isEmpty()) {
        d->refusal = refusal;
        return;
    }
    d->page = std::move(answer);
    const QByteArray charset = d->page.charset();
    if (!charset.isEmpty())
        d->charset = charset;
    d->decodedReady = false;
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
    if (worker->running()) {
        own = std::make_unique<ParseWorker>();
        worker = own.get();
    }
    QEventLoop loop;
    bool done = false;
    // The worker's wall-clock limit ends this wait.
    doc->startParse(*worker, [&](FlatPage &answer, const QString &refusal) {
        doc->adopt(answer, refusal);
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec();
    return doc;
}

void DomDocument::attach(Submit submit)
{
    d->submit = std::move(submit);
}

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
    if (!d->decodedReady) {
        const FlatPage &page = d->page;
        d->decoded = page.decoded() ? QString::fromUtf8(page.decodedText())
                                    : QString::fromUtf8(QByteArrayView(d->raw).sliced(
                                          qMin<qsizetype>(page.byteOrderMark(), d->raw.size())));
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
    const std::string_view text = m_doc->d->page.shownText(m_index);
    // No title or count runs this long; the rest of a huge element's text
    // would only cost time and memory with every element it is nested in.
    // Every character takes at most four bytes for at least one unit, so
    // four bytes a character always hold the characters shown; the slice
    // ends before a character that would be cut, and never past the text.
    std::size_t take = text.size();
    if (take > kMaxShownText * 4) {
        take = kMaxShownText * 4;
        while (take > 0 && (static_cast<unsigned char>(text[take]) & 0xC0) == 0x80)
            --take;
    }
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(take));
    if (shown.size() > static_cast<qsizetype>(kMaxShownText)) {
        shown.truncate(static_cast<qsizetype>(kMaxShownText));
        if (shown.back().isHighSurrogate())
            shown.chop(1);
    }
    return shown;
}

QString DomElement::href() const
{
    std::uint32_t length;
    const char *v = m_doc->d->page.attribute(m_index, "href", &length);
    if (!v)
        return QString();
    return resolveAddress(m_doc->d->base, QString::fromUtf8(v, static_cast<qsizetype>(length)));
}

QString DomElement::attribute(const QString &name) const
{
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
    m_doc->d->values.insert(m_index, value);
}

} // namespace md
