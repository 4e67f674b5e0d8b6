// The download window's text and number decisions, without a window.
#include "download/DownloadText.h"
#include "system/Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace md;

TEST(FileName, IsTheTextAfterTheLastSlash)
{
    // fileNameOf returns everything after the last '/', or an empty string when the text ends in a
    // slash. It does no percent-decoding, so "..%2F" stays as it is and can never act as a
    // separator here.
    EXPECT_EQ(fileNameOf(QStringLiteral("http://h/a/b/song.mp3")), QStringLiteral("song.mp3"));
    EXPECT_EQ(fileNameOf(QStringLiteral("song.mp3")), QStringLiteral("song.mp3"));
    EXPECT_EQ(fileNameOf(QStringLiteral("http://h/a/")), QString());
    EXPECT_EQ(fileNameOf(QStringLiteral("http://h/a/..%2F..%2Fx.mp3")), QStringLiteral("..%2F..%2Fx.mp3"));
}

// Only the last three characters are compared, ignoring case, against mp3, wav and wma. So "mp3"
// alone passes and "p3" is too short. A trailing blank, quote or query leaves other last
// characters and fails. "a%2Emp3" passes because its tail is still "mp3".
TEST(MusicExtension, LastThreeCharactersCaseIgnoredBlanksRemoved)
{
    const struct {
        const char *name;
        bool music;
    } cases[] = {
        {"a.mp3", true},       {"a.MP3", true},       {"a.Wav", true},     {"a.wma", true},
        {"mp3", true},         {"a.mp 3", false},     {"a.ogg", false},    {"a.mp3 ", false},
        {"a.mp3\"", false},    {"a.mp3?x=1", false},  {"", false},         {"p3", false},
        {"a.mp4", false},      {"a%2Emp3", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isMusicExtension(QString::fromUtf8(c.name)), c.music) << c.name;
}

// Each '/', '\\' and control character (NUL, newline, tab, DEL) becomes '_', and leading dots and
// blanks are stripped. "../../x.mp3" loses ".." and becomes "_.._x.mp3", while ".." alone ends
// empty. Hangul and inner spaces are kept.
TEST(SafeFileName, NeverCarriesAPathAndAlwaysFits)
{
    const struct {
        QString decoded;
        QString safe;
    } cases[] = {
        {QStringLiteral("song.mp3"), QStringLiteral("song.mp3")},
        {QStringLiteral("../../x.mp3"), QStringLiteral("_.._x.mp3")},
        {QStringLiteral(".."), QString()},
        {QStringLiteral(" . .mp3"), QStringLiteral("mp3")},
        {QStringLiteral("a\\b.mp3"), QStringLiteral("a_b.mp3")},
        {QString::fromUtf8("a\0.mp3", 6), QStringLiteral("a_.mp3")},
        {QStringLiteral("a\nb.mp3"), QStringLiteral("a_b.mp3")},
        {QStringLiteral("a\x7f\tb.mp3"), QStringLiteral("a__b.mp3")},
        {QStringLiteral("음악.mp3"), QStringLiteral("음악.mp3")},
        {QStringLiteral("a b.mp3"), QStringLiteral("a b.mp3")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(safeFileName(c.decoded), c.safe) << c.decoded.toStdString();
}

TEST(SafeFileName, LongNamesAreCutBeforeTheExtensionOnWholeCharacters)
{
    // Each syllable takes three bytes in the local encoding. The stem is cut to
    // (maxFileNameBytes() - 4) / 3 whole syllables, so ".mp3" survives and the total stays within
    // the limit.
    const QString hangul(90, QChar(0xC74C)); // 90 syllables, 3 bytes each
    const QString safe = safeFileName(hangul + QStringLiteral(".mp3"));
    EXPECT_TRUE(safe.endsWith(QStringLiteral(".mp3")));
    EXPECT_LE(QFile::encodeName(safe).size(), maxFileNameBytes());
    EXPECT_EQ(safe.size(), (maxFileNameBytes() - 4) / 3 + 4);
    EXPECT_TRUE(safe.startsWith(QString((maxFileNameBytes() - 4) / 3, QChar(0xC74C))));

    // A character beyond the basic plane is never split.
    QString emoji;
    // U+1F3B5 is a surrogate pair in QString, two units. A cut between the halves would encode as
    // U+FFFD, so an even stem length shows only whole pairs were dropped.
    for (int i = 0; i < 100; ++i)
        emoji += QString::fromUcs4(U"\U0001F3B5");
    const QString cut = safeFileName(emoji + QStringLiteral(".mp3"));
    EXPECT_LE(QFile::encodeName(cut).size(), maxFileNameBytes());
    EXPECT_FALSE(cut.contains(QChar(0xFFFD)));
    EXPECT_EQ((cut.size() - 4) % 2, 0);

    // Without an extension the name is cut at its end.
    EXPECT_EQ(safeFileName(QString(300, QLatin1Char('a'))).size(), maxFileNameBytes());

    // A real file of that name can be made, with room for a partial suffix.
    QTemporaryDir dir;
    // Opening this file on a real file system shows the limit leaves at least seven bytes spare
    // after the cut name.
    QFile f(dir.filePath(safe + QStringLiteral(".abcdef")));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
}

// contentLengthValue trims blanks, accepts a sign and takes the whole signed 32-bit range. Bad
// text throws a Failure numbered 13. A value outside the int range throws one numbered 6.
TEST(ContentLength, ReadsA32BitNumberAndRefusesTheRest)
{
    EXPECT_EQ(contentLengthValue(QStringLiteral("0")), 0);
    EXPECT_EQ(contentLengthValue(QStringLiteral("12345")), 12345);
    EXPECT_EQ(contentLengthValue(QStringLiteral(" 25 ")), 25);
    EXPECT_EQ(contentLengthValue(QStringLiteral("-5")), -5);
    EXPECT_EQ(contentLengthValue(QStringLiteral("2147483647")), 2147483647);
    const struct {
        const char *text;
        int number;
    } failures[] = {
        {"", 13}, {"abc", 13}, {"12a", 13}, {"-", 13}, {"1 2", 13},
        {"2147483648", 6}, {"-2147483649", 6}, {"99999999999999999999999", 6},
    };
    for (const auto &c : failures) {
        try {
            contentLengthValue(QString::fromLatin1(c.text));
            // Reached only when nothing was thrown, which fails that row.
            ADD_FAILURE() << c.text;
        } catch (const Failure &f) {
            EXPECT_EQ(f.number(), c.number) << c.text;
        }
    }
}

// Bytes are divided by 1048576 and the text is cut, not rounded, to six characters. 2147483647
// gives 2047.999..., shown as "2047.9". 1024 gives 0.0009765625, shown as "0.0009". Whole values
// carry no decimal point.
TEST(SizeLabel, MegabytesCutToSixCharacters)
{
    EXPECT_EQ(sizeLabel(1024 * 1024), QStringLiteral("1"));
    EXPECT_EQ(sizeLabel(1024 * 1024 * 9 / 2), QStringLiteral("4.5"));
    EXPECT_EQ(sizeLabel(4000000), QStringLiteral("3.8146")); // 3.814697265625, cut not rounded
    EXPECT_EQ(sizeLabel(0), QStringLiteral("0"));
    EXPECT_EQ(sizeLabel(1024), QStringLiteral("0.0009"));
    EXPECT_EQ(sizeLabel(2147483647), QStringLiteral("2047.9"));
}

// progressMax is length / 10 rounded half to even: 25→2, 35→4, 5→0, 15→2. A plain fraction rounds
// normally, so 6→1.
TEST(Progress, MaximumIsATenthHalfToEven)
{
    const struct {
        int length, max;
    } cases[] = {{25, 2}, {35, 4}, {5, 0}, {15, 2}, {0, 0}, {4, 0}, {6, 1}, {100000000, 10000000}};
    for (const auto &c : cases)
        EXPECT_EQ(progressMax(c.length), c.max) << c.length;
    // progressValue is bytes / 10 rounded half to even, capped at the int maximum. 2048 gives
    // 204.8, so 205. 2147485695 gives 214748569.5, so the even 214748570. 2^40 / 10 is past the
    // cap.
    EXPECT_EQ(progressValue(2048), 205);
    EXPECT_EQ(progressValue(4096), 410);
    EXPECT_EQ(progressValue(int64_t(2147483647) + 2048), 214748570);
    EXPECT_EQ(progressValue(int64_t(1) << 40), 2147483647);

    // Thousandths of the maximum: finer than any bar this window draws.
    EXPECT_EQ(progressShownStep(0, 10485760), 0);
    // progressShownStep(value, max) gives thousandths of max, cut down and capped at 1000. 10485 /
    // 10485760 is just under one thousandth, so 0; 10486 is just over, so 1. A zero max counts as
    // full.
    EXPECT_EQ(progressShownStep(10485, 10485760), 0);
    EXPECT_EQ(progressShownStep(10486, 10485760), 1);
    EXPECT_EQ(progressShownStep(10485760, 10485760), 1000);
    EXPECT_EQ(progressShownStep(99999999, 10485760), 1000);
    EXPECT_EQ(progressShownStep(1, 2), 500);
    EXPECT_EQ(progressShownStep(3, 0), 1000);
}

TEST(SpeedFigure, KilobytesSinceThePreviousTick)
{
    // speedText(now, previous) is (now - previous) / 1024. For example 6144 - 2048 = 4096 gives
    // "4".
    EXPECT_EQ(speedText(0, 0), QStringLiteral("0"));
    EXPECT_EQ(speedText(6144, 2048), QStringLiteral("4"));
    EXPECT_EQ(speedText(2048000, 0), QStringLiteral("2000"));
}

// '|', '>', '<', '?', '*' and '\\' are refused anywhere. A ':' passes only as the drive mark in
// "C:/music", so "/a:b" and "ab:" are refused. An empty text is not refused.
TEST(FolderText, RefusedMarks)
{
    const struct {
        const char *text;
        bool refused;
    } cases[] = {
        {"/home/u/music", false}, {"C:/music", false}, {"music", false}, {"", false},
        {"/a:b", true},           {"/a|b", true},      {"/a>b", true},   {"/a<b", true},
        {"/a?b", true},           {"/a*b", true},      {"C:\\music", true}, {"ab:", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(folderTextRefused(QString::fromLatin1(c.text)), c.refused) << c.text;
}

TEST(MakeFolderPath, CreatesEveryMissingLevelOutermostFirst)
{
    QTemporaryDir dir;
    const QString deep = dir.path() + QStringLiteral("/one/two/three");
    // Makes each missing level from the outermost in.
    makeFolderPath(deep);
    EXPECT_TRUE(QFileInfo(deep).isDir());

    // Already there, and with a trailing "/": nothing changes, nothing fails.
    makeFolderPath(deep + QLatin1Char('/'));
    EXPECT_TRUE(QFileInfo(deep).isDir());
}

TEST(MakeFolderPath, RefusedTextsAndBlockedLevelsMakeNothingFurther)
{
    QTemporaryDir dir;
    // A refused text creates no level at all, not even the allowed levels before the bad one.
    makeFolderPath(dir.path() + QStringLiteral("/a*b/c"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/a*b")));
    // The backslash refuses this whole text, so the temporary folder stays empty.
    makeFolderPath(dir.path() + QStringLiteral("\\x/y"));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    // A file standing where a level should be: the later levels are not made.
    QFile block(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(block.open(QIODevice::WriteOnly));
    block.close();
    // "file" is a file, so creating "x" under it cannot succeed and nothing deeper is attempted.
    makeFolderPath(dir.path() + QStringLiteral("/file/x/y"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/file/x")));

    // Returns without throwing on an empty text.
    makeFolderPath(QString()); // an empty text makes nothing and does not fail
}
