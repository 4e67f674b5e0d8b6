#pragma once
// Which status text the player shows for what it knows of its file. Kept
// apart from the player so the order of the rules is checked without mpv.
#include <QString>

namespace md {

struct PlayerState {
    bool error = false;    // refused address, or the file could not be played
    bool finished = false; // the file ended and was unloaded
    bool loaded = false;   // the file is open (also after its end)
    bool opening = false;  // asked to load, file not open yet
    bool eof = false;      // playback stands at the end of the file
    bool paused = false;
    bool pausedForCache = false; // waiting for data
    bool restarted = false;      // playback has begun since the load
    bool backward = false;
    double speed = 1.0;
};

// The first rule that holds wins: a failure, then the end, then a file not
// yet open, then the user's pause, then waiting for data, then the direction
// and speed of play.
QString playerStatus(const PlayerState &s);

} // namespace md
