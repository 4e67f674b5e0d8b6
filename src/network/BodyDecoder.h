#pragma once
// Reads a body sent with a content coding (gzip, deflate or br) as the bytes
// it stands for, a piece at a time as the body arrives, onto the end of a
// buffer that may grow only up to a limit. A body that would decode to more
// than the limit is given up at that point, so a few kilobytes that inflate
// to gigabytes cost no more than the limit does.
//
// Thread: any, one decoder on one thread at a time.
#include <QByteArray>

#include <memory>
#include <optional>

namespace md {

class BodyDecoder {
public:
    enum class Coding { Identity, Gzip, Deflate, Brotli };
    // The one coding a Content-Encoding value names: Identity when the body
    // is as it is (no value, or "identity" alone, repeated or not); none for
    // a coding not read here, or codings stacked.
    static std::optional<Coding> codingNamed(const QByteArray &contentEncoding);

    // `coding` is one that encodes: not Identity.
    BodyDecoder(Coding coding, qsizetype limit);
    ~BodyDecoder();
    BodyDecoder(const BodyDecoder &) = delete;
    BodyDecoder &operator=(const BodyDecoder &) = delete;

    enum class Result { Taken, TooLarge, Undecodable };
    // Decodes the next piece of the body onto the end of `out`. TooLarge:
    // `out` would grow past the limit (it keeps what fitted); Undecodable:
    // the bytes are not of the coding. Once either is answered, the decoder
    // is done with.
    Result feed(const char *data, qsizetype size, QByteArray &out);
    // At the end of the body: whether it was a whole encoded body (or none at
    // all), not one cut short.
    bool finish() const;

private:
    struct Engine;
    std::unique_ptr<Engine> m;
};

} // namespace md
