// A page of 1 GB, once chunked and once with its length declared, asked for
// through the hidden web browser from a loopback server that makes the body
// up as it sends it: the resident memory at rest and at its peak while the
// page is refused as too large, the time until the refusal and how much of
// the body the server got out before the browser hung up. The server stops
// after the whole body, or when the bench ends. Each kind of page is
// asked for in a process of its own, so the first one's leftovers do not
// count against the second.
#include "network/WebBrowser.h"
#include "support/RawServer.h"
#include "support/ResidentMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

using md::test::resetPeak;
using md::test::statusKb;

constexpr qint64 kBodyBytes = qint64(1024) * 1024 * 1024;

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
    // A 1 KB page first, so that the network layer is set up before the figures.
    md::test::RawServer small([](int socket, const std::function<bool()> &running) {
        const std::string page = "<html><body><p>" + std::string(1000, 's') + "</p></body></html>";
        md::test::sendAll(socket,
                          "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                              std::to_string(page.size()) + "\r\n\r\n" + page,
                          running);
    });
    std::atomic<qint64> sent{0};
    md::test::RawServer server(md::test::hugePage(chunked, sent, kBodyBytes));
    md::WebBrowser browser;
    load(browser, small.url(QStringLiteral("/small")));
    const long idle = statusKb("VmRSS:");
    if (!resetPeak())
        std::printf("(cannot reset the peak: /proc/self/clear_refs)\n");
    QElapsedTimer clock;
    clock.start();
    load(browser, server.url(QStringLiteral("/big")));
    const double seconds = clock.nsecsElapsed() / 1e9;
    const long peak = statusKb("VmHWM:");
    const double growthMb = (peak - idle) / 1024.0;
    const bool met = growthMb < 40;
    std::printf("1 GB page, %s\n", chunked ? "chunked" : "with its length");
    std::printf("  idle resident %.1f MB, peak %.1f MB: %+.1f MB (target under +40 MB: %s)\n", idle / 1024.0,
                peak / 1024.0, growthMb, met ? "met" : "MISSED");
    std::printf("  refused after %.3f s, %.1f MB of the body sent by the server\n", seconds, sent / (1024.0 * 1024.0));
    std::printf("  \"%s\", status %d\n\n", qPrintable(browser.lastError()), browser.lastStatus());
    std::fflush(stdout);
    return met ? 0 : 1;
}
