// The preview: the player spots, the seek icons and the status display.
#include "common/HandlerTrap.h"
#include "controls/Controls.h"
#include "download/PreviewText.h"
#include "download/UntrappedHandler.h"
#include "download/frmDownload.h"
#include "player/MediaPlayer.h"
#include "system/EventLog.h"

namespace md {

void frmDownload::Image3_Click()
{
    untrapped("Image3_Click", [&] {
        if (m_ui.W)
            m_ui.W->play();
    });
}

void frmDownload::Image5_Click()
{
    untrapped("Image5_Click", [&] {
        if (m_ui.W)
            m_ui.W->pause();
    });
}

void frmDownload::Image6_Click()
{
    untrapped("Image6_Click", [&] {
        if (m_ui.W)
            m_ui.W->fastReverse();
    });
}

void frmDownload::Image7_Click()
{
    untrapped("Image7_Click", [&] {
        if (m_ui.W)
            m_ui.W->fastForward();
    });
}

void frmDownload::seek(bool forward, const char *locationCode)
{
    trapped(*this, locationCode, [&] {
        if (!m_ui.W)
            return;
        // Written as computed: what the player makes of a position before
        // the start or past the end is its own (it keeps to the media).
        m_ui.W->setCurrentPosition(seekTarget(m_ui.W->currentPosition(), forward));
    });
}

// Any mouse button seeks.
void frmDownload::aicAlphaImage2_Click(Qt::MouseButton)
{
    seek(true, "2x0000002");
}

void frmDownload::aicAlphaImage3_Click(Qt::MouseButton)
{
    seek(false, "2x0000003");
}

void frmDownload::W_StatusChange()
{
    if (!isLoaded() || !m_ui.W)
        return;
    MediaPlayer &player = *m_ui.W;
    try {
        m_ui.capSt->setCaption(player.status());
    } catch (const std::exception &e) {
        // The status text stays as it was; the rest of the display still runs.
        EventLog::error(QStringLiteral("W_StatusChange: ") + describe(e));
    }

    // From here on only the display: a step that fails is left and the next runs.
    std::optional<double> duration;
    try {
        duration = player.duration();
    } catch (...) {
    }
    if (const std::optional<QString> time = playTimeText(duration))
        m_ui.cpaTime->setCaption(*time);

    std::optional<int32_t> bitRate;
    try {
        bitRate = player.bitRate();
    } catch (...) {
    }
    const QualityDisplay quality = qualityDisplay(bitRate);
    m_ui.Caption5->setCaption(quality.text);
    m_ui.Caption5->setCaptionINColor(quality.colour);
}

} // namespace md
