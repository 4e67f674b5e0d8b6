#pragma once
// Finding the music file's address in the first bytes of a blog post page,
// and the short texts the advanced search writes for a post.
#include <QString>

namespace md {

struct MusicAddress {
    enum Kind { Attachment, Embedded, NoEmbeddedObject };
    Kind kind = NoEmbeddedObject;
    QString address;
};

// Looks for the attachment file server's address first (case kept, up to the
// next blank, cut at the file-name separator), else for the source of the
// first embedded object after the post's title marker (lower-cased and
// cleaned). Raises Failure::invalidArgument() where the address cannot be
// taken: an attachment address with no blank after it, no title marker, an
// embed tag without "src=".
MusicAddress findMusicAddress(const QString &text, const QString &attachmentPrefix);

// ", " + the last three characters + "] " for an address GetFile accepts,
// "[파일없음]" otherwise.
QString musicTypeTag(const MusicAddress &found);
QString noMusicTag();

// The advanced search's row for a probed post.
QString probeBitRateRow(int bitsPerSecond, const QString &typeTag, const QString &title);
QString probeTimeOutRow(const QString &title);
QString probeNoMusicRow(const QString &title);

// Whether a probe started at `startSecond` (already rounded) has run out of
// its five seconds at clock reading `now`; a probe that crosses midnight,
// where the clock starts again at 0, still ends after about five seconds.
bool probeTimedOut(double startSecond, double now);

} // namespace md
