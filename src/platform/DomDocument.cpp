// The page document of the hidden browser: gumbo's tree, kept as gumbo made
// it, with the elements listed once in document order. Every walk over the
// tree is iterative, so no page can exhaust the stack through this code; the
// parser itself is kept away from pages it cannot take (see HtmlNesting.h)
// and runs on its own memory arena with a time and memory budget.
#include "platform/Codec.h"
#include "platform/Failure.h"
#include "platform/HtmlNesting.h"
#include "platform/WebBrowser.h"

#include <gumbo.h>

#include <QHash>
#include <QPointer>

#include <chrono>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace md {

namespace {

// Deeper pages are refused: the parser's work grows with the depth for every
// tag, and real pages stay far below this.
constexpr int kMaxNesting = 1024;
// Larger pages are refused outright.
constexpr qsizetype kMaxPageBytes = 16 * 1024 * 1024;
// Backstops for pages built to make the parser's work explode in ways the
// depth estimate does not foresee, or to trip the parser's own checks.
constexpr double kParseSeconds = 5.0;
constexpr std::size_t kArenaPerByte = 32;
constexpr std::size_t kArenaBase = 32u * 1024 * 1024;

// All of one parse's memory comes from here and goes at once with the
// document, so the tree is never freed node by node (gumbo's own freeing
// recurses over the tree). A parse past its budget is abandoned by a jump
// back to where it started.
class Arena {
public:
    Arena(std::size_t budget, double seconds)
        : m_budget(budget),
          m_deadline(std::chrono::steady_clock::now()
                     + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(seconds)))
    {
    }
    ~Arena()
    {
        while (m_blocks) {
            Block *prev = m_blocks->prev;
            std::free(m_blocks);
            m_blocks = prev;
        }
    }
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;

    sigjmp_buf jump;
    int failure = 0; // 1: too slow, 2: too much memory, 3: the parser failed

    void *allocate(std::size_t n)
    {
        n = (n + 15) & ~static_cast<std::size_t>(15);
        if (n == 0)
            n = 16;
        if ((++m_calls & 1023) == 0 && std::chrono::steady_clock::now() > m_deadline)
            fail(1);
        if (m_current && m_current->size - m_current->used >= n) {
            char *p = data(m_current) + m_current->used;
            m_last = p;
            m_lastOffset = m_current->used;
            m_current->used += n;
            return p;
        }
        std::size_t size = m_nextSize;
        if (n > size / 4) {
            // A large piece gets a block of its own behind the current one.
            Block *b = newBlock(n);
            b->used = n;
            return data(b);
        }
        if (m_nextSize < (4u << 20))
            m_nextSize *= 2;
        m_current = newBlock(size);
        m_current->used = n;
        m_last = data(m_current);
        m_lastOffset = 0;
        return m_last;
    }

    void deallocate(void *p)
    {
        // Only the latest piece can be taken back (token buffers often are).
        if (p && p == m_last && m_current) {
            m_current->used = m_lastOffset;
            m_last = nullptr;
        }
    }

private:
    struct alignas(16) Block {
        Block *prev;
        std::size_t size;
        std::size_t used;
    };
    static char *data(Block *b) { return reinterpret_cast<char *>(b) + sizeof(Block); }

    Block *newBlock(std::size_t size)
    {
        m_total += size + sizeof(Block);
        if (m_total > m_budget)
            fail(2);
        auto *b = static_cast<Block *>(std::malloc(sizeof(Block) + size));
        if (!b)
            fail(2);
        b->size = size;
        b->used = 0;
        b->prev = m_blocks;
        m_blocks = b;
        return b;
    }

    [[noreturn]] void fail(int why)
    {
        failure = why;
        siglongjmp(jump, why);
    }

    Block *m_blocks = nullptr;
    Block *m_current = nullptr;
    char *m_last = nullptr;
    std::size_t m_lastOffset = 0;
    std::size_t m_nextSize = 64 * 1024;
    std::size_t m_total = 0;
    std::size_t m_budget;
    unsigned m_calls = 0;
    std::chrono::steady_clock::time_point m_deadline;
};

void *arenaAllocate(void *userdata, std::size_t size)
{
    return static_cast<Arena *>(userdata)->allocate(size);
}

void arenaFree(void *userdata, void *ptr)
{
    static_cast<Arena *>(userdata)->deallocate(ptr);
}

// gumbo stops the program on some malformed pages (a failed internal check
// aborts); a remote page must not do that. While a parse runs, an abort or a
// memory fault on the parsing thread jumps back to where the parse started,
// and the page is refused. Faults of other threads go to what was there before.
thread_local Arena *t_parsing = nullptr;
std::mutex g_guardMutex;
int g_guards = 0;
const int kGuardedSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_previous[std::size(kGuardedSignals)];

void onParserFault(int sig)
{
    if (Arena *arena = t_parsing) {
        arena->failure = 3;
        siglongjmp(arena->jump, 3);
    }
    for (std::size_t i = 0; i < std::size(kGuardedSignals); ++i) {
        if (kGuardedSignals[i] == sig) {
            sigaction(sig, &g_previous[i], nullptr);
            break;
        }
    }
    raise(sig);
}

struct FaultGuard {
    explicit FaultGuard(Arena *arena)
    {
        std::lock_guard<std::mutex> lock(g_guardMutex);
        if (g_guards++ == 0) {
            struct sigaction act;
            std::memset(&act, 0, sizeof act);
            act.sa_handler = &onParserFault;
            sigemptyset(&act.sa_mask);
            act.sa_flags = SA_NODEFER;
            for (std::size_t i = 0; i < std::size(kGuardedSignals); ++i)
                sigaction(kGuardedSignals[i], &act, &g_previous[i]);
        }
        t_parsing = arena;
    }
    ~FaultGuard()
    {
        t_parsing = nullptr;
        std::lock_guard<std::mutex> lock(g_guardMutex);
        if (--g_guards == 0) {
            for (std::size_t i = 0; i < std::size(kGuardedSignals); ++i)
                sigaction(kGuardedSignals[i], &g_previous[i], nullptr);
        }
    }
    FaultGuard(const FaultGuard &) = delete;
    FaultGuard &operator=(const FaultGuard &) = delete;
};

// Runs the parser; nullptr when the page was given up. Nothing with a
// destructor lives in the frames that a jump back passes over.
GumboOutput *jumpingParse(Arena *arena, const GumboOptions *options, const char *data, std::size_t size)
{
    if (sigsetjmp(arena->jump, 1) != 0)
        return nullptr;
    return gumbo_parse_with_options(options, data, size);
}

GumboOutput *guardedParse(Arena *arena, const char *data, std::size_t size)
{
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &arenaAllocate;
    options.deallocator = &arenaFree;
    options.userdata = arena;
    options.max_errors = 0; // parse errors are of no use here
    FaultGuard guard(arena);
    return jumpingParse(arena, &options, data, size);
}

inline bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

const GumboVector *childrenOf(const GumboNode *n)
{
    if (n->type == GUMBO_NODE_DOCUMENT)
        return &n->v.document.children;
    if (n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE)
        return &n->v.element.children;
    return nullptr;
}

const char *attrRaw(const GumboNode *n, const char *name)
{
    const GumboAttribute *a = gumbo_get_attribute(&n->v.element.attributes, name);
    return a ? a->value : nullptr;
}

bool hasAttr(const GumboNode *n, const char *name)
{
    return gumbo_get_attribute(&n->v.element.attributes, name) != nullptr;
}

QString attrText(const GumboNode *n, const char *name)
{
    const char *v = attrRaw(n, name);
    return v ? QString::fromUtf8(v) : QString();
}

GumboTag tagOf(const GumboNode *n)
{
    return n->v.element.tag;
}

bool isHtml(const GumboNode *n, GumboTag tag)
{
    return n->v.element.tag == tag && n->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

QByteArray originalName(const GumboNode *n)
{
    GumboStringPiece piece = n->v.element.original_tag;
    if (!piece.data || piece.length == 0)
        return QByteArray(gumbo_normalized_tagname(n->v.element.tag));
    gumbo_tag_from_original_text(&piece);
    return QByteArray(piece.data, static_cast<int>(piece.length)).toLower();
}

// Elements whose edges break the text the way a line or block does.
bool breaksText(GumboTag t)
{
    switch (t) {
    case GUMBO_TAG_ADDRESS: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_ASIDE: case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_BODY: case GUMBO_TAG_CAPTION: case GUMBO_TAG_CENTER: case GUMBO_TAG_DD:
    case GUMBO_TAG_DETAILS: case GUMBO_TAG_DIR: case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL: case GUMBO_TAG_DT: case GUMBO_TAG_FIELDSET: case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE: case GUMBO_TAG_FOOTER: case GUMBO_TAG_FORM: case GUMBO_TAG_H1:
    case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6:
    case GUMBO_TAG_HEADER: case GUMBO_TAG_HGROUP: case GUMBO_TAG_HR: case GUMBO_TAG_HTML:
    case GUMBO_TAG_LI: case GUMBO_TAG_MAIN: case GUMBO_TAG_MENU: case GUMBO_TAG_NAV: case GUMBO_TAG_OL:
    case GUMBO_TAG_OPTION: case GUMBO_TAG_P: case GUMBO_TAG_PRE: case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY: case GUMBO_TAG_TABLE: case GUMBO_TAG_TBODY: case GUMBO_TAG_TD:
    case GUMBO_TAG_TFOOT: case GUMBO_TAG_TH: case GUMBO_TAG_THEAD: case GUMBO_TAG_TR: case GUMBO_TAG_UL:
        return true;
    default:
        return false;
    }
}

// Elements whose content is never shown as text.
bool hidesText(GumboTag t)
{
    switch (t) {
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_HEAD: case GUMBO_TAG_TITLE: case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_IFRAME:
        return true;
    default:
        return false;
    }
}

// Text as shown: markup dropped, every run of white space (and every line or
// block break) one blank, nothing at either end.
std::string shownText(const GumboNode *root)
{
    std::string out;
    bool pending = false;
    struct Step {
        const GumboNode *node;
        bool leaving;
    };
    std::vector<Step> todo;
    todo.push_back({root, false});
    while (!todo.empty()) {
        const Step s = todo.back();
        todo.pop_back();
        if (s.leaving) {
            pending = !out.empty();
            continue;
        }
        const GumboNode *n = s.node;
        switch (n->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE: {
            for (const char *p = n->v.text.text; *p; ++p) {
                if (isAsciiSpace(*p)) {
                    pending = !out.empty();
                } else {
                    if (pending) {
                        out.push_back(' ');
                        pending = false;
                    }
                    out.push_back(*p);
                }
            }
            break;
        }
        case GUMBO_NODE_ELEMENT: {
            const GumboTag t = tagOf(n);
            if (n != root && hidesText(t))
                break;
            if (t == GUMBO_TAG_BR) {
                pending = !out.empty();
                break;
            }
            const bool block = breaksText(t);
            if (block) {
                pending = !out.empty();
                todo.push_back({n, true});
            }
            const GumboVector &kids = n->v.element.children;
            for (unsigned i = kids.length; i-- > 0;)
                todo.push_back({static_cast<const GumboNode *>(kids.data[i]), false});
            break;
        }
        default:
            break;
        }
    }
    return out;
}

// The raw text content (for a textarea's starting value).
std::string rawText(const GumboNode *root)
{
    std::string out;
    std::vector<const GumboNode *> todo{root};
    while (!todo.empty()) {
        const GumboNode *n = todo.back();
        todo.pop_back();
        if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
            out += n->v.text.text;
        } else if (n->type == GUMBO_NODE_ELEMENT) {
            const GumboVector &kids = n->v.element.children;
            for (unsigned i = kids.length; i-- > 0;)
                todo.push_back(static_cast<const GumboNode *>(kids.data[i]));
        }
    }
    return out;
}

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

// An address written in a page, made absolute against `base`. A text that
// does not read as an address is handed back as it stands.
QString resolveAddress(const QUrl &base, const QString &written)
{
    const QString text = stripAsciiSpace(written);
    if (text.isEmpty())
        return base.isValid() ? QString::fromUtf8(base.toEncoded(QUrl::FullyEncoded | QUrl::RemoveFragment)) : text;
    const QUrl rel(text, QUrl::TolerantMode);
    if (!rel.isValid())
        return text;
    const QUrl abs = base.isValid() ? base.resolved(rel) : rel;
    if (!abs.isValid())
        return text;
    return QString::fromUtf8(abs.toEncoded(QUrl::FullyEncoded));
}

// The charset a form is sent in: the page's, except that pages in UTF-16
// send UTF-8.
QByteArray formCharset(const QByteArray &pageCharset)
{
    if (pageCharset.startsWith("UTF-16"))
        return "UTF-8";
    return pageCharset;
}

// One name or value of a form, with its line breaks as CR LF, in the form's
// charset; characters the charset lacks go as numeric character references.
QByteArray formBytes(QString text, const QByteArray &charset)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    if (charset == "UTF-8")
        return text.toUtf8();
    bool ok = true;
    QByteArray bytes = codec::encode(text, charset, &ok);
    if (ok)
        return bytes;
    bytes.clear();
    for (int i = 0; i < text.size(); ++i) {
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

void appendUrlEncoded(QByteArray &out, const QByteArray &bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-'
            || c == '.' || c == '_') {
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

struct DomDocument::Impl {
    std::unique_ptr<Arena> arena;
    GumboOutput *output = nullptr;
    QByteArray raw;      // the page as it arrived
    QByteArray utf8;     // what the parser read (shares raw's bytes for UTF-8 pages)
    QString decoded;     // the page as text, made when first asked for
    bool decodedReady = false;
    QByteArray charset;
    QUrl url;
    QUrl base;
    QString refusal;
    std::vector<const GumboNode *> elements; // document order
    std::vector<int> ends;                   // one past the last element inside each element
    QHash<int, QString> values;              // values set by the program
    QPointer<WebBrowser> owner;

    const GumboNode *el(int i) const { return elements[static_cast<std::size_t>(i)]; }

    void listElements()
    {
        elements.reserve(static_cast<std::size_t>(utf8.size() / 64 + 16));
        struct Frame {
            const GumboNode *node;
            unsigned next;
            int index;
        };
        std::vector<Frame> stack;
        stack.push_back({output->document, 0, -1});
        while (!stack.empty()) {
            Frame &f = stack.back();
            const GumboVector *kids = f.node->type == GUMBO_NODE_TEMPLATE ? nullptr : childrenOf(f.node);
            if (!kids || f.next >= kids->length) {
                if (f.index >= 0)
                    ends[static_cast<std::size_t>(f.index)] = static_cast<int>(elements.size());
                stack.pop_back();
                continue;
            }
            const auto *child = static_cast<const GumboNode *>(kids->data[f.next++]);
            if (child->type != GUMBO_NODE_ELEMENT && child->type != GUMBO_NODE_TEMPLATE)
                continue;
            const int index = static_cast<int>(elements.size());
            elements.push_back(child);
            ends.push_back(index + 1);
            stack.push_back({child, 0, index});
        }
    }

    void findBase()
    {
        base = url;
        for (const GumboNode *n : elements) {
            if (isHtml(n, GUMBO_TAG_BASE) && hasAttr(n, "href")) {
                const QUrl b(resolveAddress(url, attrText(n, "href")));
                if (b.isValid())
                    base = b;
                return;
            }
        }
    }

    // The form a control belongs to: the one its form attribute names, else
    // the one around it, else a form that the parser left empty inside a
    // table just before it (what becomes of a form opened between table rows,
    // whose controls still belong to it).
    int formOwner(int i) const
    {
        const GumboNode *n = el(i);
        if (hasAttr(n, "form")) {
            const QByteArray id = QByteArray(attrRaw(n, "form"));
            for (std::size_t k = 0; k < elements.size(); ++k) {
                const char *v = attrRaw(elements[k], "id");
                if (v && id == v)
                    return isHtml(elements[k], GUMBO_TAG_FORM) ? static_cast<int>(k) : -1;
            }
            return -1;
        }
        for (int k = i - 1; k >= 0; --k) {
            if (ends[static_cast<std::size_t>(k)] > i && isHtml(el(k), GUMBO_TAG_FORM))
                return k;
        }
        for (int k = i - 1; k >= 0; --k) {
            const GumboNode *f = el(k);
            if (!isHtml(f, GUMBO_TAG_FORM))
                continue;
            const GumboNode *parent = f->parent;
            const bool inTable = parent && parent->type == GUMBO_NODE_ELEMENT
                && (isHtml(parent, GUMBO_TAG_TABLE) || isHtml(parent, GUMBO_TAG_TBODY)
                    || isHtml(parent, GUMBO_TAG_THEAD) || isHtml(parent, GUMBO_TAG_TFOOT)
                    || isHtml(parent, GUMBO_TAG_TR));
            return (inTable && ends[static_cast<std::size_t>(k)] == k + 1) ? k : -1;
        }
        return -1;
    }

    // The options of a select in document order, and which of them count as
    // chosen when the page has not changed them.
    std::vector<int> options(int select) const
    {
        std::vector<int> out;
        for (int k = select + 1; k < ends[static_cast<std::size_t>(select)]; ++k)
            if (isHtml(el(k), GUMBO_TAG_OPTION))
                out.push_back(k);
        return out;
    }

    QString optionValue(int k) const
    {
        const GumboNode *n = el(k);
        if (hasAttr(n, "value"))
            return attrText(n, "value");
        return QString::fromUtf8(shownText(n).c_str());
    }

    std::vector<int> chosenOptions(int select) const
    {
        const std::vector<int> all = options(select);
        std::vector<int> chosen;
        const bool multiple = hasAttr(el(select), "multiple");
        const auto set = values.constFind(select);
        if (set != values.constEnd()) {
            for (int k : all)
                if (optionValue(k) == *set) {
                    chosen.push_back(k);
                    break;
                }
            return chosen;
        }
        for (int k : all)
            if (hasAttr(el(k), "selected"))
                chosen.push_back(k);
        if (!multiple) {
            if (chosen.size() > 1)
                chosen.erase(chosen.begin(), chosen.end() - 1);
            if (chosen.empty()) {
                for (int k : all)
                    if (!hasAttr(el(k), "disabled")) {
                        chosen.push_back(k);
                        break;
                    }
            }
        }
        return chosen;
    }

    QString inputType(int i) const { return attrText(el(i), "type").trimmed().toLower(); }

    QString valueOf(int i) const
    {
        const auto set = values.constFind(i);
        if (set != values.constEnd())
            return *set;
        const GumboNode *n = el(i);
        if (isHtml(n, GUMBO_TAG_TEXTAREA))
            return QString::fromUtf8(rawText(n).c_str());
        if (isHtml(n, GUMBO_TAG_SELECT)) {
            const std::vector<int> chosen = chosenOptions(i);
            return chosen.empty() ? QString() : optionValue(chosen.front());
        }
        if (isHtml(n, GUMBO_TAG_OPTION))
            return optionValue(i);
        if (isHtml(n, GUMBO_TAG_INPUT) && !hasAttr(n, "value")) {
            const QString type = inputType(i);
            if (type == QLatin1String("checkbox") || type == QLatin1String("radio"))
                return QStringLiteral("on");
        }
        return attrText(n, "value");
    }

    bool isSubmitter(int i) const
    {
        const GumboNode *n = el(i);
        if (isHtml(n, GUMBO_TAG_INPUT)) {
            const QString type = inputType(i);
            return type == QLatin1String("submit") || type == QLatin1String("image");
        }
        if (isHtml(n, GUMBO_TAG_BUTTON)) {
            const QString type = inputType(i);
            return type != QLatin1String("button") && type != QLatin1String("reset");
        }
        return false;
    }

    // The name/value pairs a browser sends for `form` submitted by `submitter`.
    std::vector<std::pair<QString, QString>> entries(int form, int submitter) const
    {
        std::vector<std::pair<QString, QString>> out;
        for (int i = 0; i < static_cast<int>(elements.size()); ++i) {
            const GumboNode *n = el(i);
            if (n->v.element.tag_namespace != GUMBO_NAMESPACE_HTML)
                continue;
            const GumboTag t = tagOf(n);
            if (t != GUMBO_TAG_INPUT && t != GUMBO_TAG_BUTTON && t != GUMBO_TAG_SELECT && t != GUMBO_TAG_TEXTAREA)
                continue;
            if (formOwner(i) != form || hasAttr(n, "disabled"))
                continue;
            const QString type = inputType(i);
            const bool button = t == GUMBO_TAG_BUTTON
                || (t == GUMBO_TAG_INPUT
                    && (type == QLatin1String("submit") || type == QLatin1String("image")
                        || type == QLatin1String("reset") || type == QLatin1String("button")));
            if (button && i != submitter)
                continue;
            const QString name = attrText(n, "name");
            if (t == GUMBO_TAG_INPUT && type == QLatin1String("image")) {
                const QString prefix = name.isEmpty() ? QString() : name + QLatin1Char('.');
                out.emplace_back(prefix + QLatin1Char('x'), QStringLiteral("0"));
                out.emplace_back(prefix + QLatin1Char('y'), QStringLiteral("0"));
                continue;
            }
            if (name.isEmpty())
                continue;
            if (t == GUMBO_TAG_INPUT && (type == QLatin1String("checkbox") || type == QLatin1String("radio"))
                && !hasAttr(n, "checked"))
                continue;
            if (t == GUMBO_TAG_SELECT) {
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
};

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

std::shared_ptr<DomDocument> DomDocument::parse(const QByteArray &bytes, const QUrl &baseUrl,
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
        const QByteArray contentType = httpCharset.isEmpty() ? QByteArray() : "text/html; charset=" + httpCharset;
        d.charset = codec::pageCharset(contentType, bytes);
        // A page cannot name UTF-16 from inside itself in bytes that read as ASCII.
        if (d.charset.startsWith("UTF-16") && codec::charsetFromContentType(contentType).isEmpty())
            d.charset = "UTF-8";
    }

    if (bytes.size() > kMaxPageBytes) {
        d.refusal = QStringLiteral("Page refused: larger than %1 bytes").arg(kMaxPageBytes);
        d.decodedReady = true;
        return doc;
    }
    if (d.charset == "UTF-8") {
        d.utf8 = bom ? bytes.mid(bom) : bytes;
    } else {
        d.decoded = codec::decode(bom ? bytes.mid(bom) : bytes, d.charset);
        d.decodedReady = true;
        d.utf8 = d.decoded.toUtf8();
    }

    const std::size_t size = static_cast<std::size_t>(d.utf8.size());
    if (html::nestingEstimate(d.utf8.constData(), size, kMaxNesting) > kMaxNesting) {
        d.refusal = QStringLiteral("Page refused: elements nested deeper than %1 levels").arg(kMaxNesting);
        return doc;
    }
    d.arena = std::make_unique<Arena>(kArenaBase + kArenaPerByte * size, kParseSeconds);
    d.output = guardedParse(d.arena.get(), d.utf8.constData(), size);
    if (!d.output) {
        d.refusal = d.arena->failure == 1   ? QStringLiteral("Page refused: it took too long to read")
                    : d.arena->failure == 2 ? QStringLiteral("Page refused: it needed too much memory to read")
                                            : QStringLiteral("Page refused: the HTML parser failed on it");
        d.arena.reset();
        return doc;
    }
    d.listElements();
    d.findBase();
    return doc;
}

void DomDocument::attach(WebBrowser *owner)
{
    d->owner = owner;
}

std::vector<DomElement> DomDocument::getElementsByTagName(const QString &tag)
{
    std::vector<DomElement> out;
    if (d->elements.empty())
        return out;
    const QByteArray name = tag.toLower().toUtf8();
    const auto self = shared_from_this();
    const int count = static_cast<int>(d->elements.size());
    if (name == "*") {
        out.reserve(d->elements.size());
        for (int i = 0; i < count; ++i)
            out.push_back(DomElement(self, i));
        return out;
    }
    const GumboTag wanted = gumbo_tagn_enum(name.constData(), static_cast<unsigned>(name.size()));
    for (int i = 0; i < count; ++i) {
        const GumboNode *n = d->el(i);
        if (wanted != GUMBO_TAG_UNKNOWN) {
            if (n->v.element.tag == wanted)
                out.push_back(DomElement(self, i));
        } else if (n->v.element.tag == GUMBO_TAG_UNKNOWN && originalName(n) == name) {
            out.push_back(DomElement(self, i));
        }
    }
    return out;
}

DomElement DomDocument::getElementById(const QString &id)
{
    if (!id.isEmpty()) {
        const QByteArray wanted = id.toUtf8();
        for (int i = 0; i < static_cast<int>(d->elements.size()); ++i) {
            const char *v = attrRaw(d->el(i), "id");
            if (v && wanted == v)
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
    return QString::fromUtf8(originalName(m_doc->d->el(m_index)));
}

QString DomElement::className() const
{
    return attrText(m_doc->d->el(m_index), "class");
}

QString DomElement::onclick() const
{
    return attrText(m_doc->d->el(m_index), "onclick");
}

QString DomElement::outerText() const
{
    return QString::fromUtf8(shownText(m_doc->d->el(m_index)).c_str());
}

QString DomElement::href() const
{
    const GumboNode *n = m_doc->d->el(m_index);
    const char *v = attrRaw(n, "href");
    if (!v)
        return QString();
    return resolveAddress(m_doc->d->base, QString::fromUtf8(v));
}

QString DomElement::attribute(const QString &name) const
{
    return attrText(m_doc->d->el(m_index), name.toLower().toUtf8().constData());
}

QString DomElement::id() const
{
    return attrText(m_doc->d->el(m_index), "id");
}

QString DomElement::value() const
{
    return m_doc->d->valueOf(m_index);
}

void DomElement::setValue(const QString &value)
{
    m_doc->d->values.insert(m_index, value);
}

void DomElement::click()
{
    DomDocument::Impl &d = *m_doc->d;
    if (!d.isSubmitter(m_index) || hasAttr(d.el(m_index), "disabled"))
        return;
    const int form = d.formOwner(m_index);
    if (form < 0 || !d.owner)
        return;
    const GumboNode *f = d.el(form);
    const GumboNode *s = d.el(m_index);

    QString action = hasAttr(s, "formaction") ? attrText(s, "formaction") : attrText(f, "action");
    action = stripAsciiSpace(action);
    const QUrl target = action.isEmpty() ? d.url : QUrl(resolveAddress(d.base, action));
    const QString method = (hasAttr(s, "formmethod") ? attrText(s, "formmethod") : attrText(f, "method"))
                               .trimmed().toLower();

    const QByteArray charset = formCharset(d.charset);
    QByteArray body;
    for (const auto &[name, value] : d.entries(form, m_index)) {
        if (!body.isEmpty())
            body.append('&');
        appendUrlEncoded(body, formBytes(name, charset));
        body.append('=');
        appendUrlEncoded(body, formBytes(value, charset));
    }
    d.owner->submit(target, method == QLatin1String("post") ? QByteArray("POST") : QByteArray("GET"), body,
                    "application/x-www-form-urlencoded", d.url);
}

} // namespace md
