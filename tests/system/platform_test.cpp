// The desktop platform's own answers that a test can read without a user:
// the date and time text of an error report's first line; and the settings
// store after a write that failed.
#include "support/FileSizeLimit.h"
#include "system/Failure.h"
#include "system/Platform.h"
#include "system/Settings.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <gtest/gtest.h>

using namespace md;
using md::test::FileSizeLimit;

namespace {

// The process's default locale, given back at the end of a test.
class DefaultLocale {
public:
    ~DefaultLocale() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

} // namespace

TEST(QtPlatformTest, NowTextIsTheShortDateABlankAndTheTimeWithItsSeconds)
{
    const DefaultLocale restore;
    for (const char *name : {"ko_KR", "en_US", "de_DE", "ja_JP"}) {
        SCOPED_TRACE(name);
        const QLocale locale(QString::fromLatin1(name));
        QLocale::setDefault(locale);
        QtPlatform platform;
        // Read again when the second turned while the text was made.
        QString text;
        QDateTime before;
        do {
            before = QDateTime::currentDateTime();
            text = platform.nowText();
        } while (QDateTime::currentDateTime().time().second() != before.time().second());

        const QString date = locale.toString(before.date(), QLocale::ShortFormat) + QLatin1Char(' ');
        ASSERT_TRUE(text.startsWith(date)) << text.toStdString();
        const QString time = text.mid(date.size());
        // Hour, minute and second as the locale writes them, in that order.
        QStringList numbers;
        static const QRegularExpression digits(QStringLiteral("\\d+"));
        for (auto it = digits.globalMatch(time); it.hasNext();)
            numbers << it.next().captured();
        const QTime t = before.time();
        ASSERT_EQ(numbers.size(), 3) << time.toStdString();
        const int hour = numbers[0].toInt();
        EXPECT_TRUE(hour == t.hour() || hour == (t.hour() + 11) % 12 + 1) << time.toStdString();
        EXPECT_EQ(numbers[1].toInt(), t.minute());
        EXPECT_EQ(numbers[2].toInt(), t.second());
        // A twelve-hour clock keeps its morning or afternoon word.
        if (locale.timeFormat(QLocale::LongFormat).contains(QLatin1Char('h')))
            EXPECT_TRUE(time.contains(t.hour() < 12 ? locale.amText() : locale.pmText())) << time.toStdString();
        // No time zone: the text is the local time alone.
        EXPECT_FALSE(time.contains(QLatin1String("UTC"))) << time.toStdString();
    }
}

TEST(SettingsTest, AWriteAfterAFailedOneSucceeds)
{
    const QString section = QStringLiteral("Setting");
    const QString key = QStringLiteral("DownloadPath");
    const bool had = QSettings(Settings::filePath(), QSettings::IniFormat).contains(section + QLatin1Char('/') + key);
    const QString saved = Settings::text(section, key, QString());
    {
        // Files cannot grow for a moment, as on a full disk.
        FileSizeLimit none(0);
        ASSERT_TRUE(none.set());
        EXPECT_THROW(Settings::setText(section, key, QStringLiteral("/music/while-full")), Failure);
    }
    for (const QString &folder : {QStringLiteral("/music/after"), QStringLiteral("/music/again")}) {
        EXPECT_NO_THROW(Settings::setText(section, key, folder));
        EXPECT_EQ(Settings::text(section, key, QString()), folder);
    }
    if (had) {
        Settings::setText(section, key, saved);
    } else {
        QSettings store(Settings::filePath(), QSettings::IniFormat);
        store.remove(section + QLatin1Char('/') + key);
    }
}
