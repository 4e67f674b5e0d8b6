/*
 * Checks URLEncode and URLDecode against the code page in the settings store: the tests that set
 * none expect Korean results, and UsingCodePage switches to 1252 for one test and restores the
 * store afterwards. LogCapture collects every event-log entry into a list, so each test can check
 * that success logs nothing and each failure logs exactly one entry in the layout entryText
 * rebuilds. A failed encode raises a Failure as well as logging it. A failed decode logs and
 * returns empty text instead.
 */
#include "common/URLTools.h"
#include "support/ProcessState.h"
#include "system/EventLog.h"
#include "system/Failure.h"
#include "system/Settings.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace md;

namespace {

// One table row: the input and the exact text the function must return for it.
struct Case {
    QString in;
    QString out;
};

// Captures the event log for the life of a test.
class LogCapture {
public:
    LogCapture()
    {
        // The sink's lambda holds this, so the sink must be removed before the object goes; the
        // destructor does that by installing an empty sink.
        EventLog::setSink([this](const QString &text) { entries << text; });
    }
    ~LogCapture() { EventLog::setSink({}); }
    QStringList entries;
};

// The code page setting for the life of a test; the store is put back after.
class UsingCodePage {
public:
    // m_leave is a member, so it is constructed before this body runs; the store is therefore
    // recorded before the code page is overwritten and put back after the test. Settings::setText
    // raises Failure if the write fails.
    explicit UsingCodePage(int codePage)
    {
        Settings::setText(QStringLiteral("Services"), QStringLiteral("CodePage"), QString::number(codePage));
    }

private:
    test::LeaveAsFound m_leave;
};

// Rebuilds the whole log entry byte for byte, including the two leading CRLF pairs; for example
// entryText("URLEncode", 6, "Overflow") ends in "Error Number : 6,\r\nError Source :
// Melodrift2,\r\nError Description : Overflow".
QString entryText(const QString &function, int number, const QString &description)
{
    return QStringLiteral("\r\n\r\nError Object : Quarnix.URLTools,\r\n"
                          "Error Method : Public Function %1(URLStr As String) As String,\r\n"
                          "Error Number : %2,\r\n"
                          "Error Source : Melodrift2,\r\n"
                          "Error Description : %3")
        .arg(function)
        .arg(number)
        .arg(description);
}

} // namespace

// The rules the table pins down: spaces are trimmed at both ends and turned into "+" inside; tabs
// and CR/LF are dropped rather than trimmed; "-_.*", digits and letters pass through; every other
// byte becomes an upper-case %XX. A Korean syllable yields two bytes and so two escapes.
TEST(URLEncode, KoreanCodePage)
{
    LogCapture log;
    const Case cases[] = {
        {QStringLiteral("  Love song  "), QStringLiteral("Love+song")},
        {QString(), QString()},
        {QStringLiteral("    "), QString()},
        {QStringLiteral("a&b"), QStringLiteral("a%26b")},
        {QStringLiteral("100%"), QStringLiteral("100%25")},
        {QStringLiteral("+"), QStringLiteral("%2B")},
        {QStringLiteral("-_.*09azAZ"), QStringLiteral("-_.*09azAZ")},
        {QStringLiteral("가"), QStringLiteral("%B0%A1")},
        {QStringLiteral("노래"), QStringLiteral("%B3%EB%B7%A1")},
        {QStringLiteral("x\ty"), QStringLiteral("xy")},          // codes 0 to 15 are dropped
        {QStringLiteral("\tx\r\n"), QStringLiteral("x")},        // tabs at the ends are not blanks
        {QStringLiteral("\x10~\x7f"), QStringLiteral("%10%7E%7F")},
        {QStringLiteral("ÉÀ"), QStringLiteral("%3F%3F")},        // not in the code page: "?"
        {QStringLiteral("漢"), QStringLiteral("%F9%D3")},        // Hanja are two-byte characters too
        {QString::fromUtf8("\xF0\x9F\x8E\xB5"), QStringLiteral("%3F%3F")}, // each surrogate half is "?"
    };
    for (const auto &c : cases)
        EXPECT_EQ(URLEncode(c.in), c.out) << c.in.toStdString();
    // None of these inputs is a failure, so the log must stay empty.
    EXPECT_TRUE(log.entries.isEmpty());
}

// On the single-byte code page, é becomes the one byte E9, and a character missing from it becomes
// a single "?" (%3F), where the Korean page gave two.
TEST(URLEncode, WesternCodePage)
{
    UsingCodePage westernCodePage(1252);
    const Case cases[] = {
        {QStringLiteral("é"), QStringLiteral("%E9")},
        {QStringLiteral("café au lait"), QStringLiteral("caf%E9+au+lait")},
        {QStringLiteral("€"), QStringLiteral("%80")},
        {QStringLiteral("가"), QStringLiteral("%3F")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(URLEncode(c.in), c.out) << c.in.toStdString();
}

TEST(URLEncode, LengthLimitLogsAndRaisesOverflow)
{
    LogCapture log;
    // 32766 characters is the largest accepted length, and each Korean syllable becomes two %XX
    // escapes, so the output is 32766 × 6 = 196596 characters.
    EXPECT_EQ(URLEncode(QString(32766, QChar(0xAC00))).size(), 32766 * 6);
    // Blanks at the ends do not count.
    EXPECT_EQ(URLEncode(QStringLiteral("  ") + QString(32766, QLatin1Char('a')) + QStringLiteral("  ")).size(), 32766);
    EXPECT_TRUE(log.entries.isEmpty());

    // Every length from 32767 up must both raise the Failure and write exactly one log entry; the
    // entries are cleared first so each length is counted on its own.
    for (const int length : {32767, 32768, 100000}) {
        log.entries.clear();
        try {
            URLEncode(QString(length, QLatin1Char('a')));
            // Reached only if URLEncode returned normally instead of raising.
            ADD_FAILURE() << "no failure at " << length;
        } catch (const Failure &failure) {
            EXPECT_EQ(failure.number(), 6);
            EXPECT_EQ(failure.description(), QStringLiteral("Overflow"));
            EXPECT_EQ(failure.source(), QStringLiteral("Melodrift2"));
        }
        ASSERT_EQ(log.entries.size(), 1) << length;
        EXPECT_EQ(log.entries.at(0), entryText(QStringLiteral("URLEncode"), 6, QStringLiteral("Overflow")));
    }
}

// Hex digits are read in either case, "+" becomes a space, blanks at the ends are trimmed, and
// byte pairs the code page cannot map come back as a single "?".
TEST(URLDecode, KoreanCodePage)
{
    LogCapture log;
    const Case cases[] = {
        {QStringLiteral("%B3%EB%B7%A1.mp3"), QStringLiteral("노래.mp3")},
        {QStringLiteral("%b0%a1"), QStringLiteral("가")},
        {QStringLiteral("%41%42"), QStringLiteral("AB")},
        {QStringLiteral("a+b%21"), QStringLiteral("a b!")},
        {QStringLiteral("%2B"), QStringLiteral("+")},
        {QStringLiteral("  %41  "), QStringLiteral("A")},
        {QStringLiteral("%4"), QStringLiteral("\x04")},         // one digit at the end still reads
        {QStringLiteral("100%25"), QStringLiteral("100%")},
        {QStringLiteral("%f9%D3"), QStringLiteral("漢")},
        {QStringLiteral("%B0"), QStringLiteral("?")},           // a lone lead byte is no character
        {QStringLiteral("%FF%FF"), QStringLiteral("?")},        // a pair the code page does not define
    };
    for (const auto &c : cases)
        EXPECT_EQ(URLDecode(c.in), c.out) << c.in.toStdString();
    EXPECT_TRUE(log.entries.isEmpty());
}

TEST(URLDecode, WesternCodePage)
{
    UsingCodePage westernCodePage(1252);
    LogCapture log;
    EXPECT_EQ(URLDecode(QStringLiteral("caf%E9")), QStringLiteral("café"));
    EXPECT_EQ(URLDecode(QStringLiteral("%41%42")), QStringLiteral("AB"));
    EXPECT_TRUE(log.entries.isEmpty());

    // The five characters after the first "%" are "E9t%E": no hexadecimal number.
    EXPECT_EQ(URLDecode(QStringLiteral("%E9t%E9")), QString());
    // A two-byte code has no character on a single-byte code page.
    EXPECT_EQ(URLDecode(QStringLiteral("%B0%A1")), QString());
    // The two failures above each log once, in order: the bad hex digits first, then the unmapped
    // two-byte code.
    ASSERT_EQ(log.entries.size(), 2);
    EXPECT_EQ(log.entries.at(0), entryText(QStringLiteral("URLDecode"), 13, QStringLiteral("Type mismatch")));
    EXPECT_EQ(log.entries.at(1),
              entryText(QStringLiteral("URLDecode"), 5, QStringLiteral("Invalid procedure call or argument")));
}

TEST(URLDecode, FailuresLogAndGiveEmptyText)
{
    LogCapture log;
    const struct {
        QString in;
        int number;
    } cases[] = {
        {QStringLiteral("100%"), 13},       // a "%" at the end is no literal percent sign
        {QStringLiteral("%zz"), 13},
        {QStringLiteral("%4g"), 13},
        {QStringLiteral("%E9abc"), 6},      // five hexadecimal digits do not fit 16 bits
        {QString(32767, QLatin1Char('a')), 6},
        {QString(32763, QLatin1Char('a')) + QStringLiteral("%B0"), 6}, // the last escape steps past 32767
    };
    // Each failing input must give empty text and exactly one log entry carrying its error number;
    // only the first 20 characters are printed, so the 32767-character inputs stay readable.
    for (const auto &c : cases) {
        log.entries.clear();
        EXPECT_EQ(URLDecode(c.in), QString()) << c.in.left(20).toStdString();
        ASSERT_EQ(log.entries.size(), 1);
        EXPECT_TRUE(log.entries.at(0).contains(QStringLiteral("Error Number : %1,").arg(c.number)))
            << log.entries.at(0).toStdString();
    }
    // Beyond the number, the full entry for a trailing "%" is compared with the expected layout.
    log.entries.clear();
    URLDecode(QStringLiteral("100%"));
    EXPECT_EQ(log.entries.value(0), entryText(QStringLiteral("URLDecode"), 13, QStringLiteral("Type mismatch")));
    // Just inside the counter's range.
    EXPECT_EQ(URLDecode(QString(32766, QLatin1Char('a'))).size(), 32766);
}

// Encoding then decoding must restore each text exactly. None of these texts starts or ends with a
// blank, because the encoder trims them; inner runs of spaces do survive, as "+" signs.
TEST(URLTools, RoundTripOnKoreanCodePage)
{
    const QString texts[] = {
        QStringLiteral("노래 가사-abc_1.mp3"),
        QStringLiteral("!\"#$%&'()+,/:;<=>?@[\\]^`{|}~"),
        QStringLiteral("漢字 と 한글   섞임"),
        QStringLiteral("a  b\x7f"),
    };
    for (const auto &text : texts)
        EXPECT_EQ(URLDecode(URLEncode(text)), text) << text.toStdString();
}
