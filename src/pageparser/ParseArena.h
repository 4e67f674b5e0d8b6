#pragma once
// The parser worker's memory for one page: gumbo takes all of a parse's
// memory from an Arena, and all of it goes at once after the answer is
// written. Plain C++ without Qt, shared by the worker and the benchmark that
// times the worker's own parse.
#include <unistd.h>

#include <cstddef>
#include <cstdlib>

namespace md::parser {

// The worker's exit code when a page's tree outgrows its budget.
constexpr int kExitNoMemory = 3;
// A page's budget: this base and so many bytes per byte of the page.
constexpr std::size_t kArenaPerByte = 32;
constexpr std::size_t kArenaBase = 32u * 1024 * 1024;

// All of one parse's memory comes from here and goes at once after the
// answer is written: the tree is never freed node by node (gumbo's own
// freeing recurses over the tree).
class Arena {
public:
    ~Arena() { clear(); }

    // A page whose tree outgrows this many bytes is given up.
    void setBudget(std::size_t bytes) { m_budget = bytes; }

    void *allocate(std::size_t n)
    {
        n = (n + 15) & ~static_cast<std::size_t>(15);
        if (n == 0)
            n = 16;
        if (m_current && m_current->size - m_current->used >= n) {
            char *p = data(m_current) + m_current->used;
            m_last = p;
            m_lastOffset = m_current->used;
            m_current->used += n;
            return p;
        }
        if (n > m_nextSize / 4) {
            // A large piece gets a block of its own behind the current one.
            Block *b = newBlock(n);
            b->used = n;
            return data(b);
        }
        const std::size_t size = m_nextSize;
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

    void clear()
    {
        while (m_blocks) {
            Block *prev = m_blocks->prev;
            std::free(m_blocks);
            m_blocks = prev;
        }
        m_current = nullptr;
        m_last = nullptr;
        m_nextSize = 64 * 1024;
        m_total = 0;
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
            _exit(kExitNoMemory);
        auto *b = static_cast<Block *>(std::malloc(sizeof(Block) + size));
        if (!b)
            _exit(kExitNoMemory);
        b->size = size;
        b->used = 0;
        b->prev = m_blocks;
        m_blocks = b;
        return b;
    }

    Block *m_blocks = nullptr;
    Block *m_current = nullptr;
    char *m_last = nullptr;
    std::size_t m_lastOffset = 0;
    std::size_t m_nextSize = 64 * 1024;
    std::size_t m_total = 0;
    std::size_t m_budget = 0;
};

inline void *arenaAllocate(void *userdata, std::size_t size)
{
    return static_cast<Arena *>(userdata)->allocate(size);
}

inline void arenaFree(void *userdata, void *ptr)
{
    static_cast<Arena *>(userdata)->deallocate(ptr);
}

} // namespace md::parser
