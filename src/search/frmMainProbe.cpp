// The advanced-search probe of one result row: the post's music file is
// played silently until the player tells its bit rate.
#include "search/frmMain.h"

#include "common/HandlerTrap.h"
#include "network/WebBrowser.h"
#include "player/MediaPlayer.h"
#include "search/MusicAddress.h"
#include "system/Platform.h"
#include "system/Rounding.h"

namespace md {

namespace {
// Text colours of the probe's rows, 0x00BBGGRR.
constexpr int kRed = 255;
constexpr int kProbed = 100 | (230 << 8) | (230 << 16);
} // namespace

void frmMain::probeRow(const QString &postAddress, const DomElement &anchor, QString &musicAddress)
{
    const quint64 gen = generation();
    const QString tag = GetFile(postAddress, musicAddress);
    // GetFile's own trap closed the window: the page walk ends here.
    checkAlive(gen, true);
    if (tag == noMusicTag()) {
        addResultRow(probeNoMusicRow(anchor.outerText()), kRed);
        return;
    }

    Wp()->setUrl(musicAddress);
    Wp()->play();
    Platform &platform = Platform::get();
    const double startSecond = roundHalfEven(platform.timer());
    while (Wp()->bitRate() < 1) {
        platform.idle();
        checkAlive(gen, true);
        if (probeTimedOut(startSecond, platform.timer())) {
            addResultRow(probeTimeOutRow(anchor.outerText()), kRed);
            return;
        }
    }
    addResultRow(probeBitRateRow(Wp()->bitRate(), tag, anchor.outerText()), kProbed);
}

} // namespace md
