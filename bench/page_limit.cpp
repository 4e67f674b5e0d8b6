// A page of 1 GB, once chunked and once with its length declared, asked for
// through the hidden web browser from a loopback server that makes the body
// up as it sends it: the resident memory at rest and at its peak while the
// page is refused as too large, the time until the refusal and how much of
// the body the server got out before the browser hung up. The server gives
// up by itself after the whole body or two minutes. Each kind of page is
// asked for in a process of its own, so the first one's leftovers do not
// count against the second.
#include "network/WebBrowser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr long long kBodyBytes = 1024LL * 1024 * 1024;
constexpr size_t kBlock = 64 * 1024;
constexpr auto kServerPatience = std::chrono::seconds(120);

long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Makes the peak resident figure (VmHWM) start again from the present one.
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

bool sendAll(int socket, const char *data, size_t size, std::chrono::steady_clock::time_point until)
{
    size_t done = 0;
    while (done < size && std::chrono::steady_clock::now() < until) {
        const ssize_t n = send(socket, data + done, size - done, MSG_NOSIGNAL);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
    }
    return done == size;
}

// One connection on 127.0.0.1: a 1 KB page first (so the network layer is
// set up before the figures), then the 1 GB one.
class BigPageServer {
public:
    explicit BigPageServer(bool chunked) : m_chunked(chunked)
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        listen(m_fd, 4);
        socklen_t len = sizeof a;
        getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~BigPageServer()
    {
        m_thread.join();
        close(m_fd);
    }
    QString url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(path));
    }
    long long bodySent() const { return m_sent; }

private:
    void serve()
    {
        const auto until = std::chrono::steady_clock::now() + kServerPatience;
        for (int answered = 0; answered < 2 && std::chrono::steady_clock::now() < until;) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            const int client = accept(m_fd, nullptr, nullptr);
            if (client < 0)
                continue;
            const timeval patience{0, 100000};
            setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
            char request[4096];
            const ssize_t got = recv(client, request, sizeof request, 0);
            const bool small = got > 0 && std::string(request, static_cast<size_t>(got)).find("GET /small") == 0;
            if (small) {
                const std::string page = "<html><body><p>" + std::string(1000, 's') + "</p></body></html>";
                const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n"
                                         "Content-Length: " +
                                         std::to_string(page.size()) + "\r\n\r\n";
                sendAll(client, (head + page).data(), head.size() + page.size(), until);
            } else {
                sendBig(client, until);
            }
            close(client);
            ++answered;
        }
    }

    void sendBig(int client, std::chrono::steady_clock::time_point until)
    {
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n";
        head += m_chunked ? "Transfer-Encoding: chunked\r\n\r\n"
                          : "Content-Length: " + std::to_string(kBodyBytes) + "\r\n\r\n";
        if (!sendAll(client, head.data(), head.size(), until))
            return;
        std::string block(kBlock, 'x');
        if (m_chunked) {
            char size[16];
            std::snprintf(size, sizeof size, "%zx\r\n", kBlock);
            block = size + block + "\r\n";
        }
        for (long long body = 0; body < kBodyBytes; body += static_cast<long long>(kBlock)) {
            if (!sendAll(client, block.data(), block.size(), until))
                return;
            m_sent += static_cast<long long>(kBlock);
        }
        if (m_chunked)
            sendAll(client, "0\r\n\r\n", 5, until);
    }

    bool m_chunked;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<long long> m_sent{0};
    std::thread m_thread;
};

void load(md::WebBrowser &browser, const QString &url)
{
    browser.Navigate(url);
    while (browser.Busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// Runs this program once per kind of page and passes its figures on.
int runEach(const QString &self)
{
    bool allMet = true;
    for (const char *kind : {"chunked", "length"}) {
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(self, {QString::fromLatin1(kind)});
        run.waitForFinished(300000);
        allMet = allMet && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
    }
    return allMet ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return runEach(QCoreApplication::applicationFilePath());
    const bool chunked = std::strcmp(argv[1], "chunked") == 0;
    BigPageServer server(chunked);
    md::WebBrowser browser;
    load(browser, server.url("/small"));
    const long idle = statusKb("VmRSS:");
    if (!resetPeak())
        std::printf("(cannot reset the peak: /proc/self/clear_refs)\n");
    QElapsedTimer clock;
    clock.start();
    load(browser, server.url("/big"));
    const double seconds = clock.nsecsElapsed() / 1e9;
    const long peak = statusKb("VmHWM:");
    const double growthMb = (peak - idle) / 1024.0;
    const bool met = growthMb < 40;
    std::printf("1 GB page, %s\n", chunked ? "chunked" : "with its length");
    std::printf("  idle resident %.1f MB, peak %.1f MB: %+.1f MB (target under +40 MB: %s)\n", idle / 1024.0,
                peak / 1024.0, growthMb, met ? "met" : "MISSED");
    std::printf("  refused after %.3f s, %.1f MB of the body sent by the server\n", seconds,
                server.bodySent() / (1024.0 * 1024.0));
    std::printf("  \"%s\", status %d\n\n", qPrintable(browser.lastError()), browser.lastStatus());
    std::fflush(stdout);
    return met ? 0 : 1;
}
