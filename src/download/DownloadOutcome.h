#pragma once
// How a download that has begun writing ends, decided from what happened to
// the body and the file alone, so every case is checked without a server, a
// window or a disk. The window gathers the facts as the chunks come and acts
// on the outcome: only Keep replaces the file of the target name; every
// other outcome leaves whatever was there untouched.
#include <QtGlobal>

namespace md {

struct DownloadFacts {
    bool stalled = false;          // the body stopped coming for the time limit
    bool writeFailed = false;      // a write, the final flush or the rename failed
    bool deviceOutOfSpace = false; // the file device itself said it had no room
    int systemReason = 0;          // errno read right after the failed call
    bool cancelled = false;        // the user pressed cancel while it ran
    qint64 written = 0;            // bytes in the temporary file
    qint64 announced = 0;          // the length the answer announced
};

enum class DownloadOutcome {
    Running,    // nothing has ended it yet (only while chunks still come)
    Keep,       // every announced byte is in: the file takes the target's name
    Discard,    // the body ended short (or long, or refused): "다운로드 실패."
    Cancelled,  // "취소되었습니다."
    TimedOut,   // a failure of the request, reported through the trap
    DiskFull,   // no room: no space, quota or file size limit
    FileAccess, // any other failure to write
};

// While chunks come: Running until the body stalls, a write fails or the
// user cancels, in that order (a stalled or failed write is reported even
// when a cancel came with it).
DownloadOutcome whileReceiving(const DownloadFacts &facts);

// Once the body has ended: the first of a stall, a failed write or a cancel,
// else Keep when the file holds exactly the announced length, else Discard.
DownloadOutcome whenEnded(const DownloadFacts &facts);

} // namespace md
