#include "download/DownloadOutcome.h"

#include <cerrno>

namespace md {

namespace {

// A buffered write that fails while the device empties its buffer looks
// like any write error to the file device; the system's own reason tells a
// full disk apart.
DownloadOutcome writeOutcome(const DownloadFacts &f)
{
    const int r = f.systemReason;
    if (f.deviceOutOfSpace || r == ENOSPC || r == EDQUOT || r == EFBIG)
        return DownloadOutcome::DiskFull;
    return DownloadOutcome::FileAccess;
}

} // namespace

DownloadOutcome whileReceiving(const DownloadFacts &f)
{
    if (f.stalled)
        return DownloadOutcome::TimedOut;
    if (f.writeFailed)
        return writeOutcome(f);
    if (f.cancelled)
        return DownloadOutcome::Cancelled;
    return DownloadOutcome::Running;
}

DownloadOutcome whenEnded(const DownloadFacts &f)
{
    const DownloadOutcome pending = whileReceiving(f);
    if (pending != DownloadOutcome::Running)
        return pending;
    return f.written == f.announced ? DownloadOutcome::Keep : DownloadOutcome::Discard;
}

} // namespace md
