// The download window's own loop against curl: a 100 MB file served over
// loopback by an in-process server, fetched once by `curl -s -o` and once by
// ReadyDown and the download button (2048-byte chunks, one event pass and
// one progress update per chunk). Prints both throughputs, their ratio, the
// program's peak resident memory and how often the window was painted.
//
// Targets: at least a quarter of curl's throughput, peak memory under 100 MB,
// and the window painting throughout.
#include "download/frmDownload.h"
#include "platform/Platform.h"
#include "platform/Settings.h"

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

constexpr size_t kLength = 100u * 1024 * 1024;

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
    QString url = address;
    form.ReadyDown(url);
    clock.restart();
    form.CandyButton1_Click();
    const double ownSeconds = clock.elapsed() / 1000.0;
    const bool ownWhole = platform.lastTitle == QStringLiteral("성공")
        && QFileInfo(out.filePath(QStringLiteral("big.mp3"))).size() == qint64(kLength);

    const double mb = kLength / (1024.0 * 1024.0);
    std::printf("file: %.0f MB over loopback\n", mb);
    std::printf("curl -s -o:        %7.3f s  %8.1f MB/s%s\n", curlSeconds, mb / curlSeconds, curlWhole ? "" : "  (INCOMPLETE)");
    std::printf("download window:   %7.3f s  %8.1f MB/s%s\n", ownSeconds, mb / ownSeconds, ownWhole ? "" : "  (FAILED)");
    std::printf("throughput ratio (window / curl): %.2f (target >= 0.25)\n", curlSeconds / ownSeconds);
    std::printf("peak RSS: %.1f MB before the download, %.1f MB after (target < 100 MB)\n", rssBefore / 1024.0,
                peakRssKb() / 1024.0);
    std::printf("progress bar paints during the download: %d\n", counter.paints);

    md::Platform::install(nullptr);
    server.stop();
    serving.join();
    return ownWhole && curlWhole ? 0 : 1;
}
