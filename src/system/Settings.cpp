#include "system/Settings.h"

#include "system/Failure.h"

#include <QSettings>
#include <QtGlobal>

namespace md {

namespace {

QSettings &store()
{
    static QSettings *settings = [] {
        const QByteArray dir = qgetenv("MELODRIFT_SETTINGS_DIR");
        if (!dir.isEmpty())
            QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromLocal8Bit(dir));
        return new QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Melodrift2"));
    }();
    return *settings;
}

QString service(const char *key, const char *fallback)
{
    QString value = Settings::text(QStringLiteral("Services"), QString::fromLatin1(key), QString::fromLatin1(fallback));
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

} // namespace

QString Settings::text(const QString &section, const QString &key, const QString &fallback)
{
    return store().value(section + QLatin1Char('/') + key, fallback).toString();
}

void Settings::setText(const QString &section, const QString &key, const QString &value)
{
    // A store keeps the first error it met for good, so one moment of full
    // disk would fail every later write too: each write gets a store of its
    // own whose status is this write's alone. The stores of one file share
    // what they hold, so the long-lived one reads the new value at once.
    QSettings &kept = store();
    QSettings s(kept.format(), kept.scope(), kept.organizationName(), kept.applicationName());
    s.setValue(section + QLatin1Char('/') + key, value);
    s.sync();
    if (s.status() != QSettings::NoError)
        throw Failure::permissionDenied();
}

QString Settings::filePath()
{
    return store().fileName();
}

QString Settings::searchService()
{
    return service("SearchHost", "https://search.naver.com");
}
QString Settings::blogService()
{
    return service("BlogHost", "https://blog.naver.com");
}
QString Settings::attachmentServer()
{
    return service("AttachmentHost", "http://blogfiles.naver.net");
}
QString Settings::chartService()
{
    return service("ChartHost", "http://music.cyworld.com");
}
QString Settings::makerBlog()
{
    return service("MakerBlogHost", "https://tarnvex.tistory.com");
}

QString Settings::reportPasswordWord()
{
    return text(QStringLiteral("Services"), QStringLiteral("ReportPassword"), QStringLiteral("md2report"));
}

QString Settings::reportHomepagePrefix()
{
    return text(QStringLiteral("Services"), QStringLiteral("ReportHomepagePrefix"),
                QStringLiteral("http://www.melodrift2"));
}

QString Settings::reportHomepageSuffix()
{
    return text(QStringLiteral("Services"), QStringLiteral("ReportHomepageSuffix"), QStringLiteral(".com/"));
}

int Settings::codePage()
{
    const int cp = text(QStringLiteral("Services"), QStringLiteral("CodePage"), QStringLiteral("949")).toInt();
    return cp == 1252 ? 1252 : 949;
}

int Settings::browserTimeoutSeconds()
{
    const int s = text(QStringLiteral("Services"), QStringLiteral("BrowserTimeout"), QStringLiteral("30")).toInt();
    return s > 0 ? s : 30;
}

int Settings::browserLoadLimitSeconds()
{
    const int s = text(QStringLiteral("Services"), QStringLiteral("BrowserLoadLimit"), QStringLiteral("60")).toInt();
    return s > 0 ? s : 60;
}

} // namespace md
