// A post read as text is read by the same rule as the browser reads a page:
// a byte order mark decides before the HTTP charset and is not part of the
// text, and a character cut by a piece's end waits for the next piece, in
// UTF-16 too.
#include "TransferFixture.h"
#include "system/Codec.h"

using namespace md;
using namespace md::test;

namespace {

std::string utf16(const QString &text, bool bigEndian)
{
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (QChar c : text) {
        const char high = static_cast<char>(c.unicode() >> 8), low = static_cast<char>(c.unicode() & 0xFF);
        out += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return out;
}

} // namespace

TEST_F(TransferTest, TextChunksFollowTheByteOrderMarkAndLeaveItOut)
{
    // A character outside the first plane stands for a surrogate pair in UTF-16.
    const QString text = QStringLiteral("<p>사랑의 노래 🎵 ABC 똠방각하</p>");
    const struct {
        const char *path;
        std::string type; // Content-Type sent
        std::string body;
    } cases[] = {
        {"/utf8-mark", "text/html; charset=euc-kr", "\xEF\xBB\xBF" + text.toStdString()},
        {"/utf16le-mark", "text/html", utf16(text, false)},
        {"/utf16be-mark", "text/html; charset=euc-kr", utf16(text, true)},
    };
    for (const auto &c : cases)
        server.serve(c.path, c.body, c.type);
    for (const auto &c : cases) {
        for (const qint64 piece : {1, 2, 3, 5, 4096}) {
            SCOPED_TRACE(std::string(c.path) + " in pieces of " + std::to_string(piece));
            ine.Execute(server.url(QString::fromLatin1(c.path)));
            ine.waitWhileExecuting();
            QString all;
            for (QString chunk; !(chunk = ine.GetChunkText(piece)).isEmpty();)
                all += chunk;
            EXPECT_EQ(all.toStdString(), text.toStdString());
        }
    }
}
