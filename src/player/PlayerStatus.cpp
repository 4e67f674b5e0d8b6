/*
 * Turns the player's state flags into one status text by a fixed order of rules, the first that
 * holds giving the result.
 */
#include "player/PlayerStatus.h"

#include "player/MediaPlayer.h"

namespace md {

QString playerStatus(const PlayerState &s)
{
    if (s.error)
        return MediaPlayer::statusError();
    if (s.finished)
        return MediaPlayer::statusEnded();
    if (!s.loaded)
        return s.opening ? MediaPlayer::statusOpening() : MediaPlayer::statusReady();
    // An open file at its end reads as ended even when paused.
    if (s.eof)
        return MediaPlayer::statusEnded();
    if (s.paused)
        return MediaPlayer::statusPaused();
    // Until playback first begins after the load, the status is buffering.
    if (s.pausedForCache || !s.restarted)
        return MediaPlayer::statusBuffering();
    if (s.backward)
        return MediaPlayer::statusReverse();
    // Backward play is tested first; a speed of 1.0 or below (0.5, say) shows playing.
    if (s.speed > 1.0)
        return MediaPlayer::statusForward();
    return MediaPlayer::statusPlaying();
}

} // namespace md
