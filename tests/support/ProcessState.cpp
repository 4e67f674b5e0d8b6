#include "support/ProcessState.h"

#include "common/ErrorReportContext.h"
#include "controls/Form.h"
#include "search/ResultState.h"
#include "system/Platform.h"
#include "system/Settings.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QSettings>
#include <QWidget>

#include <csignal>
#include <sys/stat.h>

namespace md::test {

namespace {

// The program's windows and whatever else stands on its own on the screen.
// The windows' instances are not touched, so that a test that never made one
// does not get one made here.
QList<QWidget *> ownWidgets()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<QWidget *> widgets;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->parentWidget())
            widgets << w;
    }
    return widgets;
}

// The windows are known by name only, so that a test binary that never
// uses them does not link them in (they bring the player and the browser).
Form *formOf(QWidget *widget)
{
    return widget->inherits("md::FormWindow") ? static_cast<FormWindow *>(widget)->form() : nullptr;
}

QString nameOf(QWidget *widget)
{
    if (Form *form = formOf(widget))
        return QString::fromLatin1(form->metaObject()->className());
    return QString::fromLatin1(widget->metaObject()->className());
}

bool contextIsEmpty()
{
    const ErrorReportContext &c = ErrorReportContext::get();
    const ResultState &r = ResultState::get();
    return c.errorLocation.isEmpty() && c.errorDescription.isEmpty() && c.lastKeyword.isEmpty() && c.pageNumber == 0
        && c.selectedIndex == 0 && r.resultUrls.isEmpty() && r.resultCount == 0;
}

QMap<QString, QVariant> settingsNow()
{
    QSettings s(Settings::filePath(), QSettings::IniFormat);
    QMap<QString, QVariant> values;
    for (const QString &key : s.allKeys())
        values.insert(key, s.value(key));
    return values;
}

void (*fileSizeSignalNow())(int)
{
    struct sigaction action {};
    sigaction(SIGXFSZ, nullptr, &action);
    return action.sa_handler;
}

void closeWidget(QWidget *w)
{
    QPointer<QWidget> left = w;
    Form *form = formOf(w);
    // A window closes as at its close box; the disclaimer's close would load
    // the main window, chart and all, so it goes without its close handling.
    if (form && form->window() == w && !form->inherits("md::frmWarning"))
        w->close();
    // Still standing: the disclaimer, a window that refused to close, or a
    // widget of the test's own.
    if (left && (!form || form->window() == w))
        delete left.data();
}

mode_t umaskNow()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

} // namespace

void unloadAllWindows(const QStringList &keep)
{
    // A window's close may open another (the update notice opens the
    // disclaimer): a few rounds.
    for (int round = 0; round < 3; ++round) {
        QList<QPointer<QWidget>> standing;
        for (QWidget *w : ownWidgets()) {
            if (!keep.contains(nameOf(w)))
                standing << w;
        }
        if (standing.isEmpty())
            break;
        for (const QPointer<QWidget> &w : standing) {
            if (w)
                closeWidget(w);
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void clearRunState()
{
    ErrorReportContext::get() = ErrorReportContext();
    ResultState::get() = ResultState();
}

ProcessState ProcessState::capture()
{
    ProcessState s;
    for (QWidget *w : ownWidgets())
        s.windows << nameOf(w);
    s.windows.sort();
    s.contextEmpty = contextIsEmpty();
    s.settings = settingsNow();
    for (int r = 0; r < RLIM_NLIMITS; ++r)
        getrlimit(static_cast<__rlimit_resource>(r), &s.limits[r]);
    s.fileSizeSignal = fileSizeSignalNow();
    s.mask = umaskNow();
    s.platform = &Platform::get();
    return s;
}

QStringList ProcessState::differencesFrom(const ProcessState &earlier) const
{
    QStringList out;
    if (windows != earlier.windows)
        out << QStringLiteral("windows: %1 (were: %2)")
                   .arg(windows.join(QLatin1Char(' ')), earlier.windows.join(QLatin1Char(' ')));
    if (contextEmpty != earlier.contextEmpty)
        out << QStringLiteral("the error report's context or the result rows were left filled in");
    if (settings != earlier.settings) {
        QStringList keys;
        for (auto it = settings.begin(); it != settings.end(); ++it) {
            if (earlier.settings.value(it.key()) != it.value())
                keys << it.key();
        }
        for (auto it = earlier.settings.begin(); it != earlier.settings.end(); ++it) {
            if (!settings.contains(it.key()))
                keys << it.key();
        }
        out << QStringLiteral("settings changed: %1").arg(keys.join(QLatin1Char(' ')));
    }
    for (int r = 0; r < RLIM_NLIMITS; ++r) {
        if (limits[r].rlim_cur != earlier.limits[r].rlim_cur || limits[r].rlim_max != earlier.limits[r].rlim_max)
            out << QStringLiteral("resource limit %1 changed").arg(r);
    }
    if (fileSizeSignal != earlier.fileSizeSignal)
        out << QStringLiteral("the file-size signal's handling changed");
    if (mask != earlier.mask)
        out << QStringLiteral("umask changed");
    if (platform != earlier.platform)
        out << QStringLiteral("a platform double is still installed");
    return out;
}

void ProcessState::restore() const
{
    // Windows first, with whatever platform is in force still answering
    // their close; the platform of the picture last.
    unloadAllWindows(windows);
    if (contextEmpty)
        clearRunState();
    if (settingsNow() != settings) {
        QSettings s(Settings::filePath(), QSettings::IniFormat);
        s.clear();
        for (auto it = settings.begin(); it != settings.end(); ++it)
            s.setValue(it.key(), it.value());
        s.sync();
    }
    for (int r = 0; r < RLIM_NLIMITS; ++r) {
        struct rlimit now {};
        getrlimit(static_cast<__rlimit_resource>(r), &now);
        if (now.rlim_cur != limits[r].rlim_cur || now.rlim_max != limits[r].rlim_max)
            setrlimit(static_cast<__rlimit_resource>(r), &limits[r]);
    }
    if (fileSizeSignalNow() != fileSizeSignal)
        std::signal(SIGXFSZ, fileSizeSignal);
    umask(mask);
    if (&Platform::get() != platform)
        Platform::install(const_cast<Platform *>(platform));
}

} // namespace md::test
