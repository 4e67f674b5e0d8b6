// Reads a 100 MB answer over loopback through the transfer control in
// 2048-byte chunks, the way the download window does, and compares its
// throughput with curl fetching the same address in the same run. Prints the
// peak resident memory of this process. The body is made on the fly by an
// in-process server, so nothing large is held in memory or on disk.
#include "network/Transfer.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <thread>

namespace {

// 104857600 bytes. The server streams exactly this many, and a complete Transfer round reads this
// same count.
constexpr size_t kBodySize = 100u * 1024 * 1024;
constexpr qint64 kChunk = 2048;

// Gives the largest resident size this process has reached so far, in megabytes.
double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

// Gives the current resident size from the second field of /proc/self/statm, in pages, turned into
// megabytes: with 4096-byte pages, 25600 pages make 25600 × 4 / 1024 = 100 MB. An unreadable file
// or a failed parse gives 0.
double currentRssMb()
{
    FILE *f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024.0) / 1024.0;
}

struct Run {
    qint64 bytes = 0;
    double seconds = 0;
    // Zero seconds gives 0 MB/s, so an empty or failed run never beats a recorded best.
    double mbPerSecond() const { return seconds > 0 ? bytes / (1024.0 * 1024.0) / seconds : 0; }
};

Run readThroughTransfer(const QString &url)
{
    md::Transfer ine;
    ine.RequestTimeout = 60;
    QElapsedTimer t;
    // The timer covers starting the request, the wait and draining every chunk, so the figure is
    // end to end.
    t.start();
    ine.Execute(url, QStringLiteral("GET"));
    ine.waitWhileExecuting(true);
    Run run;
    // Reads up to 2048 bytes at a time until the first empty chunk. At full chunk size a 100 MB
    // body takes 51200 reads.
    for (QByteArray chunk; !(chunk = ine.GetChunkBytes(kChunk)).isEmpty();)
        run.bytes += chunk.size();
    run.seconds = t.nsecsElapsed() / 1e9;
    if (ine.failed())
        std::printf("  transfer failed: %s\n", qPrintable(ine.lastError()));
    return run;
}

// curl's own figures for the same address: bytes and total time.
Run readThroughCurl(const QString &curl, const QString &url)
{
    QProcess p;
    // curl sends the body to /dev/null and prints only its byte count and total seconds, separated
    // by a space, for example "104857600 0.412".
    p.start(curl, {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                   QStringLiteral("%{size_download} %{time_total}"), url});
    p.waitForFinished(120000);
    const QStringList out = QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char(' '));
    Run run;
    // Any output other than two fields, such as none after a failed start or the 120-second wait
    // running out, leaves the run at zero.
    if (out.size() == 2) {
        run.bytes = out[0].toLongLong();
        run.seconds = out[1].toDouble();
    }
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    httplib::Server server;
    // A 64 KiB pattern is built once and repeated across the whole body. It is static so that the
    // provider lambda, which captures nothing, can reach it.
    static const std::string block = [] {
        std::string b(64 * 1024, '\0');
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<char>((i * 131) & 0xFF);
        return b;
    }();
    server.Get("/big.mp3", [](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(kBodySize, "audio/mpeg",
                                 [](size_t offset, size_t length, httplib::DataSink &sink) {
                                     // Each write stops at the block's end. Offset 65000 with
                                     // length 8192 gives at = 65000 and n = 536, and the provider
                                     // is called again for the rest.
                                     const size_t at = offset % block.size();
                                     const size_t n = std::min(length, block.size() - at);
                                     return sink.write(block.data() + at, n);
                                 });
    });
    // The OS picks a free loopback port, and the URL is built from it.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    // Spins until the listening thread is running, so the first request does not reach a closed
    // port.
    while (!server.is_running())
        std::this_thread::yield();
    const QString url = QStringLiteral("http://127.0.0.1:%1/big.mp3").arg(port);

    std::printf("transfer of %zu MB over loopback, %lld-byte chunks\n", kBodySize >> 20,
                static_cast<long long>(kChunk));
    // Measured after the server is up, so the "above the start" figure counts only the transfers.
    const double before = currentRssMb();
    std::printf("resident memory before: %.1f MB\n", before);

    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    Run bestTransfer, bestCurl;
    // Three rounds, keeping the fastest run of each reader.
    for (int round = 1; round <= 3; ++round) {
        const Run t = readThroughTransfer(url);
        std::printf("  round %d  Transfer: %lld bytes in %.3f s = %.1f MB/s\n", round,
                    static_cast<long long>(t.bytes), t.seconds, t.mbPerSecond());
        if (t.mbPerSecond() > bestTransfer.mbPerSecond())
            bestTransfer = t;
        if (!curl.isEmpty()) {
            const Run c = readThroughCurl(curl, url);
            std::printf("  round %d  curl:     %lld bytes in %.3f s = %.1f MB/s\n", round,
                        static_cast<long long>(c.bytes), c.seconds, c.mbPerSecond());
            if (c.mbPerSecond() > bestCurl.mbPerSecond())
                bestCurl = c;
        }
    }
    // Completeness is judged on the fastest Transfer round alone.
    const bool complete = bestTransfer.bytes == static_cast<qint64>(kBodySize);
    std::printf("best Transfer: %.1f MB/s%s\n", bestTransfer.mbPerSecond(), complete ? "" : " (INCOMPLETE)");
    if (curl.isEmpty())
        std::printf("curl not found: no comparison\n");
    else
        std::printf("best curl:     %.1f MB/s  (Transfer at %.0f%% of curl)\n", bestCurl.mbPerSecond(),
                    bestCurl.mbPerSecond() > 0 ? 100.0 * bestTransfer.mbPerSecond() / bestCurl.mbPerSecond() : 0.0);
    const double peak = peakRssMb();
    std::printf("peak resident memory: %.1f MB, %.1f MB above the start (target under 64 MB: %s)\n", peak,
                peak - before, peak < 64 ? "met" : "MISSED");

    // stop() makes listen_after_bind return, so the serving thread can be joined.
    server.stop();
    serving.join();
    // Exit code 0 needs both a full body and a peak under 64 MB.
    return complete && peak < 64 ? 0 : 1;
}
