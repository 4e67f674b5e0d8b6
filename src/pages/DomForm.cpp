// Forms of a page document: which controls belong to which form, their
// values, and the submission a click on a submit control makes, as a browser
// makes it (method, action, successful controls, the page's encoding).
#include "pages/DomDocumentImpl.h"
#include "system/Codec.h"

#include <gumbo.h>

namespace md {

namespace {

// These are the five ASCII white space characters that HTML recognizes; vertical tab is not among
// them.
inline bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Trims ASCII white space from both ends, then drops every tab, CR and LF inside the text. For
// example, " a\tb.html\n" becomes "ab.html". Blanks and form feeds inside are kept, and characters
// at 128 or above are never trimmed.
QString stripAsciiSpace(const QString &s)
{
    int b = 0;
    int e = s.size();
    auto sp = [](QChar c) { return c.unicode() < 128 && isAsciiSpace(static_cast<char>(c.unicode())); };
    while (b < e && sp(s.at(b)))
        ++b;
    while (e > b && sp(s.at(e - 1)))
        --e;
    QString out = s.mid(b, e - b);
    out.remove(QLatin1Char('\t'));
    out.remove(QLatin1Char('\n'));
    out.remove(QLatin1Char('\r'));
    return out;
}

} // namespace

// Relative to the page's base (or its own address); a text that does not
// read as an address stays as written.
QString resolveAddress(const QUrl &base, const QString &written)
{
    const QString text = stripAsciiSpace(written);
    // An empty address stands for the base itself without its fragment, so href="" points back to
    // the page. With no valid base it stays empty.
    if (text.isEmpty())
        return base.isValid() ? QString::fromUtf8(base.toEncoded(QUrl::FullyEncoded | QUrl::RemoveFragment)) : text;
    // Tolerant mode accepts common mistakes such as unescaped spaces. Only text that still does
    // not parse is handed back as written.
    const QUrl rel(text, QUrl::TolerantMode);
    if (!rel.isValid())
        return text;
    const QUrl abs = base.isValid() ? base.resolved(rel) : rel;
    if (!abs.isValid())
        return text;
    // Full encoding percent-encodes spaces and non-ASCII characters in the result.
    return QString::fromUtf8(abs.toEncoded(QUrl::FullyEncoded));
}

namespace {

// The charset a form is sent in: the page's, except that pages in UTF-16
// send UTF-8.
QByteArray formCharset(const QByteArray &pageCharset)
{
    // This catches both "UTF-16LE" and "UTF-16BE".
    if (pageCharset.startsWith("UTF-16"))
        return "UTF-8";
    return pageCharset;
}

// One name or value of a form, with its line breaks as CR LF, in the form's
// charset; characters the charset lacks go as numeric character references.
QByteArray formBytes(QString text, const QByteArray &charset)
{
    // The order of these steps matters. CR LF becomes LF first, then any lone CR becomes LF, and
    // only then does every LF become CR LF; done the other way, "\r\n" would become "\r\r\n". For
    // example, "a\rb\r\nc\n" becomes "a\r\nb\r\nc\r\n".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    if (charset == "UTF-8")
        return text.toUtf8();
    bool ok = true;
    // The whole text is tried first. Only when the codec reports that something did not encode is
    // the text redone character by character.
    QByteArray bytes = codec::encode(text, charset, &ok);
    if (ok)
        return bytes;
    bytes.clear();
    for (int i = 0; i < text.size(); ++i) {
        // A surrogate pair is encoded as one character so that the reference gets its real code
        // point. For example, "€" in a charset that lacks it is sent as "&#8364;".
        const int len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QString ch = text.mid(i, len);
        i += len - 1;
        bool chOk = true;
        const QByteArray enc = codec::encode(ch, charset, &chOk);
        if (chOk)
            bytes += enc;
        else
            bytes += "&#" + QByteArray::number(ch.toUcs4().value(0)) + ';';
    }
    return bytes;
}

// Letters, digits and * - . _ pass through, a space becomes +, and every other byte becomes %XX in
// upper-case hex. For example, "a b&c" becomes "a+b%26c".
void appendUrlEncoded(QByteArray &out, const QByteArray &bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            out.append(static_cast<char>(c));
        } else if (c == ' ') {
            out.append('+');
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 15]);
        }
    }
}

} // namespace

// Only the first <base> that has an href counts, and it is resolved against the page's own
// address. If that gives no valid address, the base stays the page's address and later <base>
// elements are not looked at.
void DomDocument::Impl::findBase()
{
    base = url;
    for (int i = 0; i < page.count(); ++i) {
        if (page.isHtml(i, GUMBO_TAG_BASE) && page.hasAttribute(i, "href")) {
            const QUrl b(resolveAddress(url, page.attributeText(i, "href")));
            if (b.isValid())
                base = b;
            return;
        }
    }
}

// The form a control belongs to: the one its form attribute names, else the
// one around it, else a form that the parser left empty inside a table just
// before it (what becomes of a form opened between table rows, whose
// controls still belong to it). Worked out for every element in one pass, so
// that a page's controls cost what the page costs, however many there are.
std::vector<int> DomDocument::Impl::formOwners() const
{
    const int count = page.count();
    // When several elements share an id, the earliest keeps it.
    QHash<QByteArray, int> firstWithId;
    std::vector<int> around(static_cast<std::size_t>(count), -1); // the form around each element
    std::vector<int> owners(static_cast<std::size_t>(count), -1);
    int lastForm = -1;
    for (int i = 0; i < count; ++i) {
        std::uint32_t length;
        if (const char *v = page.attribute(i, "id", &length)) {
            const QByteArray id(v, static_cast<qsizetype>(length));
            if (!firstWithId.contains(id))
                firstWithId.insert(id, i);
        }
        const int parent = page.element(i).parent;
        // A parent is always reached before its children, so around[parent] is already final here.
        if (parent >= 0)
            around[static_cast<std::size_t>(i)] =
                page.isHtml(parent, GUMBO_TAG_FORM) ? parent : around[static_cast<std::size_t>(parent)];
        int owner = around[static_cast<std::size_t>(i)];
        // This fallback applies only to an element that no form encloses. It uses only the most
        // recent form, and it applies to every later unenclosed element, not just the next one.
        if (owner < 0 && lastForm >= 0) {
            const int formParent = page.element(lastForm).parent;
            const bool inTable =
                formParent >= 0 &&
                (page.isHtml(formParent, GUMBO_TAG_TABLE) || page.isHtml(formParent, GUMBO_TAG_TBODY) ||
                 page.isHtml(formParent, GUMBO_TAG_THEAD) || page.isHtml(formParent, GUMBO_TAG_TFOOT) ||
                 page.isHtml(formParent, GUMBO_TAG_TR));
            // elementEnd equal to lastForm + 1 means the form has no descendant elements. For
            // example, in <table><form><tr><td><input>, the parser closes the form at once and the
            // input still goes to it.
            if (inTable && page.element(lastForm).elementEnd == static_cast<std::uint32_t>(lastForm + 1))
                owner = lastForm;
        }
        owners[static_cast<std::size_t>(i)] = owner;
        // lastForm is updated after owner is set, so a form never owns itself by the table rule.
        if (page.isHtml(i, GUMBO_TAG_FORM))
            lastForm = i;
    }
    // The form attribute wins; it may name an element further down the page.
    for (int i = 0; i < count; ++i) {
        if (!page.hasAttribute(i, "form"))
            continue;
        const int named = firstWithId.value(page.attributeBytes(i, "form"), -1);
        // The match is byte-exact and case-sensitive. If the form attribute names no element, or
        // names one that is not a form, the control has no form at all, even when a form surrounds
        // it.
        owners[static_cast<std::size_t>(i)] = named >= 0 && page.isHtml(named, GUMBO_TAG_FORM) ? named : -1;
    }
    return owners;
}

// The options of a select in document order.
std::vector<int> DomDocument::Impl::options(int select) const
{
    std::vector<int> out;
    // elementEnd is one past the select's last descendant, so options nested in an optgroup are
    // found as well.
    const int end = static_cast<int>(page.element(select).elementEnd);
    for (int k = select + 1; k < end; ++k)
        if (page.isHtml(k, GUMBO_TAG_OPTION))
            out.push_back(k);
    return out;
}

QString DomDocument::Impl::optionValue(int k) const
{
    // A value attribute counts even when it is empty. Otherwise the option's shown text is used,
    // with its white space collapsed.
    if (page.hasAttribute(k, "value"))
        return page.attributeText(k, "value");
    const std::string_view text = page.shownText(k);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Which options count as chosen when the page has not changed them.
std::vector<int> DomDocument::Impl::chosenOptions(int select) const
{
    const std::vector<int> all = options(select);
    std::vector<int> chosen;
    const bool multiple = page.hasAttribute(select, "multiple");
    const auto set = values.constFind(select);
    // A value the program set on the select chooses only the first option whose value equals it,
    // even for a multiple select. If no option matches, nothing is chosen.
    if (set != values.constEnd()) {
        for (int k : all)
            if (optionValue(k) == *set) {
                chosen.push_back(k);
                break;
            }
        return chosen;
    }
    for (int k : all)
        if (page.hasAttribute(k, "selected"))
            chosen.push_back(k);
    // A single select keeps only the last option marked selected, and with none it takes the first
    // option that is not disabled. For example, with B and C marked, C is chosen. A multiple
    // select may end up with no option chosen.
    if (!multiple) {
        if (chosen.size() > 1)
            chosen.erase(chosen.begin(), chosen.end() - 1);
        if (chosen.empty()) {
            for (int k : all)
                if (!page.hasAttribute(k, "disabled")) {
                    chosen.push_back(k);
                    break;
                }
        }
    }
    return chosen;
}

QString DomDocument::Impl::valueOf(int i) const
{
    // A value set by the program wins over anything in the markup.
    const auto set = values.constFind(i);
    if (set != values.constEnd())
        return *set;
    // A textarea's value is the raw text of its content, with white space kept as written.
    if (page.isHtml(i, GUMBO_TAG_TEXTAREA))
        return QString::fromStdString(page.rawText(i));
    if (page.isHtml(i, GUMBO_TAG_SELECT)) {
        const std::vector<int> chosen = chosenOptions(i);
        return chosen.empty() ? QString() : optionValue(chosen.front());
    }
    if (page.isHtml(i, GUMBO_TAG_OPTION))
        return optionValue(i);
    // A checkbox or radio without a value attribute sends "on". Every other control falls back to
    // its value attribute, or an empty string when there is none.
    if (page.isHtml(i, GUMBO_TAG_INPUT) && !page.hasAttribute(i, "value")) {
        const QString type = inputType(i);
        if (type == QLatin1String("checkbox") || type == QLatin1String("radio"))
            return QStringLiteral("on");
    }
    return page.attributeText(i, "value");
}

bool DomDocument::Impl::isSubmitter(int i) const
{
    if (page.isHtml(i, GUMBO_TAG_INPUT)) {
        const QString type = inputType(i);
        return type == QLatin1String("submit") || type == QLatin1String("image");
    }
    if (page.isHtml(i, GUMBO_TAG_BUTTON)) {
        // A button with no type or an unknown type counts as a submitter. inputType() reads the
        // type attribute of any element.
        const QString type = inputType(i);
        return type != QLatin1String("button") && type != QLatin1String("reset");
    }
    return false;
}

std::vector<std::pair<QString, QString>> DomDocument::Impl::entries(int form, int submitter) const
{
    std::vector<std::pair<QString, QString>> out;
    // Owners are worked out afresh on each call, at the cost of one pass over the page.
    const std::vector<int> owners = formOwners();
    for (int i = 0; i < page.count(); ++i) {
        const FlatPage::Element &e = page.element(i);
        if (e.ns != GUMBO_NAMESPACE_HTML)
            continue;
        const int t = e.tag;
        if (t != GUMBO_TAG_INPUT && t != GUMBO_TAG_BUTTON && t != GUMBO_TAG_SELECT && t != GUMBO_TAG_TEXTAREA)
            continue;
        if (owners[static_cast<std::size_t>(i)] != form || page.hasAttribute(i, "disabled"))
            continue;
        const QString type = inputType(i);
        const bool button =
            t == GUMBO_TAG_BUTTON ||
            (t == GUMBO_TAG_INPUT && (type == QLatin1String("submit") || type == QLatin1String("image") ||
                                      type == QLatin1String("reset") || type == QLatin1String("button")));
        // Among button-like controls, only the one clicked contributes a pair.
        if (button && i != submitter)
            continue;
        const QString name = page.attributeText(i, "name");
        // The image submitter is sent even without a name, with coordinates 0,0. Named "go", it
        // gives go.x=0 and go.y=0; unnamed, it gives x=0 and y=0.
        if (t == GUMBO_TAG_INPUT && type == QLatin1String("image")) {
            const QString prefix = name.isEmpty() ? QString() : name + QLatin1Char('.');
            out.emplace_back(prefix + QLatin1Char('x'), QStringLiteral("0"));
            out.emplace_back(prefix + QLatin1Char('y'), QStringLiteral("0"));
            continue;
        }
        if (name.isEmpty())
            continue;
        // Whether a box is checked is judged by the checked attribute only.
        if (t == GUMBO_TAG_INPUT && (type == QLatin1String("checkbox") || type == QLatin1String("radio")) &&
            !page.hasAttribute(i, "checked"))
            continue;
        if (t == GUMBO_TAG_SELECT) {
            // A multiple select sends one pair per chosen option, repeating the name.
            for (int k : chosenOptions(i))
                out.emplace_back(name, optionValue(k));
            continue;
        }
        if (t == GUMBO_TAG_INPUT && type == QLatin1String("file")) {
            out.emplace_back(name, QString());
            continue;
        }
        out.emplace_back(name, valueOf(i));
    }
    return out;
}

void DomElement::click()
{
    DomDocument::Impl &d = *m_doc->d;
    // Nothing happens for a control that is not a submitter or that is disabled.
    if (!d.isSubmitter(m_index) || d.page.hasAttribute(m_index, "disabled"))
        return;
    const int form = d.formOwners()[static_cast<std::size_t>(m_index)];
    // Nothing is posted when the control has no form or no loader is attached.
    if (form < 0 || !d.submit)
        return;
    const FlatPage &p = d.page;
    const int s = m_index;

    QString action =
        p.hasAttribute(s, "formaction") ? p.attributeText(s, "formaction") : p.attributeText(form, "action");
    action = stripAsciiSpace(action);
    // An empty action posts to the page's own address, not to its base.
    const QUrl target = action.isEmpty() ? d.url : QUrl(resolveAddress(d.base, action));
    // After trimming and lower-casing, anything other than "post", including a missing method,
    // gives GET.
    const QString method =
        (p.hasAttribute(s, "formmethod") ? p.attributeText(s, "formmethod") : p.attributeText(form, "method"))
            .trimmed()
            .toLower();

    const QByteArray charset = formCharset(d.charset);
    QByteArray body;
    // Pairs are joined by &. For example, the entries (q, "a b") and an image named go give
    // "q=a+b&go.x=0&go.y=0".
    for (const auto &[name, value] : d.entries(form, m_index)) {
        if (!body.isEmpty())
            body.append('&');
        appendUrlEncoded(body, formBytes(name, charset));
        body.append('=');
        appendUrlEncoded(body, formBytes(value, charset));
    }
    // The page's address is passed as the referrer. The method decides between "POST" and "GET",
    // and the body is handed over either way.
    d.submit(target, method == QLatin1String("post") ? QByteArray("POST") : QByteArray("GET"), body,
             "application/x-www-form-urlencoded", d.url);
}

} // namespace md
