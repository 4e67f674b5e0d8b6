#pragma once
// A real HTTP server on 127.0.0.1 for the tests, on a free port, running on a
// background thread. Routes are cpp-httplib handlers; fixture files can be
// served by path. Requests are recorded.
#include <httplib.h>

#include <QByteArray>
#include <QString>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace md::test {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string query;   // raw query text after "?"
    std::string body;
    httplib::Headers headers;
};

class TestServer {
public:
    TestServer();
    ~TestServer();

    httplib::Server &server() { return m_server; }
    int port() const { return m_port; }
    // "http://127.0.0.1:PORT"
    QString base() const;
    QString url(const QString &path) const { return base() + path; }

    // Serve fixed bytes at a path (GET), with a content type.
    void serve(const std::string &path, const std::string &body,
               const std::string &contentType = "text/html; charset=utf-8");
    void serveFile(const std::string &path, const QString &fixtureFile, const std::string &contentType);

    // A redirect loop at `path`: each answer sends the client on to the
    // same path with the next hop number in its query ("?hop=N").
    void serveRedirectLoop(const std::string &path, int status = 302);
    // The highest hop of that loop the client asked for (0: only the first
    // request). Counted by hop rather than by request, so a request the
    // client sends again on a fresh connection is not taken for a redirect.
    int deepestHop(const std::string &path);

    std::vector<RecordedRequest> requests();
    int count(const std::string &path);

    void stop();

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::vector<RecordedRequest> m_requests;
};

// A port on 127.0.0.1 that refuses every connection while this lives: the
// system picks it, and it stays bound but never listens, so that no other
// server (of this run or another) can take it meanwhile, as it could a port
// found free and closed again.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort &) = delete;
    RefusingPort &operator=(const RefusingPort &) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:PORT"
    QString base() const;
    QString url(const QString &path) const { return base() + path; }

private:
    int m_socket = -1;
    int m_port = 0;
};

// Reads a fixture file under tests/fixtures.
QByteArray fixture(const QString &relativePath);

} // namespace md::test
