// The download window's own loop against curl: a 100 MB file served over
// loopback by an in-process server, fetched once by `curl -s -o` and once by
// ReadyDown and the download button (2048-byte chunks, one event pass and
// one progress update per chunk), first with the preview stopped and then
// with the preview player streaming the same file. Prints the throughputs,
// their ratio to curl's, the program's peak resident memory after each pass
// and how often the progress bar was painted.
//
// Targets: at least a quarter of curl's throughput, peak memory under 100 MB,
// and the window painting throughout.
#include "download/frmDownload.h"
#include "system/Platform.h"
#include "system/Settings.h"

#include <httplib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace {

// The file's length: 100 MB, or as many megabytes as the first argument says.
size_t kLength = 100u * 1024 * 1024;

// The desktop platform, except that message boxes are answered at once.
class BenchPlatform : public md::QtPlatform {
public:
    QString lastTitle;
    void msgBox(const QString &, Icon, const QString &title) override { lastTitle = title; }
};

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::atol(argv[1]) > 0)
        kLength = static_cast<size_t>(std::atol(argv[1])) * 1024 * 1024;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("MELODRIFT_AUDIO", "null", 1);
    QTemporaryDir settings;
    setenv("MELODRIFT_SETTINGS_DIR", settings.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    std::setlocale(LC_NUMERIC, "C");

    // The file: one megabyte of pattern, repeated.
    std::string block(1024 * 1024, '\0');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>((i * 131) & 0xff);
    httplib::Server server;
    server.set_post_routing_handler([](const httplib::Request &, httplib::Response &res) {
        res.set_header("Connection", "close");
    });
    server.Get("/big.mp3", [&block](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(kLength, "audio/mpeg", [&block](size_t offset, size_t length, httplib::DataSink &sink) {
            const size_t at = offset % block.size();
            return sink.write(block.data() + at, std::min(length, block.size() - at));
        });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&server] { server.listen_after_bind(); });
    const QString address = QStringLiteral("http://127.0.0.1:%1/big.mp3").arg(port);
    md::Settings::setText(QStringLiteral("Services"), QStringLiteral("MakerBlogHost"),
                          QStringLiteral("http://127.0.0.1:%1").arg(port));

    QTemporaryDir out;
    QElapsedTimer clock;
    clock.start();
    const int curlStatus = QProcess::execute(QStringLiteral("curl"),
                                             {QStringLiteral("-s"), QStringLiteral("-o"), out.filePath(QStringLiteral("curl.mp3")), address});
    const double curlSeconds = clock.elapsed() / 1000.0;
    const bool curlWhole = curlStatus == 0 && QFileInfo(out.filePath(QStringLiteral("curl.mp3"))).size() == qint64(kLength);
    QFile::remove(out.filePath(QStringLiteral("curl.mp3")));
    const long rssBefore = peakRssKb();

    BenchPlatform platform;
    md::Platform::install(&platform);
    md::frmDownload &form = md::frmDownload::instance();
    form.Show();
    form.txtPath()->setText(out.path());
    PaintCounter counter;
    form.Pro()->installEventFilter(&counter);

    // One pass through the window: ReadyDown, then the download button.
    struct Pass {
        double seconds = 0;
        bool whole = false;
        long peakKb = 0;
    };
    auto pass = [&](bool preview) {
        Pass p;
        QString url = address;
        form.ReadyDown(url);
        if (!preview)
            form.W()->stop();
        platform.lastTitle.clear();
        counter.paints = 0;
        clock.restart();
        form.CandyButton1_Click();
        p.seconds = clock.elapsed() / 1000.0;
        p.whole = platform.lastTitle == QStringLiteral("성공")
            && QFileInfo(out.filePath(QStringLiteral("big.mp3"))).size() == qint64(kLength);
        p.peakKb = peakRssKb();
        return p;
    };
    // First the download alone (the preview stopped), then as the user has
    // it, with the preview player streaming the same file meanwhile.
    const Pass alone = pass(false);
    const int paintsAlone = counter.paints;
    const Pass withPreview = pass(true);
    const QString playerStatus = form.W()->status();

    const double mb = kLength / (1024.0 * 1024.0);
    std::printf("file: %.0f MB over loopback\n", mb);
    std::printf("curl -s -o:                  %7.3f s  %8.1f MB/s%s\n", curlSeconds, mb / curlSeconds,
                curlWhole ? "" : "  (INCOMPLETE)");
    std::printf("download window:             %7.3f s  %8.1f MB/s%s\n", alone.seconds, mb / alone.seconds,
                alone.whole ? "" : "  (FAILED)");
    std::printf("download window, previewing: %7.3f s  %8.1f MB/s%s (player: %s)\n", withPreview.seconds,
                mb / withPreview.seconds, withPreview.whole ? "" : "  (FAILED)", playerStatus.toUtf8().constData());
    std::printf("throughput ratio (window / curl): %.2f, previewing %.2f (target >= 0.25)\n",
                curlSeconds / alone.seconds, curlSeconds / withPreview.seconds);
    std::printf("peak RSS: %.1f MB before the window, %.1f MB after the download, %.1f MB after the one "
                "with the preview (target < 100 MB)\n",
                rssBefore / 1024.0, alone.peakKb / 1024.0, withPreview.peakKb / 1024.0);
    std::printf("progress bar paints during the download: %d\n", paintsAlone);
    const bool ownWhole = alone.whole && withPreview.whole;

    md::Platform::install(nullptr);
    server.stop();
    serving.join();
    return ownWhole && curlWhole ? 0 : 1;
}
