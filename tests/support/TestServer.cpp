/*
 * Runs a cpp-httplib server on a loopback port on its own thread, and logs each answered request
 * under a mutex so that the test thread can read copies through requests(), count() and
 * deepestHop(). Routes come from serve(), serveFile() and serveRedirectLoop(). RefusingPort holds
 * a bound port that never listens, and fixture() reads files under the compiled-in fixtures
 * folder.
 */
#include "support/TestServer.h"

#include <QFile>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace md::test {

TestServer::TestServer()
{
    // The logger runs on the server's threads after each answer. The query is whatever follows the
    // first '?': "/loop?hop=3" records "hop=3", and a target with no '?' records an empty query.
    m_server.set_logger([this](const httplib::Request &req, const httplib::Response &) {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string query;
        const auto q = req.target.find('?');
        if (q != std::string::npos)
            query = req.target.substr(q + 1);
        m_requests.push_back({req.method, req.path, query, req.body, req.headers});
    });
    m_server.set_keep_alive_max_count(100);
    // An idle kept-alive connection must not hold the end of a test for long.
    m_server.set_keep_alive_timeout(1);
    m_server.set_read_timeout(5, 0);
    m_server.set_write_timeout(5, 0);
    // If binding fails, the port is not positive and the wait below is skipped, so the constructor
    // does not spin for ever.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // A stop() before the server runs would be lost and leave the thread
    // listening for ever; wait until it runs.
    while (m_port > 0 && !m_server.is_running())
        std::this_thread::yield();
}

TestServer::~TestServer()
{
    stop();
}

void TestServer::stop()
{
    // Stop is called from both a test and the destructor; the joinable check lets the second call
    // skip the join.
    m_server.stop();
    if (m_thread.joinable())
        m_thread.join();
}

QString TestServer::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void TestServer::serveRedirectLoop(const std::string &path, int status)
{
    m_server.Get(path, [path, status](const httplib::Request &req, httplib::Response &res) {
        // A first request carries no hop, so it counts as 0 and is sent on to "?hop=1". A hop that
        // is not a number makes std::stoi throw inside the handler.
        const int hop = req.has_param("hop") ? std::stoi(req.get_param_value("hop")) : 0;
        res.set_redirect(path + "?hop=" + std::to_string(hop + 1), status);
    });
}

int TestServer::deepestHop(const std::string &path)
{
    int deepest = -1;
    for (const RecordedRequest &r : requests()) {
        if (r.path != path)
            continue;
        const std::string prefix = "hop=";
        // rfind at position 0 is a starts-with test. A request to the path without a hop query
        // counts as 0. The result stays -1 when the path was never requested.
        deepest = std::max(deepest, r.query.rfind(prefix, 0) == 0 ? std::stoi(r.query.substr(prefix.size())) : 0);
    }
    return deepest;
}

void TestServer::serve(const std::string &path, const std::string &body, const std::string &contentType)
{
    m_server.Get(path, [body, contentType](const httplib::Request &, httplib::Response &res) {
        res.set_content(body, contentType);
    });
}

void TestServer::serveFile(const std::string &path, const QString &fixtureFile, const std::string &contentType)
{
    const QByteArray bytes = fixture(fixtureFile);
    serve(path, bytes.toStdString(), contentType);
}

std::vector<RecordedRequest> TestServer::requests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy, so callers can iterate while the server keeps logging.
    return m_requests;
}

int TestServer::count(const std::string &path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    // The bool comparison adds 0 or 1.
    for (const auto &r : m_requests)
        n += r.path == path;
    return n;
}

RefusingPort::RefusingPort()
{
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // Port 0 lets the system choose one, and getsockname reads it back. Without listen(),
    // connections to it are refused.
    if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("no port to refuse connections on");
    m_port = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

QString RefusingPort::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QByteArray fixture(const QString &relativePath)
{
    // A missing or unreadable file gives an empty array, so serveFile() would then serve an empty
    // body.
    QFile f(QStringLiteral(MELODRIFT_FIXTURES "/") + relativePath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace md::test
