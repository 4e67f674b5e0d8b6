// Which end a download comes to, from what happened to its body and file.
#include "download/DownloadOutcome.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace md;

namespace {

// One table row: a label streamed out on failure, the facts fed in, and the outcomes expected
// while the body is still coming and once it has ended.
struct Case {
    const char *what;
    DownloadFacts facts;
    DownloadOutcome whileReceiving;
    DownloadOutcome whenEnded;
};

// Sets only the byte counts. Every other member keeps whatever DownloadFacts gives a plain
// default-constructed value.
DownloadFacts facts(qint64 written, qint64 announced)
{
    DownloadFacts f;
    f.written = written;
    f.announced = announced;
    return f;
}

// Fixes a half-written body, 2048 of 4096 bytes. The expected outcome can then come only from the
// failed write and not from the length.
DownloadFacts failedWrite(int reason, bool outOfSpace = false)
{
    DownloadFacts f = facts(2048, 4096);
    f.writeFailed = true;
    f.systemReason = reason;
    f.deviceOutOfSpace = outOfSpace;
    return f;
}

// Takes the facts by value and sets the flag named by the member pointer. Nesting two calls sets
// two flags, as the "a stall beats a cancel" row does.
DownloadFacts with(DownloadFacts f, bool DownloadFacts::*flag)
{
    f.*flag = true;
    return f;
}

} // namespace

TEST(DownloadOutcome, FollowsFromWhatHappened)
{
    using O = DownloadOutcome;
    // The rows fix precedence. A stall beats a cancel, and a failed write beats a cancel. A wrong
    // length is no verdict while receiving (Running); it becomes Discard only at the end, as with
    // 2048 of 4096 or 6144 of 4096.
    const Case cases[] = {
        {"every byte in", facts(4096, 4096), O::Running, O::Keep},
        {"an empty file announced empty", facts(0, 0), O::Running, O::Keep},
        {"body ended short", facts(2048, 4096), O::Running, O::Discard},
        {"body longer than announced", facts(6144, 4096), O::Running, O::Discard},
        {"body refused (encoded): nothing written", facts(0, 4096), O::Running, O::Discard},
        {"cancelled", with(facts(2048, 4096), &DownloadFacts::cancelled), O::Cancelled, O::Cancelled},
        {"cancelled with every byte in", with(facts(4096, 4096), &DownloadFacts::cancelled), O::Cancelled,
         O::Cancelled},
        {"stalled", with(facts(2048, 4096), &DownloadFacts::stalled), O::TimedOut, O::TimedOut},
        {"a stall beats a cancel", with(with(facts(0, 4096), &DownloadFacts::stalled), &DownloadFacts::cancelled),
         O::TimedOut, O::TimedOut},
        {"no space left", failedWrite(ENOSPC), O::DiskFull, O::DiskFull},
        {"quota used up", failedWrite(EDQUOT), O::DiskFull, O::DiskFull},
        {"file size limit", failedWrite(EFBIG), O::DiskFull, O::DiskFull},
        {"device says no room", failedWrite(0, true), O::DiskFull, O::DiskFull},
        {"other write failure", failedWrite(EIO), O::FileAccess, O::FileAccess},
        {"a failed write beats a cancel", with(failedWrite(EACCES), &DownloadFacts::cancelled), O::FileAccess,
         O::FileAccess},
    };
    // Each row is checked at both moments, so a row can pass one and fail the other. The label
    // names the row that failed.
    for (const Case &c : cases) {
        EXPECT_EQ(whileReceiving(c.facts), c.whileReceiving) << c.what;
        EXPECT_EQ(whenEnded(c.facts), c.whenEnded) << c.what;
    }
}
