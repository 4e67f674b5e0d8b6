// How long the main window and the update notice stand still, on the real
// clock, while they load and walk pages built to make their walks expensive:
// links nested inside <svg> (where anchors really nest) over a long text, the
// same as the chart, count spans nested in one another, result links nested
// the same way, large pages in UTF-8 and EUC-KR, and notices of thousands of
// pictures. A 1 ms timer ticks throughout; the longest gap between two ticks
// is the longest stall.
#include "report/FrmUpdate.h"
#include "report/PageView.h"
#include "search/frmMain.h"
#include "support/TickGaps.h"
#include "system/Codec.h"
#include "system/Platform.h"
#include "system/Settings.h"

#include <httplib.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

// The desktop platform, except that message boxes are answered at once.
class BenchPlatform : public md::QtPlatform {
public:
    // Message boxes are answered by doing nothing, so any box a window raises during a timed run
    // returns at once instead of waiting for a click.
    void msgBox(const QString &, Icon, const QString &) override {}
};

// Concatenates n copies of s; the reserve makes the string grow once. An n of zero gives an empty
// string.
std::string repeated(const std::string &s, std::size_t n)
{
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

// The charset only goes into the meta tag. The Content-Type header each row sends is set
// separately, so the two can be made to agree or differ.
std::string page(const std::string &body, const char *charset = "utf-8")
{
    return std::string("<!DOCTYPE html><html><head><meta charset=\"") + charset +
           "\"><title>검색</title></head><body>\n" + body + "</body></html>\n";
}

// Each copy of the phrase is 26 bytes in UTF-8, so bytes / 26 + 1 copies reach at least the asked
// size. For 1 << 20 that is 40330 copies, or 1048580 bytes.
std::string textOf(std::size_t bytes)
{
    return repeated("노래 가사 lorem ipsum ", bytes / 26 + 1);
}

// Ten results, then passages of text up to the size, as a long result page.
std::string resultPage(std::size_t size, const std::string &blog)
{
    // The count span and ten result links always come first. Whatever size is asked, the page
    // holds at least these.
    std::string s = "<span class=\"title_num\">1-10 / 10건</span>\n";
    for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(i);
        s += "<li><dl><dt><a href=\"" + blog + "/user" + n + "?Redirect=Log&logNo=" + n +
             "\" class=\"link\" onclick=\"return goCR(this,'rd','u='+urlencode('" + n + "'));\">봄날의 노래 " + n +
             " <strong class=\"hl\">mp3</strong> 모음</a></dt></dl></li>\n";
    }
    // Passages are appended until the size is reached, so the page can end up to one passage
    // longer than asked.
    while (s.size() < size)
        s +=
            "<dd class=\"sh_blog_passage\">오늘 들은 노래들을 모아 올립니다. 좋은 노래가 많네요 &amp; 추천합니다.</dd>\n";
    return s;
}

// The main thread sets the body and type between runs while the server thread answers requests.
// The mutex keeps an answer from seeing a half-replaced pair.
struct Served {
    std::mutex mutex;
    std::string body;
    std::string type = "text/html; charset=utf-8";
    void set(std::string b, std::string t)
    {
        std::lock_guard<std::mutex> lock(mutex);
        body = std::move(b);
        type = std::move(t);
    }
    void answer(httplib::Response &res)
    {
        std::lock_guard<std::mutex> lock(mutex);
        res.set_content(body, type);
    }
};

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("MELODRIFT_AUDIO", "null", 1);
    QTemporaryDir settings;
    setenv("MELODRIFT_SETTINGS_DIR", settings.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    std::setlocale(LC_NUMERIC, "C");

    // There is one Served per route, so each window type is fed independently of the others.
    Served search, chart, notice;
    httplib::Server server;
    server.Get("/notice", [&](const httplib::Request &, httplib::Response &res) { notice.answer(res); });
    server.Get("/search.naver", [&](const httplib::Request &, httplib::Response &res) { search.answer(res); });
    server.Get("/chart/chart_realtime_list.asp",
               [&](const httplib::Request &, httplib::Response &res) { chart.answer(res); });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&server] { server.listen_after_bind(); });
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    // Every service host setting points at the loopback server, so whatever address the windows
    // build from these settings reaches this process.
    for (const char *key : {"SearchHost", "BlogHost", "ChartHost", "MakerBlogHost", "AttachmentHost"})
        md::Settings::setText(QStringLiteral("Services"), QString::fromLatin1(key), base);
    // The result links of the crafted pages point at the same server, built from the same base the
    // settings use.
    const std::string blog = base.toStdString();

    const std::string redirect = "return goCR(this,'rd','u='+urlencode('post')+'&r=1');";
    enum Where { Search, Chart, Notice };
    struct Row {
        const char *name;
        Where where;
        std::string body;
        const char *type;
    };
    // Each row names the window that loads the page, the page's bytes and the Content-Type sent
    // with it. The EUC-KR row re-encodes its page to CP949 bytes.
    const Row rows[] = {
        {"search: <svg>, 1 000 <a> inside, 1 MB of text", Search,
         page("<svg>" + repeated("<a href=\"/x\">a ", 1000) + textOf(1 << 20)), "text/html; charset=utf-8"},
        {"search: <svg>, 3 000 <a> inside, 2 MB of text", Search,
         page("<svg>" + repeated("<a href=\"/x\">a ", 3000) + textOf(2 << 20)), "text/html; charset=utf-8"},
        {"chart: <svg>, 1 000 <a> inside, 1 MB of text", Chart,
         page("<svg>" + repeated("<a href=\"/x\">a ", 1000) + textOf(1 << 20)), "text/html; charset=utf-8"},
        {"search: 1 000 nested title_num spans, 1 MB of text", Search,
         page(repeated("<span class=\"title_num\">1-0 / ", 1000) + textOf(1 << 20)), "text/html; charset=utf-8"},
        {"search: 1 000 result links nested in <svg>, 1 MB", Search,
         page("<svg>" +
              repeated("<a class=\"link\" href=\"" + blog + "/u?Redirect=Log&logNo=7\" onclick=\"" + redirect +
                           "\">제목 ",
                       1000) +
              textOf(1 << 20)),
         "text/html; charset=utf-8"},
        {"search: 15 MB UTF-8 result page", Search, page(resultPage(15u << 20, blog)), "text/html; charset=utf-8"},
        {"search: 10 MB EUC-KR result page", Search,
         md::codec::encode(QString::fromStdString(page(resultPage(10u << 20, blog), "euc-kr")), "CP949").toStdString(),
         "text/html; charset=euc-kr"},
        {"notice: 5 400 <img> (27 KB)", Notice, page(repeated("<img>", 5400)), "text/html; charset=utf-8"},
        {"notice: 2 900 <img src=x>", Notice, page(repeated("<img src=x>", 2900)), "text/html; charset=utf-8"},
    };

    BenchPlatform platform;
    md::Platform::install(&platform);
    md::frmMain &f = md::frmMain::instance();
    // Small pages are served before the windows are shown, so any load they start on showing is
    // cheap.
    search.set(page(""), "text/html; charset=utf-8");
    chart.set(page(""), "text/html; charset=utf-8");
    f.Show();
    md::FrmUpdate &u = md::FrmUpdate::instance();
    notice.set(page("<p>notice</p>"), "text/html; charset=utf-8");
    u.Show();
    // This waits for the notice view's first load to finish, so it cannot overlap the timed runs.
    while (u.W()->Busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // The run count comes from the first argument and is at least 1. An argument of "0" or
    // non-numeric text still gives one run; no argument gives three.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // A second argument picks the rows whose name holds it.
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    for (const Row &row : rows) {
        if (!only.isEmpty() && !QString::fromUtf8(row.name).contains(only))
            continue;
        for (int run = 0; run < runs; ++run) {
            (row.where == Chart ? chart : row.where == Notice ? notice : search).set(row.body, row.type);
            // Gaps are counted from here until they are read after the block.
            md::test::TickGaps gaps(1);
            {
                // The chart is refreshed, the search is clicked, or the notice view navigates.
                // Only the notice branch waits for its own load here.
                if (row.where == Chart) {
                    f.refreshTop();
                } else if (row.where == Search) {
                    f.cmdSearch_Click();
                } else {
                    u.W()->Navigate(base + QStringLiteral("/notice"));
                    while (u.W()->Busy())
                        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
                    // This is one extra pass after loading ends, so the layout of the finished
                    // page falls inside the measured span.
                    QCoreApplication::processEvents(); // the view lays the page out
                }
            }
            const double longest = gaps.longestMs();
            const double total = gaps.elapsedMs();
            // The figure shown is the character count of the notice view's text, or the number of
            // top-level rows in the chart or result list.
            const int shown = row.where == Notice
                                  ? static_cast<int>(u.W()->toPlainText().size())
                                  : (row.where == Chart ? f.lstTop() : f.lstResult())->topLevelItemCount();
            std::printf("%-52s run %d: longest UI-thread stall %7.1f ms, in all %8.1f ms, %d %s\n", row.name, run,
                        longest, total, shown, row.where == Notice ? "characters shown" : "rows");
            // Output is flushed per run, so each line appears while long rows are still running.
            std::fflush(stdout);
        }
    }
    // The windows are closed and the platform uninstalled before the server stops, so no request
    // is left pending against a stopped server.
    u.Unload();
    f.Unload();
    md::Platform::install(nullptr);
    server.stop();
    serving.join();
    return 0;
}
