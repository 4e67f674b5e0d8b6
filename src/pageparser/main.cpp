// The page parser worker: reads pages on standard input, parses each with
// gumbo and writes the flat document back (see pagewire/PageWire.h). It runs
// apart from the program so that whatever the parser does with a hostile
// page (a failed internal check, a fault, endless work, memory without end)
// ends this process only; the program refuses that page and starts another.
// It limits itself: address space at start, processor time per page. It
// also decides each page's charset and decodes it, so that no page's
// decoding holds up the program.
#include "pageparser/ParseArena.h"
#include "pageparser/ProcessorLimit.h"
#include "pagewire/PageCharset.h"
#include "pagewire/PageWire.h"

#include <gumbo.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using md::wire::Header;

using md::parser::Arena;
using md::parser::arenaAllocate;
using md::parser::arenaFree;
using md::parser::kArenaBase;
using md::parser::kArenaPerByte;

constexpr int kExitBadRequest = 2;
// 3 (md::parser::kExitNoMemory): the page's tree outgrew its budget.
constexpr int kExitNoTime = 4;

// Moves all n bytes through read() or write(), going on after interrupts;
// false when the other end closes or fails first.
template <class Call, class Buffer>
bool whole(Call call, int fd, Buffer *p, std::size_t n)
{
    while (n > 0) {
        const ssize_t r = call(fd, p, n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

bool readAll(void *to, std::size_t n)
{
    return whole(::read, STDIN_FILENO, static_cast<char *>(to), n);
}

bool writeAll(const char *p, std::size_t n)
{
    return whole(::write, STDOUT_FILENO, p, n);
}

class Writer {
public:
    std::string out;
    void byte(char c) { out.push_back(c); }
    void u16(std::uint16_t v) { out.append(reinterpret_cast<const char *>(&v), sizeof v); }
    void u32(std::uint32_t v) { out.append(reinterpret_cast<const char *>(&v), sizeof v); }
    void piece(const char *p, std::size_t n)
    {
        u32(static_cast<std::uint32_t>(n));
        out.append(p, n);
    }
};

void writeElement(Writer &w, const GumboNode *n)
{
    const GumboElement &e = n->v.element;
    w.byte(md::wire::kOpen);
    w.u16(static_cast<std::uint16_t>(e.tag));
    w.out.push_back(static_cast<char>(e.tag_namespace));
    // The name as written in the page, in lower case; elements the parser
    // made up have no written name and take the standard one.
    GumboStringPiece piece = e.original_tag;
    if (!piece.data || piece.length == 0) {
        const char *name = gumbo_normalized_tagname(e.tag);
        w.piece(name, std::strlen(name));
    } else {
        gumbo_tag_from_original_text(&piece);
        const std::size_t at = w.out.size() + 4;
        w.piece(piece.data, piece.length);
        for (std::size_t i = at; i < w.out.size(); ++i)
            if (w.out[i] >= 'A' && w.out[i] <= 'Z')
                w.out[i] = static_cast<char>(w.out[i] - 'A' + 'a');
    }
    w.u32(e.attributes.length);
    for (unsigned i = 0; i < e.attributes.length; ++i) {
        const auto *a = static_cast<const GumboAttribute *>(e.attributes.data[i]);
        w.piece(a->name, std::strlen(a->name));
        w.piece(a->value, std::strlen(a->value));
    }
}

// Document order, without recursion: the tree may be thousands of levels deep.
void writeDocument(Writer &w, const GumboNode *document)
{
    struct Frame {
        const GumboNode *node;
        unsigned next;
    };
    std::vector<Frame> stack;
    stack.push_back({document, 0});
    while (!stack.empty()) {
        Frame &f = stack.back();
        const GumboVector *kids = f.node->type == GUMBO_NODE_DOCUMENT ? &f.node->v.document.children
                                  : f.node->type == GUMBO_NODE_ELEMENT ? &f.node->v.element.children
                                                                       : nullptr;
        if (!kids || f.next >= kids->length) {
            if (f.node->type != GUMBO_NODE_DOCUMENT)
                w.byte(md::wire::kClose);
            stack.pop_back();
            continue;
        }
        const auto *child = static_cast<const GumboNode *>(kids->data[f.next++]);
        switch (child->type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            writeElement(w, child);
            stack.push_back({child, 0});
            break;
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
            w.byte(md::wire::kText);
            w.piece(child->v.text.text, std::strlen(child->v.text.text));
            break;
        default:
            break;
        }
    }
}

// Processor time from now on: the limit counts what this process has used
// so far, so each page moves it on.
void limitProcessorTime(std::uint32_t seconds)
{
    rusage used;
    getrusage(RUSAGE_SELF, &used);
    rlimit lim;
    getrlimit(RLIMIT_CPU, &lim);
    const rlim_t soft = md::parser::processorLimit(used, seconds);
    if (lim.rlim_max != RLIM_INFINITY && soft > lim.rlim_max)
        _exit(kExitNoTime);
    lim.rlim_cur = soft;
    setrlimit(RLIMIT_CPU, &lim);
}

} // namespace

int main()
{
    rlimit as{md::wire::kWorkerAddressSpace, md::wire::kWorkerAddressSpace};
    setrlimit(RLIMIT_AS, &as);
    rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);

    Arena arena;
    std::vector<char> page;
    std::string decoded;
    std::string declared, undeclared;
    Writer w;
    auto readName = [](std::string &name) {
        std::uint8_t n = 0;
        if (!readAll(&n, 1) || n > md::wire::kMaxCharsetName)
            return false;
        name.resize(n);
        return readAll(name.data(), n);
    };
    for (;;) {
        Header h;
        if (!readAll(&h, sizeof h))
            return 0;
        if (h.magic != md::wire::kRequestMagic || h.size > md::wire::kMaxPageBytes || h.value == 0)
            return kExitBadRequest;
        if (!readName(declared) || !readName(undeclared))
            return kExitBadRequest;
        page.resize(static_cast<std::size_t>(h.size) + 1);
        if (!readAll(page.data(), static_cast<std::size_t>(h.size)))
            return kExitBadRequest;
        limitProcessorTime(h.value);

        const std::string_view bytes(page.data(), static_cast<std::size_t>(h.size));
        const md::charset::PageEncoding encoding = md::charset::documentEncoding(declared, bytes, undeclared);
        std::string_view text = bytes.substr(encoding.bom);
        decoded.clear();
        bool isDecoded = false;
        if (encoding.charset != "UTF-8" && md::charset::decodeToUtf8(text, encoding.charset, decoded)) {
            isDecoded = true;
            if (decoded.size() > md::wire::kMaxPageBytes) {
                const Header tooLarge{md::wire::kAnswerMagic, md::wire::kTooLarge, 0};
                if (!writeAll(reinterpret_cast<const char *>(&tooLarge), sizeof tooLarge))
                    return 0;
                std::string().swap(decoded);
                continue;
            }
            text = decoded;
        }
        // Real pages take a few bytes of tree per byte; pages built to make
        // the parser rebuild elements over and over take without end.
        arena.setBudget(kArenaBase + kArenaPerByte * text.size());

        GumboOptions options = kGumboDefaultOptions;
        options.allocator = &arenaAllocate;
        options.deallocator = &arenaFree;
        options.userdata = &arena;
        options.max_errors = 0; // parse errors are of no use here
        GumboOutput *output = gumbo_parse_with_options(&options, text.data(), text.size());

        w.out.clear();
        w.out.reserve(text.size() * (isDecoded ? 2 : 1) + 4096);
        w.out.append(sizeof(Header), '\0');
        const std::string &charset = encoding.charset.size() <= 255 ? encoding.charset : std::string();
        w.byte(static_cast<char>(charset.size()));
        w.out += charset;
        w.u32(static_cast<std::uint32_t>(encoding.bom));
        w.byte(isDecoded ? 1 : 0);
        if (isDecoded)
            w.piece(decoded.data(), decoded.size());
        writeDocument(w, output->document);
        const Header answer{md::wire::kAnswerMagic, md::wire::kParsed, w.out.size() - sizeof(Header)};
        std::memcpy(&w.out[0], &answer, sizeof answer);
        arena.clear();
        if (!writeAll(w.out.data(), w.out.size()))
            return 0;
        // A kept worker holds on to no more than an ordinary page needs.
        if (w.out.capacity() > (64u << 20))
            std::string().swap(w.out);
        if (page.capacity() > (4u << 20))
            std::vector<char>().swap(page);
        if (decoded.capacity() > (4u << 20))
            std::string().swap(decoded);
    }
}
