/*
 * Checks findMusicAddress, which reads a post's fetched text with the attachment host prefix. It
 * returns the kind of address found and the address, and musicTypeTag turns the result into the
 * bracket tag of a result row. An address starting with the prefix is taken before any embed tag.
 * Embed tags are looked for only after the title marker, and text where an address cannot be cut
 * out raises Failure. The probe helpers format the advanced search's rows and decide when the
 * roughly five-second probe has run out, including across midnight.
 */
#include "search/MusicAddress.h"
#include "system/Failure.h"

#include <gtest/gtest.h>

using namespace md;

namespace {
// An address beginning with this prefix is an attachment. It ends at the next blank or at the
// quoted encodedAttachFileName separator, and a line break does not end it.
const QString kPrefix = QStringLiteral("http://files.example");
// Embed tags are searched only in the text after this marker.
const QString kMarker = QStringLiteral("<!-- 제목 -->");

// tag is the expected musicTypeTag result. For an attachment it is the address's last three
// characters, whatever they are ("e=1" below). An embedded source without a music extension gets
// "[파일없음]".
struct Case {
    const char *name;
    QString text;
    MusicAddress::Kind kind;
    QString address;
    QString tag;
};
} // namespace

TEST(MusicAddress, FindsTheAddressTheWayThePostCarriesIt)
{
    const Case cases[] = {
        {"attachment up to the blank", "x http://files.example/a/song.mp3 y", MusicAddress::Attachment,
         "http://files.example/a/song.mp3", ", mp3] "},
        {"attachment cut at the file-name separator",
         R"(u:'http://files.example/a/b.MP3\',\'encodedAttachFileName\':\'b.mp3' z)", MusicAddress::Attachment,
         "http://files.example/a/b.MP3", ", MP3] "},
        {"attachment naming the key without the whole separator stays whole",
         "http://files.example/a?encodedAttachFileName=1 ", MusicAddress::Attachment,
         "http://files.example/a?encodedAttachFileName=1", ", e=1] "},
        {"a line break does not end an attachment address", "http://files.example/a\nb.wma c",
         MusicAddress::Attachment, "http://files.example/a\nb.wma", ", wma] "},
        {"attachment wins over an embedded object",
         kMarker + "<embed src=\"http://x/e.mp3\" > http://files.example/f.wav ", MusicAddress::Attachment,
         "http://files.example/f.wav", ", wav] "},
        {"embedded source, written in capitals", "<!-- 제목 --><EMBED SRC=\"http://X/Song.MP3\" autostart=1>",
         MusicAddress::Embedded, "http://x/song.mp3", ", mp3] "},
        {"embedded source loses every src and =", kMarker + "<embed src='http://x/play?id=3&src=a.wma' >",
         MusicAddress::Embedded, "http://x/play?id3&a.wma", ", wma] "},
        {"src as the last attribute gives an empty address", kMarker + "<embed width=1 src=\"http://x/a.mp3\">",
         MusicAddress::Embedded, "", "[파일없음]"},
        {"embedded source without a music extension", kMarker + "<embed src=http://x/movie.swf >",
         MusicAddress::Embedded, "http://x/movie.swf", "[파일없음]"},
        {"an embed before the title marker is not looked at", "<embed src=a.mp3 >" + kMarker + "text",
         MusicAddress::NoEmbeddedObject, "", "[파일없음]"},
    };
    for (const Case &c : cases) {
        const MusicAddress found = findMusicAddress(c.text, kPrefix);
        EXPECT_EQ(found.kind, c.kind) << c.name;
        EXPECT_EQ(found.address, c.address) << c.name;
        EXPECT_EQ(musicTypeTag(found), c.tag) << c.name;
    }
}

TEST(MusicAddress, RaisesWhereTheAddressCannotBeTaken)
{
    // Each text fails a different way: an attachment not followed by a blank, an embed without the
    // marker, empty text, blanks around "=", and an embed tag never closed by ">".
    const QString texts[] = {
        "see http://files.example/a.mp3",                 // no blank after the attachment address
        "<embed src=a.mp3 >",                              // no title marker
        "",                                                // empty fetched text
        kMarker + "<embed src = \"http://x/a.mp3\" >",     // blanks around "="
        kMarker + "<embed src=\"http://x/a.mp3\" ",        // tag cut off: no ">"
    };
    for (const QString &t : texts)
        EXPECT_THROW(findMusicAddress(t, kPrefix), Failure) << t.toStdString();
}

TEST(MusicAddress, ProbeRowsAndTimeLimit)
{
    // The figures match dividing by 1024 and rounding halves to even. 128000 gives 125. 1536 gives
    // 1.5, shown as 2. 2560 gives 2.5, also shown as 2. 512 gives 0.5, shown as 0.
    EXPECT_EQ(probeBitRateRow(128000, ", mp3] ", "T"), "[125kb/s, mp3] T");
    EXPECT_EQ(probeBitRateRow(1536, ", wma] ", "T"), "[2kb/s, wma] T");
    EXPECT_EQ(probeBitRateRow(2560, ", wma] ", "T"), "[2kb/s, wma] T");
    EXPECT_EQ(probeBitRateRow(512, ", wav] ", "T"), "[0kb/s, wav] T");
    EXPECT_EQ(probeTimeOutRow("T"), "[TimeOut] T");
    // Unlike the other rows, the no-music row puts no blank between its tag and the title.
    EXPECT_EQ(probeNoMusicRow("T"), "[파일없음]T");

    // Started at 100.4 (start second 100): ends at the first poll after 105.0.
    EXPECT_FALSE(probeTimedOut(100, 105.0));
    // The first argument is the whole start second. The probe is over once the reading passes it
    // by more than five seconds: 105.0 is not over, 105.01 is.
    EXPECT_TRUE(probeTimedOut(100, 105.01));
    // Across midnight it still ends after about five seconds.
    EXPECT_FALSE(probeTimedOut(86398, 2.0));
    // A reading below the start counts as past midnight. From 86398, a reading of 2.0 is 4 s in
    // and not over; 3.5 is 5.5 s in and over.
    EXPECT_TRUE(probeTimedOut(86398, 3.5));
    EXPECT_FALSE(probeTimedOut(86400, 0.3));
}
