#pragma once
// A Transfer under test against real servers on 127.0.0.1: the plain test
// server, an HTTPS one beside it, and answers that stream, stall or break
// off on request.
#include "network/Transfer.h"
#include "support/RecordingPlatform.h"
#include "support/TestServer.h"
#include "system/Failure.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace md::test {

inline std::string randomBytes(size_t size)
{
    std::mt19937 gen(1234);
    std::string s(size, '\0');
    for (auto &c : s)
        c = static_cast<char>(gen() & 0xFF);
    return s;
}

// The failure number a call raises, or 0 when it raises none.
template <typename F>
int failureOf(F &&f)
{
    try {
        f();
    } catch (const Failure &e) {
        return e.number();
    }
    return 0;
}

// A key and a self-signed certificate for 127.0.0.1, made in memory, which
// this process's TLS then trusts.
struct LoopbackCertificate {
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *cert = X509_new();

    LoopbackCertificate()
    {
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_set_version(cert, 2);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
        X509_set_pubkey(cert, key);
        X509_NAME *name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1,
                                   -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        X509_EXTENSION *san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1");
        X509_add_ext(cert, san, -1);
        X509_EXTENSION_free(san);
        X509_sign(cert, key, EVP_sha256());

        BIO *bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, cert);
        char *data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        const QSslCertificate qtCert(QByteArray(data, static_cast<int>(size)));
        BIO_free(bio);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.addCaCertificate(qtCert);
        QSslConfiguration::setDefaultConfiguration(config);
    }
    ~LoopbackCertificate()
    {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

// One per process: two certificates of the same name would confuse the lookup.
inline const LoopbackCertificate &loopbackCertificate()
{
    static const LoopbackCertificate certificate;
    return certificate;
}

// An HTTPS server on 127.0.0.1 beside the plain one. Declare the Transfer
// that uses it after it, so that the client's idle connections close first.
struct TlsServer {
    httplib::SSLServer server{loopbackCertificate().cert, loopbackCertificate().key};
    std::thread thread;
    int port = server.bind_to_any_port("127.0.0.1");

    TlsServer()
    {
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::yield();
    }
    ~TlsServer()
    {
        server.stop();
        thread.join();
    }
    QString url(const QString &path) const { return QStringLiteral("https://127.0.0.1:%1").arg(port) + path; }
};

class TransferTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        platform.onIdle = nullptr;
        released = true;
    }

    // Holds a server thread until the test ends (or a few seconds pass), so
    // a stalled answer never outlives the test by much.
    void stall()
    {
        stallingSince = std::chrono::steady_clock::now().time_since_epoch().count();
        ++stalling;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!released && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        --stalling;
    }

    // The fake clock runs fast while the server stalls on purpose, so a time
    // limit of the transfer runs out within a few turns.
    void fastForwardStalls()
    {
        // The clock moves only while the server stalls on purpose: a loaded
        // machine that is slow to answer never runs a limit out by itself.
        // What the server sent just before it went silent may still be on
        // its way through the network thread: the clock waits a moment of
        // real time for it before it runs.
        platform.step = 0;
        platform.onIdle = [this] {
            using namespace std::chrono;
            const auto since = steady_clock::time_point(steady_clock::duration(stallingSince.load()));
            if (stalling > 0 && steady_clock::now() - since > milliseconds(200))
                platform.advance(1.0);
        };
    }

    // Serves `body` in pieces of `piece` bytes with its length announced;
    // after `stopAt` bytes it either stalls or breaks the connection.
    enum class After { Nothing, Stall, Close };
    void serveStream(const std::string &path, std::shared_ptr<const std::string> body, size_t piece = 1000,
                     size_t stopAt = SIZE_MAX, After after = After::Nothing)
    {
        server.server().Get(path, [=](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(body->size(), "application/octet-stream",
                                     [=](size_t offset, size_t length, httplib::DataSink &sink) {
                                         if (offset >= stopAt) {
                                             if (after == After::Stall)
                                                 stall();
                                             return false;
                                         }
                                         const size_t n = std::min({length, piece, stopAt - offset});
                                         sink.write(body->data() + offset, n);
                                         return true;
                                     });
        });
    }

    // Reads the whole body in chunks of `size`, checking that no chunk is larger.
    QByteArray readAll(qint64 size)
    {
        QByteArray all;
        for (int guard = 0; guard < 1000000; ++guard) {
            const QByteArray chunk = ine.GetChunkBytes(size);
            EXPECT_LE(chunk.size(), size);
            if (chunk.isEmpty())
                break;
            all += chunk;
        }
        return all;
    }

    // Serves `size` bytes of `fill` at `path`, noting in `sent` how far it got
    // and holding none of it in memory; it stops once the test is released.
    void serveHuge(httplib::Server &on, const std::string &path, size_t size, char fill)
    {
        on.Get(path, [this, size, fill](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(size, "application/octet-stream",
                                     [this, fill](size_t offset, size_t length, httplib::DataSink &sink) {
                                         const std::string block(std::min<size_t>(length, 65536), fill);
                                         if (released)
                                             return false;
                                         const bool ok = sink.write(block.data(), block.size());
                                         sent = offset + block.size();
                                         return ok;
                                     });
        });
    }

    // Written by server threads, so they outlive the servers.
    std::atomic<bool> released{false};
    std::atomic<int> stalling{0};
    std::atomic<std::chrono::steady_clock::rep> stallingSince{0}; // when the latest stall began
    std::atomic<size_t> sent{0};
    RecordingPlatform platform;
    TestServer server;
    Transfer ine;
};

} // namespace md::test
