#pragma once
// The download window's decisions on text and numbers, apart from the window
// so that they can be tried without one: the file name taken from an address,
// the music extension test, the announced length, the size and speed labels,
// the progress bar's figures and the folder text check.
#include <QString>
#include <cstdint>

namespace md {

// The text after the last "/" of the address (all of it without a "/",
// empty when it ends in "/").
QString fileNameOf(const QString &address);

// A file name that cannot leave the chosen folder and fits the file system:
// "/", "\", NUL and control characters become "_", dots and blanks at the
// start are dropped, and a name longer than maxFileNameBytes() in the file
// system's encoding is cut before its extension, never inside a character.
QString safeFileName(const QString &decodedName);
// Room is kept for the suffix of the partial file written beside the target.
constexpr int maxFileNameBytes() { return 255 - 7; }

// The last three characters of the (undecoded) name, in lower case and
// without blanks, are "mp3", "wav" or "wma".
bool isMusicExtension(const QString &fileName);

// The "Content-Length" text as a 32-bit signed number. Raises the type
// mismatch failure for an empty or non-numeric text, overflow beyond 32 bits.
int32_t contentLengthValue(const QString &text);

// A number as the program writes it for the user: at most 15 significant
// digits, the user's decimal separator, no grouping, no leading blank.
QString numberText(double value);

// Megabytes of a length, cut (not rounded) to its first six characters.
QString sizeLabel(int32_t length);

// The progress bar's maximum for an announced length: a tenth, to the
// nearest whole number, a half to the even neighbour.
int32_t progressMax(int32_t length);
// The progress bar's value for the bytes counted so far.
int32_t progressValue(int64_t counted);
// What of a value the bar can show, in thousandths of its maximum (finer than
// its fill and its percentage). Handing the bar only values that change this
// spares a repaint per chunk without changing what the user sees.
int32_t progressShownStep(int32_t value, int32_t max);

// The speed figure: kilobytes counted since the previous tick.
QString speedText(double downBytes, double tickBytes);

// The folder text check: a ":" at the third character or later, or any of
// "|", ">", "<", "?", "*" and "\" refuses the text.
bool folderTextRefused(const QString &folder);

// Creates the missing folders of the path, outermost first, splitting at
// "/". The first part (the root, or the first name of a relative path) is
// never tested or created. Ends silently on a refused text or the first
// folder that cannot be made.
void makeFolderPath(const QString &folder);

} // namespace md
