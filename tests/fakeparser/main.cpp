// A stand-in for the page parser worker that misbehaves on request: the
// first word of the page says how. Lets the tests show what the program
// does with a worker that crashes, hangs or answers what it should not.
#include "platform/PageWire.h"

#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool readAll(void *to, std::size_t n)
{
    auto *p = static_cast<char *>(to);
    while (n > 0) {
        const ssize_t r = ::read(STDIN_FILENO, p, n);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

void writeAll(const std::string &s)
{
    const char *p = s.data();
    std::size_t n = s.size();
    while (n > 0) {
        const ssize_t r = ::write(STDOUT_FILENO, p, n);
        if (r <= 0)
            return;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
}

std::string header(std::uint64_t size)
{
    const md::wire::Header h{md::wire::kAnswerMagic, 0, size};
    return std::string(reinterpret_cast<const char *>(&h), sizeof h);
}

// What a well-formed answer says ahead of its tokens: read as UTF-8, no
// byte order mark, not decoded.
std::string preamble()
{
    return std::string("\x05UTF-8\0\0\0\0\0", 11);
}

// Skips the two charset names of a request.
bool skipNames()
{
    for (int i = 0; i < 2; ++i) {
        unsigned char n = 0;
        std::string name;
        if (!readAll(&n, 1))
            return false;
        name.resize(n);
        if (!readAll(name.data(), n))
            return false;
    }
    return true;
}

} // namespace

int main()
{
    md::wire::Header h;
    if (!readAll(&h, sizeof h))
        return 0;
    if (!skipNames())
        return 2;
    std::string page(h.size, '\0');
    if (!readAll(page.data(), page.size()))
        return 2;
    auto is = [&page](const char *word) { return page.rfind(word, 0) == 0; };
    if (is("crash"))
        raise(SIGSEGV);
    if (is("abort"))
        raise(SIGABRT);
    if (is("hang"))
        for (;;)
            pause();
    if (is("huge")) {
        // Claims an answer far beyond any page's.
        writeAll(header(std::uint64_t(1) << 40));
        for (;;)
            pause();
    }
    if (is("flood")) {
        // Claims a small answer and keeps writing.
        std::string s = header(16) + std::string(1 << 20, 'T');
        for (;;)
            writeAll(s);
    }
    if (is("garbage")) {
        writeAll(header(19) + preamble() + "Q1234567");
        return 0;
    }
    if (is("unbalanced")) {
        writeAll(header(12) + preamble() + "C");
        return 0;
    }
    if (is("cut")) {
        writeAll(header(100) + preamble() + "T");
        return 0;
    }
    return 1;
}
