#pragma once
// The player's state and its libmpv handle, shared by the files that make up
// MediaPlayer (commands and properties in MediaPlayer.cpp, mpv's events in
// MediaPlayerEvents.cpp). Not for use outside the player.
#include "player/MediaPlayer.h"

#include <QMetaObject>
#include <QString>

#include <mpv/client.h>

#include <atomic>
#include <cstdint>

namespace md {

namespace player {

// What each observed property is, by its reply id.
enum Observed : uint64_t {
    obsPause = 1,
    obsPausedForCache,
    obsEofReached,
    obsSpeed,
    obsPlayDir,
    obsDuration,
    obsAudioBitRate,
    obsDeclaredBitRate,
    obsSeekable,
};

} // namespace player

struct MediaPlayer::Private {
    mpv_handle *h = nullptr;
    // Set while a drain is queued, so a burst of mpv wakeups costs one call.
    std::atomic<bool> wakeQueued{false};

    QString url;
    bool autoStart = true;
    int volume = 100;

    // The playlist entry of the address now set; events of older entries
    // (the file being replaced) are ignored.
    int64_t entryId = -1;
    bool started = false;   // mpv began the current entry
    bool opening = false;   // asked to load, file not open yet
    bool loaded = false;    // the file is open (also after its end)
    bool restarted = false; // playback has begun since the load
    bool finished = false;  // the file ended and was unloaded
    bool error = false;     // refused address, or the file could not be played

    // Global playback settings, as mpv reports them.
    bool paused = false;
    double speed = 1.0;
    bool backward = false;

    // Per file.
    bool pausedForCache = false;
    bool eof = false;
    bool seekable = false;
    double duration = 0;
    double audioBitRate = 0;
    int64_t declaredBitRate = 0;
    bool durationAnnounced = false;
    bool bitRateAnnounced = false;
    bool hasPendingSeek = false;
    bool seekDone = false; // mpv restarted playback after the pending seek
    double pendingSeek = 0;

    bool noReverseNotice = false;
    QString lastUnderlying = MediaPlayer::statusReady();
    QString lastStatus = MediaPlayer::statusReady();

    void resetFile()
    {
        started = opening = loaded = restarted = finished = false;
        pausedForCache = eof = seekable = false;
        duration = 0;
        audioBitRate = 0;
        declaredBitRate = 0;
        durationAnnounced = bitRateAnnounced = false;
        hasPendingSeek = seekDone = false;
        pendingSeek = 0;
    }

    bool hasFile() const { return opening || loaded; }

    void setFlag(const char *name, bool on)
    {
        if (!h)
            return;
        int flag = on ? 1 : 0;
        mpv_set_property(h, name, MPV_FORMAT_FLAG, &flag);
    }
    void setDouble(const char *name, double value)
    {
        if (h)
            mpv_set_property(h, name, MPV_FORMAT_DOUBLE, &value);
    }
    void setString(const char *name, const char *value)
    {
        if (h)
            mpv_set_property_string(h, name, value);
    }
    void seekTo(double seconds)
    {
        if (!h)
            return;
        hasPendingSeek = true;
        seekDone = false;
        pendingSeek = seconds;
        const QByteArray where = QByteArray::number(seconds, 'f', 3);
        const char *args[] = {"seek", where.constData(), "absolute+exact", nullptr};
        mpv_command(h, args);
    }
    // A change of direction makes mpv seek to where it last played, which
    // would undo a seek not yet done: that seek is sent again after it.
    void setDirection(bool back)
    {
        if (backward == back && !hasPendingSeek)
            return;
        setString("play-dir", back ? "backward" : "forward");
        if (hasPendingSeek)
            seekTo(pendingSeek);
    }
    void command(const char *name)
    {
        if (!h)
            return;
        const char *args[] = {name, nullptr};
        mpv_command(h, args);
    }

    // Runs on whatever thread mpv wakes us from: only queues a drain on the
    // player's own (UI) thread. The destructor unhooks this callback before
    // the player goes, and Qt drops calls queued for a destroyed object.
    static void wakeup(void *ctx)
    {
        auto *player = static_cast<MediaPlayer *>(ctx);
        if (player->d->wakeQueued.exchange(true))
            return;
        QMetaObject::invokeMethod(
            player, [player] { player->drainEvents(); }, Qt::QueuedConnection);
    }
};

} // namespace md
