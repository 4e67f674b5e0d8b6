#include "network/BodyDecoder.h"

#include <QList>
#include <brotli/decode.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

namespace md {

namespace {

// How much is decoded at a time before it is counted against the limit.
constexpr qsizetype kPiece = 64 * 1024;

// Whether a deflate body begins with the two bytes of a zlib wrapping (the
// coding's name says so, but some servers send the bare stream, which
// browsers read all the same).
bool zlibWrapped(const QByteArray &head)
{
    const unsigned cmf = static_cast<unsigned char>(head[0]);
    const unsigned flg = static_cast<unsigned char>(head[1]);
    return (cmf & 0x0f) == 8 && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0;
}

} // namespace

struct BodyDecoder::Engine {
    Coding coding;
    qsizetype limit;
    bool inflating = false; // the zlib stream has been set up
    bool fed = false;       // some of the body has come
    bool ended = false;     // the encoded body has come to its end
    bool done = false;      // given up: too large or undecodable
    QByteArray head;        // deflate: the first byte, until the second shows the wrapping
    z_stream z{};
    BrotliDecoderState *brotli = nullptr;
    char piece[kPiece];

    // Appends to the page, grown by doubling as an append would but never
    // past the limit, so a page just under it is not held in twice the room.
    bool put(qsizetype n, QByteArray &out) const
    {
        if (n > limit - out.size())
            return false;
        const qsizetype needed = out.size() + n;
        if (needed > out.capacity())
            out.reserve(std::min(limit, std::max(needed, 2 * out.capacity())));
        out.append(piece, n);
        return true;
    }
    Result fail(Result why)
    {
        done = true;
        return why;
    }
    Result inflateSome(const char *data, qsizetype size, QByteArray &out);
    Result brotliSome(const char *data, qsizetype size, QByteArray &out);
};

std::optional<BodyDecoder::Coding> BodyDecoder::codingNamed(const QByteArray &contentEncoding)
{
    std::optional<Coding> named = Coding::Identity;
    for (const QByteArray &part : contentEncoding.split(',')) {
        const QByteArray coding = part.trimmed().toLower();
        if (coding.isEmpty() || coding == "identity")
            continue;
        if (named != Coding::Identity)
            return std::nullopt; // one coding over another
        if (coding == "gzip" || coding == "x-gzip")
            named = Coding::Gzip;
        else if (coding == "deflate")
            named = Coding::Deflate;
        else if (coding == "br")
            named = Coding::Brotli;
        else
            return std::nullopt;
    }
    return named;
}

BodyDecoder::BodyDecoder(Coding coding, qsizetype limit) : m(new Engine)
{
    m->coding = coding;
    m->limit = limit;
    if (coding == Coding::Brotli) {
        m->brotli = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
        m->done = m->brotli == nullptr;
    } else if (coding == Coding::Gzip) {
        // Gzip, or a zlib stream sent under its name: the header tells.
        m->inflating = inflateInit2(&m->z, 15 + 32) == Z_OK;
        m->done = !m->inflating;
    }
}

BodyDecoder::~BodyDecoder()
{
    if (m->inflating)
        inflateEnd(&m->z);
    if (m->brotli)
        BrotliDecoderDestroyInstance(m->brotli);
}

BodyDecoder::Result BodyDecoder::feed(const char *data, qsizetype size, QByteArray &out)
{
    if (m->done)
        return Result::Undecodable;
    if (size <= 0)
        return Result::Taken;
    m->fed = true;
    // What follows the end of the encoded body is no part of the page.
    if (m->ended)
        return Result::Taken;
    if (m->coding == Coding::Brotli)
        return m->brotliSome(data, size, out);
    if (!m->inflating) {
        m->head.append(data, size);
        if (m->head.size() < 2)
            return Result::Taken;
        if (inflateInit2(&m->z, zlibWrapped(m->head) ? 15 : -15) != Z_OK)
            return m->fail(Result::Undecodable);
        m->inflating = true;
        const QByteArray held = std::exchange(m->head, QByteArray());
        return m->inflateSome(held.constData(), held.size(), out);
    }
    return m->inflateSome(data, size, out);
}

bool BodyDecoder::finish() const
{
    return !m->done && (m->ended || !m->fed);
}

BodyDecoder::Result BodyDecoder::Engine::inflateSome(const char *data, qsizetype size, QByteArray &out)
{
    while (size > 0) {
        const qsizetype slice = std::min<qsizetype>(size, INT_MAX);
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        z.avail_in = static_cast<uInt>(slice);
        data += slice;
        size -= slice;
        for (;;) {
            z.next_out = reinterpret_cast<Bytef *>(piece);
            z.avail_out = static_cast<uInt>(kPiece);
            const int rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return fail(Result::Undecodable);
            if (!put(kPiece - static_cast<qsizetype>(z.avail_out), out))
                return fail(Result::TooLarge);
            if (rc == Z_STREAM_END) {
                ended = true;
                return Result::Taken;
            }
            // On when the piece was filled: more may be waiting to come out.
            if (rc == Z_BUF_ERROR || (z.avail_in == 0 && z.avail_out != 0))
                break;
        }
    }
    return Result::Taken;
}

BodyDecoder::Result BodyDecoder::Engine::brotliSome(const char *data, qsizetype size, QByteArray &out)
{
    const uint8_t *nextIn = reinterpret_cast<const uint8_t *>(data);
    size_t availIn = static_cast<size_t>(size);
    for (;;) {
        uint8_t *nextOut = reinterpret_cast<uint8_t *>(piece);
        size_t availOut = kPiece;
        const BrotliDecoderResult rc =
            BrotliDecoderDecompressStream(brotli, &availIn, &nextIn, &availOut, &nextOut, nullptr);
        if (rc == BROTLI_DECODER_RESULT_ERROR)
            return fail(Result::Undecodable);
        if (!put(kPiece - static_cast<qsizetype>(availOut), out))
            return fail(Result::TooLarge);
        if (rc == BROTLI_DECODER_RESULT_SUCCESS) {
            ended = true;
            return Result::Taken;
        }
        if (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
            return Result::Taken;
    }
}

} // namespace md
