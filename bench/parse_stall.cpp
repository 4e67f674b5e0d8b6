// How long the UI thread goes without running its events while the hidden
// browser loads and parses a large page: a 1 ms timer ticks throughout, and
// the longest gap between two ticks is the longest stall: over the whole
// load (the transfer included), and over the parse alone. Pages: a 15 MB
// result page, and a text flood (deep elements, then 15 MB of one letter)
// that the parser cannot finish within the time limit.
#include "network/WebBrowser.h"
#include "pages/ParseWorker.h"
#include "support/TickGaps.h"

#include <httplib.h>

#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <chrono>
#include <thread>

namespace {

std::string resultPage(std::size_t size)
{
    std::string s = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>검색 결과</title></head>"
                    "<body><ul class=\"type01\">\n";
    for (int i = 0; s.size() < size; ++i) {
        const std::string n = std::to_string(i);
        s += "<li id=\"sp_blog_" + n + "\"><dl><dt><a href=\"https://blog.example/user" + n
            + "\" class=\"link\" onclick=\"return goCR(this,'rd','u=" + n + "');\">봄날의 노래 " + n
            + " <strong class=\"hl\">mp3</strong> 모음</a></dt><dd class=\"sh_blog_passage\">오늘 들은 노래들을 "
              "모아 올립니다. 좋은 노래가 많네요 &amp; 추천합니다.</dd></dl></li>\n";
    }
    return s + "</ul></body></html>";
}

struct Result {
    double totalMs;
    double longestGapMs;
    QString error;
    std::size_t anchors;
};

// The longest gap between ticks of a 1 ms timer while `work` runs (work
// that pumps events while it waits).
template <typename Work> Result measure(Work work)
{
    md::test::TickGaps gaps(1);
    Result r = work();
    r.longestGapMs = gaps.longestMs();
    r.totalMs = gaps.elapsedMs();
    return r;
}

Result load(md::WebBrowser &browser, const QString &address)
{
    return measure([&] {
        browser.Navigate(address);
        while (browser.Busy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const auto anchors = browser.Document()->getElementsByTagName(QStringLiteral("a"));
        return Result{0, 0, browser.lastError(), anchors.size()};
    });
}

// The page handed over as bytes, as the browser does once they are all in.
Result parse(const std::string &page)
{
    const QByteArray bytes = QByteArray::fromStdString(page);
    return measure([&] {
        auto doc = md::DomDocument::parse(bytes, QUrl(QStringLiteral("http://127.0.0.1/")), "utf-8");
        return Result{0, 0, doc->parseError(), doc->getElementsByTagName(QStringLiteral("a")).size()};
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::string big = resultPage(15 * 1024 * 1024);
    std::string flood;
    for (int i = 0; i < 1015; ++i)
        flood += "<div>";
    flood += "<b>" + std::string(15 * 1024 * 1024, 'x');

    httplib::Server server;
    server.Get("/big", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(big, "text/html; charset=utf-8");
    });
    server.Get("/flood", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(flood, "text/html; charset=utf-8");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    md::WebBrowser browser;
    const auto limits = md::ParseWorker::limits();
    std::printf("parser limits: %d s processor time, %d ms wall time\n", limits.cpuSeconds, limits.wallMs);
    for (int run = 0; run < 3; ++run) {
        for (const char *path : {"/big", "/flood"}) {
            const Result r = load(browser, base + QLatin1String(path));
            std::printf("%-7s run %d: load %8.1f ms, longest UI-thread stall %6.1f ms, %zu links, %s\n", path, run,
                        r.totalMs, r.longestGapMs, r.anchors,
                        r.error.isEmpty() ? "loaded" : qPrintable(r.error));
        }
    }
    for (int run = 0; run < 3; ++run) {
        for (const auto &[name, page] : {std::pair<const char *, const std::string &>{"big", big}, {"flood", flood}}) {
            const Result r = parse(page);
            std::printf("%-7s parse only, run %d: %8.1f ms, longest UI-thread stall %6.1f ms, %zu links, %s\n", name,
                        run, r.totalMs, r.longestGapMs, r.anchors,
                        r.error.isEmpty() ? "loaded" : qPrintable(r.error));
        }
    }
    server.stop();
    serving.join();
    return 0;
}
