// A stand-in for the page parser worker that misbehaves on request: the
// first word of the page says how. Lets the tests show what the program
// does with a worker that crashes, hangs or answers what it should not.
#include "pagewire/PageWire.h"

#include <gumbo.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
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

template <typename T>
std::string number(T v)
{
    return std::string(reinterpret_cast<const char *>(&v), sizeof v);
}

std::string piece(const std::string &s)
{
    return number(static_cast<std::uint32_t>(s.size())) + s;
}

// A whole, well-formed answer: one link to `href`.
std::string link(const std::string &href)
{
    const std::string payload = preamble() + md::wire::kOpen + number(static_cast<std::uint16_t>(GUMBO_TAG_A)) +
                                std::string(1, static_cast<char>(GUMBO_NAMESPACE_HTML)) + piece("a") +
                                number(std::uint32_t(1)) + piece("href") + piece(href) + md::wire::kClose;
    return header(payload.size()) + payload;
}

bool exists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

void touch(const std::string &path)
{
    const int fd = ::creat(path.c_str(), 0600);
    if (fd >= 0)
        ::close(fd);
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
    if (is("killed"))
        raise(SIGKILL); // as from outside, or by the system out of memory
    if (is("answer and end")) {
        // Answers, then ends at once instead of waiting for the next page.
        writeAll(link("/answered"));
        return 0;
    }
    if (is("late ")) {
        // "late <folder>": says it has the page ("took"), answers only once
        // the test allows it ("go"), says it has answered ("answered"), then
        // waits to be ended. At most ten seconds in all.
        const std::string folder = page.substr(5);
        touch(folder + "/took");
        for (int i = 0; i < 1000 && !exists(folder + "/go"); ++i)
            ::usleep(10000);
        writeAll(link("/late"));
        touch(folder + "/answered");
        for (int i = 0; i < 1000; ++i)
            ::usleep(10000);
        return 0;
    }
    return 1;
}
