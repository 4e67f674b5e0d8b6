// mpv's events, drained on the UI thread, and the status changes they bring.
#include "player/MediaPlayerPrivate.h"
#include "player/PlayerStatus.h"

#include <cmath>
#include <cstring>

namespace md {

using namespace player;

void MediaPlayer::drainEvents()
{
    // The flag is cleared before any event is read, so an mpv wakeup that arrives while this loop
    // runs queues a new drain instead of being dropped.
    d->wakeQueued.store(false);
    while (d->h) {
        // A timeout of 0 never blocks: an empty queue gives MPV_EVENT_NONE, which ends the loop.
        mpv_event *ev = mpv_wait_event(d->h, 0);
        if (ev->event_id == MPV_EVENT_NONE)
            break;
        switch (ev->event_id) {
        case MPV_EVENT_START_FILE: {
            const auto *s = static_cast<mpv_event_start_file *>(ev->data);
            // An id above the current entry means mpv went on to an entry the player never set; a
            // lower id is a replaced file and changes nothing.
            if (s->playlist_entry_id == d->entryId) {
                d->started = true;
            } else if (d->entryId >= 0 && s->playlist_entry_id > d->entryId) {
                // Something other than the address given (a reference
                // inside a served file): never played.
                d->command("stop");
                d->resetFile();
                d->error = true;
            }
            break;
        }
        case MPV_EVENT_FILE_LOADED:
            // Only a load the player asked for, of the entry that started, marks the file open.
            if (d->started && d->opening) {
                d->opening = false;
                d->loaded = true;
            }
            break;
        case MPV_EVENT_PLAYBACK_RESTART:
            if (d->loaded) {
                d->restarted = true;
                // While paused, mpv reads the position short of a seek's
                // target until playback goes on; the target stands till then.
                d->seekDone = true;
                if (!d->paused)
                    d->hasPendingSeek = false;
            }
            break;
        case MPV_EVENT_END_FILE: {
            const auto *e = static_cast<mpv_event_end_file *>(ev->data);
            // The end of a replaced entry, or of one not yet started, must not unload the new
            // file; ends for reasons other than error or EOF set neither flag.
            if (e->playlist_entry_id != d->entryId || !d->started)
                break;
            d->opening = d->loaded = false;
            d->hasPendingSeek = false;
            if (e->reason == MPV_END_FILE_REASON_ERROR)
                d->error = true;
            else if (e->reason == MPV_END_FILE_REASON_EOF)
                d->finished = true;
            break;
        }
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto *p = static_cast<mpv_event_property *>(ev->data);
            const bool isFlag = p->format == MPV_FORMAT_FLAG;
            // A property in another format reads as false and 0.0, so the positive-value checks
            // below reject it.
            const bool flag = isFlag && *static_cast<int *>(p->data) != 0;
            const double number = p->format == MPV_FORMAT_DOUBLE ? *static_cast<double *>(p->data) : 0.0;
            // Values of a file being replaced arrive before the new file
            // starts; they are not the new file's.
            const bool current = d->started;
            switch (ev->reply_userdata) {
            case obsPause:
                d->paused = flag;
                // Once a seek's restart has come, going on with playback means the target no
                // longer stands.
                if (!flag && d->seekDone)
                    d->hasPendingSeek = false;
                break;
            case obsSpeed:
                // Where mpv gives no number, normal speed is assumed.
                d->speed = p->format == MPV_FORMAT_DOUBLE ? number : 1.0;
                break;
            case obsPlayDir:
                d->backward =
                    p->format == MPV_FORMAT_STRING && std::strcmp(*static_cast<char **>(p->data), "backward") == 0;
                break;
            case obsPausedForCache:
                d->pausedForCache = current && flag;
                break;
            case obsEofReached:
                d->eof = current && flag;
                if (d->eof)
                    d->hasPendingSeek = false;
                break;
            case obsSeekable:
                d->seekable = current && flag;
                break;
            case obsDuration:
                if (current && std::isfinite(number) && number > 0)
                    d->duration = number;
                break;
            case obsAudioBitRate:
                // Kept when mpv stops reporting it (at the end of the file).
                if (current && std::isfinite(number) && number > 0)
                    d->audioBitRate = number;
                break;
            case obsDeclaredBitRate:
                if (current && p->format == MPV_FORMAT_INT64 && *static_cast<int64_t *>(p->data) > 0)
                    d->declaredBitRate = *static_cast<int64_t *>(p->data);
                break;
            }
            break;
        }
        default:
            break;
        }
    }
    // Run once after the whole batch, so a burst of events sends at most one signal.
    refresh();
}

void MediaPlayer::refresh(bool forceSignal)
{
    const QString underlying = computeStatus();
    // A changed underlying status ends any no-reverse notice, so it never outlives the state it
    // was shown in.
    if (underlying != d->lastUnderlying) {
        d->lastUnderlying = underlying;
        d->noReverseNotice = false;
    }
    bool announce = forceSignal;
    // Each of duration and bit rate forces one signal, the first time it is positive; resetFile
    // clears both marks for the next file.
    if (!d->durationAnnounced && d->duration > 0) {
        d->durationAnnounced = true;
        announce = true;
    }
    if (!d->bitRateAnnounced && bitRate() > 0) {
        d->bitRateAnnounced = true;
        announce = true;
    }
    const QString now = status();
    // Example: the text stays "재생 중" while duration goes from 0 to 180, so announce alone sends
    // the signal once.
    if (now != d->lastStatus || announce) {
        d->lastStatus = now;
        // Last statement: a listener may destroy the player.
        emit statusChanged();
    }
}

} // namespace md
