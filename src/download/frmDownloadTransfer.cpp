// The size probe of a new address and the download with its cancel.
#include "common/HandlerTrap.h"
#include "common/URLTools.h"
#include "controls/Controls.h"
#include "download/DownloadOutcome.h"
#include "download/DownloadText.h"
#include "download/frmDownload.h"
#include "network/Transfer.h"
#include "player/MediaPlayer.h"
#include "system/Failure.h"
#include "system/Platform.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QSaveFile>

#include <cerrno>

namespace md {

namespace {

constexpr qint64 kChunk = 2048;
const QString kLengthHeader = QStringLiteral("Content-Length");

void message(const QString &text, Platform::Icon icon, const QString &title)
{
    Platform::get().msgBox(text, icon, title);
}

void cancelledMessage()
{
    message(QStringLiteral("취소되었습니다."), Platform::Icon::Information, QStringLiteral("취소"));
}

Failure openFailure(const QSaveFile &file, const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return Failure::pathNotFound();
    if (file.error() == QFileDevice::PermissionsError)
        return Failure::permissionDenied();
    return Failure::fileAccess();
}

// Marks a failed write with the system's reason, which the caller reads
// right after the call, before anything else can change it.
void noteWrite(DownloadFacts &facts, const QSaveFile &file, bool ok, int reason)
{
    if (ok)
        return;
    facts.writeFailed = true;
    facts.deviceOutOfSpace = file.error() == QFileDevice::ResourceError;
    facts.systemReason = reason;
}

} // namespace

void frmDownload::ReadyDown(QString &address)
{
    if (address.endsWith(QLatin1Char('"')))
        address.chop(1);
    DownURL = address;
    if (!isLoaded())
        return;
    HandlerScope scope(*this);
    const quint64 gen = generation();

    // The test looks at the name as it stands in the address; the box shows
    // it decoded, made safe to use as a file name.
    const QString name = fileNameOf(address);
    m_ui.txtFN->setText(safeFileName(URLDecode(name)));
    if (!isMusicExtension(name)) {
        message(QStringLiteral("음악 파일이 아닙니다. "), Platform::Icon::Exclamation, QStringLiteral("경고"));
        if (!alive(gen))
            return;
        ++m_probeSerial;
        m_probe->Cancel();
        Unload();
        return;
    }

    // The size probe has a transfer control of its own, so that a new
    // address never disturbs a download that is running; a newer address
    // makes an older probe give way.
    const quint64 serial = ++m_probeSerial;
    auto current = [&] { return alive(gen) && serial == m_probeSerial; };
    m_probe->Cancel();
    try {
        m_probe->Execute(address, QStringLiteral("GET"));
        m_probe->waitWhileExecuting(true);
        if (!current())
            return;
        const int32_t length = contentLengthValue(m_probe->GetHeader(kLengthHeader));
        m_ui.cpaSize->setCaption(sizeLabel(length));
        m_ui.W->setUrl(address);
        // The body of the probe is never read.
        m_probe->Cancel();
    } catch (...) {
        if (!current())
            return;
        m_probe->Cancel();
        throw;
    }
}

void frmDownload::CandyButton1_Click()
{
    trapped(*this, "2x0000004", [&] { download(); });
}

// Takes the body chunk by chunk into the file, showing progress and
// noticing a cancel between chunks, until it ends or something ends it.
DownloadOutcome frmDownload::receiveBody(QSaveFile &file, DownloadFacts &facts, quint64 gen)
{
    DownBytes = 0;
    TickBytes = 0;
    qint64 counted = 0;
    int32_t shownStep = -1;
    DownloadOutcome outcome = DownloadOutcome::Running;
    while (counted < facts.announced) {
        const QByteArray chunk = m_ine->GetChunkBytes(kChunk);
        // A body that stalls is a failure of the request, not a short file.
        facts.stalled = chunk.isEmpty() && m_ine->timedOut();
        if (!chunk.isEmpty()) {
            errno = 0;
            const bool written = file.write(chunk) == chunk.size();
            noteWrite(facts, file, written, errno);
        }
        if ((outcome = whileReceiving(facts)) != DownloadOutcome::Running)
            break;
        counted += kChunk;
        const int32_t value = progressValue(counted);
        const int32_t step = progressShownStep(value, m_ui.Pro->max());
        if (step != shownStep || counted >= facts.announced) {
            m_ui.Pro->setValue(value);
            shownStep = step;
        }
        Platform::get().doEvents();
        if (!alive(gen))
            throw WindowGone{};
        facts.cancelled = CancelDown;
        if ((outcome = whileReceiving(facts)) != DownloadOutcome::Running)
            break;
        DownBytes = static_cast<double>(counted);
        // A body that ended early hands over nothing more; counting on
        // through empty chunks would change nothing but the time taken.
        if (chunk.isEmpty())
            break;
    }
    if (outcome == DownloadOutcome::Running) {
        m_ui.Pro->setMax(1);
        m_ui.Pro->setValue(1);
        // The last piece may still wait in the file's buffer. Reading the
        // size would write it out and swallow a failure there (a full disk
        // reads as an empty file), so it is written out here, as a write.
        errno = 0;
        const bool flushed = file.flush() && file.error() == QFileDevice::NoError;
        noteWrite(facts, file, flushed, errno);
        facts.written = file.size();
        outcome = whenEnded(facts);
    }
    return outcome;
}

void frmDownload::download()
{
    if (IsDown) {
        // The running download notices it after its current chunk.
        CancelDown = true;
        return;
    }
    if (m_requesting) {
        // The button already reads as cancel: a press while the answer is
        // awaited stops this start instead of sending a second request.
        CancelDown = true;
        m_ine->Cancel();
        return;
    }
    if (!isLoaded())
        return;
    const quint64 gen = generation();
    m_ui.CandyButton1->setCaption(QStringLiteral("다운로드 취소"));
    m_ui.txtPath->setEnabled(false);
    m_ui.txtFN->setEnabled(false);
    m_ui.CandyButton3->setEnabled(false);

    const QString address = DownURL;
    CancelDown = false;
    m_requesting = true;
    struct Requesting {
        bool &flag;
        ~Requesting() { flag = false; }
    } requesting{m_requesting};

    int32_t length = 0;
    try {
        m_ine->Execute(address, QStringLiteral("GET"));
        m_ine->waitWhileExecuting(true);
    } catch (...) {
        if (!alive(gen))
            throw WindowGone{};
        if (!CancelDown) {
            m_ine->Cancel();
            throw;
        }
    }
    if (!alive(gen))
        throw WindowGone{};
    if (CancelDown) {
        m_ine->Cancel();
        CancelDown = false;
        cancelledMessage();
        return;
    }
    try {
        length = contentLengthValue(m_ine->GetHeader(kLengthHeader));
    } catch (...) {
        m_ine->Cancel();
        throw;
    }
    m_requesting = false;
    m_ui.Pro->setMax(progressMax(length));
    CancelDown = false;
    IsDown = true;

    // A failure from here on must not leave the window stuck in a download:
    // the partial file goes (QSaveFile discards it when it is dropped), the
    // flags are cleared, and the trap may then close the window.
    try {
        MakeFolderPath(m_ui.txtPath->text());
        // The download keeps its own path: a folder or name changed while it
        // runs never makes it judge, move or delete another file.
        const QString folder = m_ui.txtPath->text();
        const QString target = folder + QLatin1Char('/') + m_ui.txtFN->text();
        // A file the user made read-only is refused, as writing into it would
        // be; the new file replaces it only after the length check.
        const QFileInfo existing(target);
        if (existing.exists() && existing.isFile() && !existing.isWritable())
            throw Failure::permissionDenied();
        QSaveFile file(target);
        file.setDirectWriteFallback(false);
        if (!file.open(QIODevice::WriteOnly))
            throw openFailure(file, folder);
        DownloadFacts facts;
        facts.announced = length;
        DownloadOutcome outcome = receiveBody(file, facts, gen);
        // A body longer than announced is not read further.
        m_ine->Cancel();
        if (outcome == DownloadOutcome::Keep) {
            errno = 0;
            const bool committed = file.commit();
            noteWrite(facts, file, committed, errno);
            if (facts.writeFailed)
                outcome = whenEnded(facts);
        } else {
            file.cancelWriting();
        }
        switch (outcome) {
        case DownloadOutcome::Keep:
            message(QStringLiteral("다운로드 완료\r\n파일 경로 : ") + target, Platform::Icon::Information,
                    QStringLiteral("성공"));
            break;
        case DownloadOutcome::Discard:
            message(QStringLiteral("다운로드 실패."), Platform::Icon::Exclamation, QStringLiteral("실패"));
            break;
        case DownloadOutcome::Cancelled:
            CancelDown = false;
            cancelledMessage();
            break;
        case DownloadOutcome::TimedOut:
            throw Failure::timedOut();
        case DownloadOutcome::DiskFull:
            throw Failure::diskFull();
        case DownloadOutcome::FileAccess:
        case DownloadOutcome::Running:
            throw Failure::fileAccess();
        }
        IsDown = false;
    } catch (...) {
        m_ine->Cancel();
        IsDown = false;
        CancelDown = false;
        throw;
    }
}

} // namespace md
