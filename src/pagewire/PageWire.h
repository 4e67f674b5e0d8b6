#pragma once
// What the program and the page parser worker say to each other over the
// worker's standard input and output. Both run on the same machine, so
// numbers travel in the machine's own byte order. Plain C++ only: the worker
// is built without Qt.
//
// Request:  Header{kRequestMagic, cpuSeconds, page size}, then u8 n + the
//           charset the HTTP answer named (n may be 0), u8 n + the charset of
//           pages that name none (the code page), then the page's bytes as
//           they arrived. The worker decides the charset and decodes the page
//           (pagewire/PageCharset.h), so no page is decoded in the program.
// Answer:   Header{kAnswerMagic, status, payload size}. kParsed: the payload
//           is u8 n + the charset the page was read in, u32 bytes of byte
//           order mark, u8 whether the page was decoded, and if it was,
//           u32 n + the page as UTF-8 (else the page's own bytes behind the
//           mark are its text); then the document's nodes in document order
//           as tokens
//             kOpen  u16 tag, u8 namespace, u32 n + n bytes of tag name,
//                    u32 attribute count, each u32 n + name, u32 n + value
//             kText  u32 n + n bytes of text
//             kClose (ends the element opened last)
//           A template's content is left out. kTooLarge: the page decoded
//           is larger than kMaxPageBytes; no payload.
// The worker reads pages until its input ends.
#include <cstdint>

namespace md::wire {

constexpr std::uint32_t kRequestMagic = 0x3150444Du; // "MDP1"
constexpr std::uint32_t kAnswerMagic = 0x3141444Du;  // "MDA1"

struct Header {
    std::uint32_t magic;
    std::uint32_t value; // request: processor seconds the page may take; answer: its status
    std::uint64_t size;
};

constexpr std::uint32_t kParsed = 0;
constexpr std::uint32_t kTooLarge = 1;
// Longest charset name a request carries.
constexpr std::uint8_t kMaxCharsetName = 64;
static_assert(sizeof(Header) == 16, "no padding on the wire");

constexpr char kOpen = 'E';
constexpr char kText = 'T';
constexpr char kClose = 'C';

// Larger pages are refused before they reach the worker.
constexpr std::uint64_t kMaxPageBytes = 16u * 1024 * 1024;
// Address space the worker allows itself, a backstop behind its budget for
// the tree of one page (32 MB and 32 bytes per byte of the page).
constexpr std::uint64_t kWorkerAddressSpace = 1536ull * 1024 * 1024;

} // namespace md::wire
