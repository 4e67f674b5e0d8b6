// How much the page document adds to the HTML parser: a result page of about
// 500 KB (links of class "link" with their click handlers, spans), parsed
// bare by gumbo in this process and parsed into a DomDocument (by the parser
// worker, its answer read back) whose links are then read the way the search
// reads them (class, click handler, text, address). The worker is measured
// kept from page to page and started anew for each page. Beside the kept
// worker's round trip stands the worker's own parse: gumbo on the worker's
// arena, errors off, in this process, without the trip there and back.
// Prints the median wall time of several runs of each.
#include "network/WebBrowser.h"
#include "pageparser/ParseArena.h"
#include "pages/ParseWorker.h"

#include <gumbo.h>

#include <QCoreApplication>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string resultPage()
{
    std::string s = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>검색 결과</title>"
                    "<script>function goCR(a,b,c){return true;} var n = 0; if (n<1) { n = 2; }</script></head>"
                    "<body><div id=\"wrap\"><ul class=\"type01\">\n";
    for (int i = 0; s.size() < 500 * 1024; ++i) {
        const std::string n = std::to_string(i);
        s += "<li id=\"sp_blog_" + n + "\"><dl><dt><a href=\"https://blog.example/user" + n
            + "?Redirect=Log&amp;logNo=22" + std::to_string(i * 7919)
            + "\" class=\"link\" onclick=\"return goCR(this,'rd','u='+urlencode('https://blog.example/user" + n
            + "')+'&amp;r=" + n + "&amp;i=90000003');\" title=\"노래 " + n + "\">봄날의 노래 " + n
            + " <strong class=\"hl\">mp3</strong> 모음</a></dt>"
              "<dd class=\"txt_inline\">2009.04.1" + std::to_string(i % 10)
            + " <a href=\"#\" class=\"btn_arw\" onclick=\"return false;\">관련</a></dd>"
              "<dd class=\"sh_blog_passage\">오늘 들은 <strong class=\"hl\">mp3</strong> 노래들을 모아 "
              "올립니다. 좋은 노래가 많네요 &amp; 추천합니다.</dd>"
              "<dd><span class=\"inline\"><a href=\"https://blog.example/user" + n
            + "\" class=\"url\">blog.example/user" + n + "</a></span></dd></dl></li>\n";
    }
    s += "</ul><div class=\"paging\"><span class=\"title_num\">1-10 / 12,345건</span></div></div></body></html>";
    return s;
}

// Wall time: the worker's work happens in another process, so the program's
// processor time would leave it out.
double seconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double median(std::vector<double> t)
{
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::string page = resultPage();
    const QByteArray bytes = QByteArray::fromStdString(page);
    const QUrl url(QStringLiteral("https://search.example/search.naver?where=post&query=mp3"));
    const int runs = 31;

    // gumbo as it comes (errors recorded), and with error recording off as the
    // document uses it; both free their tree as a caller of gumbo must. The
    // variants take turns, so that a busy moment of the machine hits all alike.
    GumboOptions quiet = kGumboDefaultOptions;
    quiet.max_errors = 0;
    std::size_t links = 0;
    std::size_t taken = 0;
    std::size_t textChars = 0;
    std::vector<double> bareDefault, bareQuiet, workerOwn, kept, spawned, keptWalk, spawnedWalk;
    md::parser::Arena arena;
    GumboOptions onArena = quiet;
    onArena.allocator = &md::parser::arenaAllocate;
    onArena.deallocator = &md::parser::arenaFree;
    onArena.userdata = &arena;
    auto parseAndWalk = [&](bool walk) {
        auto doc = md::DomDocument::parse(bytes, url);
        if (!doc->parseError().isEmpty()) {
            std::printf("refused: %s\n", qPrintable(doc->parseError()));
            std::exit(1);
        }
        if (!walk)
            return;
        const auto anchors = doc->getElementsByTagName(QStringLiteral("a"));
        links = anchors.size();
        taken = 0;
        textChars = 0;
        for (const md::DomElement &a : anchors) {
            const QString cls = a.className();
            const QString onclick = a.onclick();
            const QString text = a.outerText();
            const QString href = a.href();
            textChars += static_cast<std::size_t>(text.size());
            if (cls == QLatin1String("link") && onclick.contains(QLatin1String("goCR(this,'rd','u='+urlencode('"))
                && !text.isEmpty() && !href.isEmpty())
                ++taken;
        }
    };
    // One mode after the other, so that a kept worker is never started
    // inside a run and a new one per page is never served by a kept one.
    for (bool keep : {true, false}) {
        md::ParseWorker::setKeepWorker(keep);
        parseAndWalk(false);
        for (int run = 0; run < runs; ++run) {
            double t = seconds();
            GumboOutput *out = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
            gumbo_destroy_output(&kGumboDefaultOptions, out);
            bareDefault.push_back(seconds() - t);

            t = seconds();
            out = gumbo_parse_with_options(&quiet, page.data(), page.size());
            gumbo_destroy_output(&quiet, out);
            bareQuiet.push_back(seconds() - t);

            // As the worker parses a page: the tree goes with the arena.
            if (keep) {
                t = seconds();
                arena.setBudget(md::parser::kArenaBase + md::parser::kArenaPerByte * page.size());
                gumbo_parse_with_options(&onArena, page.data(), page.size());
                arena.clear();
                workerOwn.push_back(seconds() - t);
            }

            t = seconds();
            parseAndWalk(false);
            (keep ? kept : spawned).push_back(seconds() - t);
            t = seconds();
            parseAndWalk(true);
            (keep ? keptWalk : spawnedWalk).push_back(seconds() - t);
        }
    }

    std::printf("result page: %zu bytes, %zu links (%zu result links, %zu characters of link text)\n", page.size(),
                links, taken, textChars);
    const double bd = median(bareDefault), bq = median(bareQuiet);
    std::printf("wall time, median of %d runs:\n", runs);
    std::printf("  gumbo bare parse + free, default options      : %8.2f ms\n", bd * 1e3);
    std::printf("  gumbo bare parse + free, errors off           : %8.2f ms\n", bq * 1e3);
    std::printf("  DomDocument::parse, kept worker               : %8.2f ms\n", median(kept) * 1e3);
    std::printf("  worker's own parse: %.2f ms\n", median(workerOwn) * 1e3);
    std::printf("  DomDocument::parse + walk, kept worker        : %8.2f ms\n", median(keptWalk) * 1e3);
    std::printf("  DomDocument::parse, worker per page           : %8.2f ms\n", median(spawned) * 1e3);
    std::printf("  DomDocument::parse + walk, worker per page    : %8.2f ms\n", median(spawnedWalk) * 1e3);
    std::printf("  kept worker:     %.2fx over bare gumbo (errors off), %.2fx over bare gumbo (default)\n",
                median(keptWalk) / bq, median(keptWalk) / bd);
    std::printf("  worker per page: %.2fx over bare gumbo (errors off), %.2fx over bare gumbo (default)\n",
                median(spawnedWalk) / bq, median(spawnedWalk) / bd);
    return 0;
}
