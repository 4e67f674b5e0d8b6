#pragma once
// A bare HTTP server on 127.0.0.1 for answers no HTTP library would send:
// pages that trickle, never end their headers, or run far past any limit.
// Tests and benchmarks share it. Every loop is bounded by the stop flag,
// which the server's end sets.
#include <QString>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace md::test {

// A bare server on 127.0.0.1 for answers no HTTP library would send: it
// reads the request, then hands the connection to `talk`, which writes for
// as long as `running()` holds. Every loop is bounded by the stop flag.
class RawServer {
public:
    using Talk = std::function<void(int socket, const std::function<bool()> &running)>;

    explicit RawServer(Talk talk) : m_talk(std::move(talk))
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        listen(m_fd, 8);
        socklen_t len = sizeof a;
        getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { acceptLoop(); });
    }
    ~RawServer()
    {
        m_stop = true;
        m_thread.join();
        for (std::thread &t : m_talks)
            t.join();
        close(m_fd);
    }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port) + path; }
    bool talking() const { return m_active > 0; }

private:
    void acceptLoop()
    {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            const int client = accept(m_fd, nullptr, nullptr);
            if (client < 0)
                continue;
            m_talks.emplace_back([this, client] {
                ++m_active;
                char request[4096];
                recv(client, request, sizeof request, 0);
                m_talk(client, [this] { return !m_stop.load(); });
                --m_active;
                close(client);
            });
        }
    }

    Talk m_talk;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_active{0};
    std::thread m_thread;
    std::vector<std::thread> m_talks;
};

// Writes all of `bytes` unless the reader goes away or the server stops; a
// reader that stops reading holds a write for at most 20 ms at a time.
inline bool sendAll(int socket, const std::string &bytes, const std::function<bool()> &running)
{
    const timeval patience{0, 20000};
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    size_t done = 0;
    while (done < bytes.size() && running()) {
        const ssize_t n = send(socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
    }
    return done == bytes.size();
}

// Headers of a 1 GB page, chunked or with its length declared, then up to
// `atMost` bytes of it made up as they are sent, for as long as the reader
// takes them (a chunked page that got all out ends properly). `sent` counts
// the bytes of the page the reader took.
inline RawServer::Talk hugePage(bool chunked, std::atomic<qint64> &sent, qint64 atMost)
{
    return [chunked, &sent, atMost](int socket, const std::function<bool()> &running) {
        const std::string head =
            std::string("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n") +
            (chunked ? "Transfer-Encoding: chunked\r\n\r\n" : "Content-Length: 1073741824\r\n\r\n");
        if (!sendAll(socket, head, running))
            return;
        constexpr qint64 kBlock = 64 * 1024;
        const std::string block = chunked ? "10000\r\n" + std::string(kBlock, 'x') + "\r\n" : std::string(kBlock, 'x');
        qint64 body = 0;
        for (; body < atMost && sendAll(socket, block, running); body += kBlock)
            sent += kBlock;
        if (chunked && body >= atMost)
            sendAll(socket, "0\r\n\r\n", running);
    };
}

} // namespace md::test
