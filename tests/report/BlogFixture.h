#pragma once
// The maker's blog as the report and notice windows meet it, on 127.0.0.1:
// the program's page with its comment form, and a comment address that
// records what was posted and answers with a chosen status.
#include "support/TestServer.h"
#include "system/Settings.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace md::test {

// A page of the blog holding `body` (UTF-8).
inline std::string blogPage(const std::string &body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Melodrift</title></head><body>"
           "<h1>Melodrift 2</h1>"
        + body + "</body></html>";
}

// The comment form with the four fields and the given inputs before the end of the form.
inline std::string commentForm(const std::string &action, const std::string &inputs)
{
    return "<form method=\"post\" action=\"" + action
        + "\"><input type=\"text\" id=\"name\" name=\"name\">"
          "<input type=\"password\" id=\"password\" name=\"password\">"
          "<input type=\"text\" id=\"homepage\" name=\"homepage\">"
          "<textarea id=\"comment\" name=\"comment\"></textarea>"
        + inputs + "</form>";
}

// The bytes of each field of an application/x-www-form-urlencoded body.
inline std::map<std::string, QByteArray> formFields(const std::string &body)
{
    std::map<std::string, QByteArray> fields;
    for (const QByteArray &pair : QByteArray::fromStdString(body).split('&')) {
        const int eq = pair.indexOf('=');
        QByteArray key = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        key.replace('+', ' ');
        value.replace('+', ' ');
        fields[QByteArray::fromPercentEncoding(key).toStdString()] = QByteArray::fromPercentEncoding(value);
    }
    return fields;
}

// A blog on a test server: the page at /category/Melodrift and comment
// addresses that record each post.
class Blog {
public:
    TestServer server;
    std::atomic<int> status{200};        // answer to a post
    std::atomic<int> postDelayMs{0};     // how long a post's answer takes

    Blog()
    {
        Settings::setText(QStringLiteral("Services"), QStringLiteral("MakerBlogHost"), server.base());
        Settings::setText(QStringLiteral("Services"), QStringLiteral("ReportPassword"), QStringLiteral("pw"));
        Settings::setText(QStringLiteral("Services"), QStringLiteral("ReportHomepagePrefix"),
                          QStringLiteral("http://www.melodrift2"));
        Settings::setText(QStringLiteral("Services"), QStringLiteral("ReportHomepageSuffix"), QStringLiteral(".com/"));
        auto record = [this](const httplib::Request &req, httplib::Response &res) {
            for (int waited = 0; waited < postDelayMs.load() && !stopping.load(); waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            {
                std::lock_guard<std::mutex> lock(mutex);
                posts.push_back({req.path, req.body});
            }
            res.status = status.load();
            if (res.status >= 300 && res.status < 400)
                res.set_header("Location", "/category/Melodrift"); // back to the page, as a blog does
            else
                res.set_content(blogPage("<p>answer</p>"), "text/html; charset=utf-8");
        };
        server.server().Post(R"(/.*)", record);
    }
    ~Blog()
    {
        stopping = true;
        server.stop();
    }

    void page(const std::string &html, const std::string &type = "text/html; charset=utf-8")
    {
        server.serve("/category/Melodrift", html, type);
    }
    int pageLoads() { return server.count("/category/Melodrift"); }

    struct Post {
        std::string path;
        std::string body;
    };
    std::vector<Post> postsMade()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return posts;
    }

private:
    std::mutex mutex;
    std::vector<Post> posts;
    std::atomic<bool> stopping{false};
};

} // namespace md::test
