// 10 000 pages in a row on which the parser worker aborts (a failed check of
// gumbo's): the program's memory, threads and open files before and after,
// and an ordinary page parsed at the end.
#include "network/WebBrowser.h"
#include "pages/ParseWorker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

struct Usage {
    long rssKb = 0;
    int threads = 0;
    int files = 0;
};

Usage usage()
{
    Usage u;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                u.rssKb = line.mid(6).trimmed().split(' ').value(0).toLong();
            if (line.startsWith("Threads:"))
                u.threads = line.mid(8).trimmed().toInt();
        }
    }
    u.files = static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
    return u;
}

void print(const char *when, const Usage &u)
{
    std::printf("%-28s memory %7ld KB, threads %3d, open files %3d\n", when, u.rssKb, u.threads, u.files);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? atoi(argv[1]) : 10000;
    const QUrl url(QStringLiteral("http://127.0.0.1/"));
    const QByteArray aborting("<table><math x=1><select><mi><select><tr>");
    // Each abort ends the worker, so every page starts one, kept or not.
    {
        // A first round settles what the program allocates once.
        for (int i = 0; i < 100; ++i)
            md::DomDocument::parse(aborting, url);
        const Usage before = usage();
        print("after 100 aborts", before);
        QElapsedTimer clock;
        clock.start();
        int refused = 0;
        for (int i = 0; i < count; ++i)
            refused += md::DomDocument::parse(aborting, url)->parseError().isEmpty() ? 0 : 1;
        const double ms = static_cast<double>(clock.elapsed());
        QCoreApplication::processEvents();
        const Usage after = usage();
        std::printf("%d more pages, %d refused, %.2f ms each\n", count, refused, ms / count);
        print("after them", after);
        std::printf("growth: memory %+ld KB, threads %+d, open files %+d\n", after.rssKb - before.rssKb,
                    after.threads - before.threads, after.files - before.files);
        auto doc = md::DomDocument::parse("<p><a id=x href=/a>still reading</a></p>", url);
        std::printf("ordinary page afterwards: %s, \"%s\"\n\n",
                    doc->parseError().isEmpty() ? "loaded" : qPrintable(doc->parseError()),
                    doc->parseError().isEmpty() ? qPrintable(doc->getElementById(QStringLiteral("x")).outerText())
                                                : "");
    }
    return 0;
}
