// The order of the player's status rules, without a player.
#include "player/MediaPlayer.h"
#include "player/PlayerStatus.h"

#include <gtest/gtest.h>

using namespace md;

namespace {

// Loaded and restarted with nothing else set, the baseline that the table maps to Playing; other
// flags are layered on top with with() and faster().
PlayerState playing()
{
    PlayerState s;
    s.loaded = true;
    s.restarted = true;
    return s;
}

struct Case {
    const char *what;
    PlayerState state;
    QString expected;
};

// Takes the state by value, so each call returns a changed copy and leaves its source, such as
// idle, untouched; the member pointer picks which flag is set.
PlayerState with(PlayerState s, bool PlayerState::*flag)
{
    s.*flag = true;
    return s;
}

// Speed 2.0 alone turns Playing into Forward; with backward also set, Reverse wins instead.
PlayerState faster(PlayerState s)
{
    s.speed = 2.0;
    return s;
}

} // namespace

// Rows pair states where two rules could apply, so each expected text shows which rule
// playerStatus checks first, e.g. error together with finished gives Error and not Ended.
TEST(PlayerStatus, FirstRuleThatHoldsWins)
{
    const PlayerState idle;
    const Case cases[] = {
        {"nothing loaded", idle, MediaPlayer::statusReady()},
        {"asked to load", with(idle, &PlayerState::opening), MediaPlayer::statusOpening()},
        {"failure while opening", with(with(idle, &PlayerState::opening), &PlayerState::error),
         MediaPlayer::statusError()},
        {"failure beats the end", with(with(playing(), &PlayerState::finished), &PlayerState::error),
         MediaPlayer::statusError()},
        {"unloaded after its end", with(idle, &PlayerState::finished), MediaPlayer::statusEnded()},
        {"at the end, still loaded", with(with(playing(), &PlayerState::eof), &PlayerState::paused),
         MediaPlayer::statusEnded()},
        {"open, not begun", with(idle, &PlayerState::loaded), MediaPlayer::statusBuffering()},
        {"waiting for data", with(playing(), &PlayerState::pausedForCache), MediaPlayer::statusBuffering()},
        {"pause beats waiting", with(with(playing(), &PlayerState::pausedForCache), &PlayerState::paused),
         MediaPlayer::statusPaused()},
        {"playing", playing(), MediaPlayer::statusPlaying()},
        {"backward", with(playing(), &PlayerState::backward), MediaPlayer::statusReverse()},
        {"backward beats speed", faster(with(playing(), &PlayerState::backward)), MediaPlayer::statusReverse()},
        {"faster forward", faster(playing()), MediaPlayer::statusForward()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(playerStatus(c.state), c.expected) << c.what;
}
