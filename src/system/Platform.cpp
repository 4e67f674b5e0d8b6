/*
 * Keeps the platform in force and implements the Qt desktop one. get() returns the installed
 * platform, else a desktop QtPlatform made on first use; install only swaps a pointer and owns
 * nothing. Each QtPlatform method maps its request to a Qt call, and the random generator keeps
 * its state here between randomize() and rnd().
 */
#include "system/Platform.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <QTime>
#include <QUrl>

#include <cstdlib>

namespace md {

namespace {
// Null means the desktop platform is in force.
Platform *g_platform = nullptr;
QtPlatform &desktop()
{
    static QtPlatform platform;
    return platform;
}
// Keeps its default seed until randomize() reseeds it with the epoch milliseconds cut to 32 bits.
QRandomGenerator g_random;
} // namespace

Platform &Platform::get()
{
    return g_platform ? *g_platform : desktop();
}

void Platform::install(Platform *platform)
{
    g_platform = platform;
}

void QtPlatform::msgBox(const QString &text, Icon icon, const QString &title)
{
    QMessageBox box(icon == Icon::Exclamation ? QMessageBox::Warning : QMessageBox::Information, title, text,
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

void QtPlatform::beep()
{
    QApplication::beep();
}

QString QtPlatform::browseForFolder(QWidget *owner, const QString &title)
{
    const QString desktopDir = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return QFileDialog::getExistingDirectory(owner, title, desktopDir, QFileDialog::ShowDirsOnly);
}

void QtPlatform::openUrl(const QString &url)
{
    QDesktopServices::openUrl(QUrl(url));
}

double QtPlatform::timer()
{
    // Wall clock time, so it falls back to zero at midnight, unlike monotonic(); 13:00:00.5 gives
    // 46800.5.
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

double QtPlatform::monotonic()
{
    // The timer starts on the first call, so that call returns about zero.
    static const QElapsedTimer start = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return start.nsecsElapsed() / 1e9;
}

void QtPlatform::randomize()
{
    g_random.seed(static_cast<quint32>(QDateTime::currentMSecsSinceEpoch()));
}

double QtPlatform::rnd()
{
    return g_random.generateDouble();
}

namespace {

// The locale's long time format (hour, minute, second, and the morning or
// afternoon word where the locale uses one) without its time zone field, as
// the local time stands alone. Quoted text in the format is kept as it is.
QString timeFormatWithoutZone(const QLocale &locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        // A quote switches quoting on or off and is itself kept.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        // Each unquoted 't', the time zone field of a Qt time format, is dropped.
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    // Brackets left empty where the zone stood, and the blanks around it.
    out.remove(QStringLiteral("()"));
    // Trace for a format "HH:mm:ss (t)": dropping 't' gives "HH:mm:ss ()", removing "()" gives
    // "HH:mm:ss ", and simplified() trims it to "HH:mm:ss".
    return out.simplified();
}

} // namespace

QString QtPlatform::nowText()
{
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(now.time(), timeFormatWithoutZone(locale));
}

void QtPlatform::doEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtPlatform::idle()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // The 500 microsecond sleep keeps a waiting loop from spinning the processor.
    QThread::usleep(500);
}

void QtPlatform::waitForEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QtPlatform::endProgram()
{
    // std::_Exit also skips static destructors and atexit handlers.
    std::_Exit(0);
}

} // namespace md
