#pragma once
// What the main window's tests share: the recording platform with its fake
// clock, a fixture server on 127.0.0.1 standing in for every service host,
// and small builders of search and chart pages.
#include "common/ErrorReportContext.h"
#include "controls/Controls.h"
#include "download/frmDownload.h"
#include "report/FrmError.h"
#include "search/ResultState.h"
#include "search/frmMain.h"
#include "support/RecordingPlatform.h"
#include "support/TestServer.h"
#include "system/Codec.h"
#include "system/Settings.h"

#include <QImage>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace md::test {

inline const char *const kSearchPath = "/search.naver";
inline const char *const kChartPath = "/chart/chart_realtime_list.asp";

// The digit whose picture a page picture of the form shows: -1 when it
// shows none of the ten, or one that two digits share.
inline int shownDigit(const frmMain &form, const QLabel *picture)
{
    const QImage shown = picture->pixmap().toImage();
    int digit = -1;
    for (int d = 0; d <= 9; ++d) {
        if (form.imglst1(d + 1).toImage() != shown)
            continue;
        if (digit >= 0)
            return -1;
        digit = d;
    }
    return digit;
}

// One result link of a search page.
inline std::string resultLink(const std::string &text, const std::string &href,
                              const std::string &cls = "link",
                              const std::string &onclick = "return goCR(this,'rd','u='+urlencode('post')+'&r=1');")
{
    std::string a = "<a class=\"" + cls + "\" href=\"" + href + "\"";
    if (!onclick.empty())
        a += " onclick=\"" + onclick + "\"";
    return a + ">" + text + "</a>\n";
}

inline std::string titleNum(const std::string &text)
{
    return "<span class=\"title_num\">" + text + "</span>\n";
}

inline std::string page(const std::string &body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>search</title></head><body>\n" + body
        + "</body></html>\n";
}

// A chart page of `rows` title/artist pairs ("곡 N" by "가수 N") and the date spans.
inline std::string chartBody(int rows, const std::string &dateSpans = "<span class=\"list_date\">2026.12.14 10:00</span>")
{
    std::string body = "<table>\n";
    for (int i = 1; i <= rows; ++i) {
        const std::string n = std::to_string(i);
        body += "<tr><td><a href=\"#\" onclick=\"playMusicSong('" + n + "');return false;\">곡 " + n
            + "</a></td><td><a href=\"/artist.asp?artist_id=" + n + "\">가수 " + n + "</a></td></tr>\n";
    }
    return body + "</table>\n" + dateSpans + "\n";
}

// A page as EUC-KR bytes, announced in the HTTP charset.
inline std::string eucKr(const std::string &utf8Html)
{
    const QString html = QString::fromStdString(utf8Html).replace(QStringLiteral("charset=\"utf-8\""),
                                                                  QStringLiteral("charset=\"euc-kr\""));
    return codec::encode(html, "CP949").toStdString();
}

// Pages served one after another at a path; the last one repeats.
struct PageSequence {
    std::mutex mutex;
    std::vector<std::string> pages{page("")};
    std::string contentType = "text/html; charset=utf-8";
    size_t next = 0;
    int delayMs = 0;
    std::atomic<bool> released{false}; // cuts a delay short when the test ends
    std::atomic<int> answering{0}; // requests taken and not yet answered

    void set(std::vector<std::string> p, const std::string &type = "text/html; charset=utf-8")
    {
        std::lock_guard<std::mutex> lock(mutex);
        pages = std::move(p);
        contentType = type;
        next = 0;
    }
    void answer(httplib::Response &res)
    {
        ++answering;
        std::string body;
        std::string type;
        int delay;
        {
            std::lock_guard<std::mutex> lock(mutex);
            body = pages[std::min(next, pages.size() - 1)];
            ++next;
            type = contentType;
            delay = delayMs;
        }
        for (int waited = 0; waited < delay && !released; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        --answering;
        res.set_content(body, type);
    }
};

class MainWindowTest : public ::testing::Test {
protected:
    RecordingPlatform platform;
    PageSequence searchPages;
    PageSequence chartPages;
    TestServer server; // declared last: stops before the pages it serves go away

    void SetUp() override
    {
        for (const char *key : {"SearchHost", "BlogHost", "ChartHost", "MakerBlogHost", "AttachmentHost"})
            Settings::setText(QStringLiteral("Services"), QString::fromLatin1(key), server.base());
        Settings::setText(QStringLiteral("Services"), QStringLiteral("BrowserTimeout"), QStringLiteral("30"));
        server.serve("/category/Melodrift", page("<p>blog</p>"));
        chartPages.set({page(chartBody(99))});
        server.server().Get(kChartPath, [this](const httplib::Request &, httplib::Response &res) {
            chartPages.answer(res);
        });
    }

    void TearDown() override
    {
        searchPages.released = true;
        chartPages.released = true;
        platform.onIdle = nullptr;
        frmMain::instance().Unload();
        frmDownload::instance().Unload();
        FrmError::instance().Unload();
    }

    // Search requests answered from searchPages (a test may serve its own
    // search page instead, without calling this).
    void serveSearchPages()
    {
        server.server().Get(kSearchPath, [this](const httplib::Request &, httplib::Response &res) {
            searchPages.answer(res);
        });
    }

    // Looks at the main window at each waiting turn while `pages` has a
    // request in hand, for as long as it lives.
    struct WhileAnswering {
        int turns = 0;   // turns seen while the page was asked for
        int enabled = 0; // of those, turns on which the window took input
    };
    void watchWhileAnswering(const PageSequence &pages, WhileAnswering &seen)
    {
        platform.onIdle = [&pages, &seen] {
            frmMain &f = frmMain::instance();
            if (pages.answering > 0 && f.isLoaded()) {
                ++seen.turns;
                seen.enabled += f.window()->isEnabled();
            }
        };
    }

    // The blog service address as the window sees it.
    QString blog() const { return server.base(); }

    // The query values of the search requests, in order.
    std::vector<QUrlQuery> searchQueries()
    {
        std::vector<QUrlQuery> out;
        for (const auto &r : server.requests())
            if (r.path == kSearchPath)
                out.emplace_back(QString::fromStdString(r.query));
        return out;
    }
};

} // namespace md::test
