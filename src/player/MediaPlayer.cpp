#include "player/MediaPlayer.h"

#include "player/MediaPlayerPrivate.h"
#include "player/PlayerStatus.h"

#include <QMetaObject>
#include <QUrl>

#include <mpv/client.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>

namespace md {

using namespace player;

MediaPlayer::MediaPlayer(QObject *parent) : QObject(parent), d(new Private)
{
    // libmpv refuses to start under a locale whose decimal point is not ".".
    std::setlocale(LC_NUMERIC, "C");
    d->h = mpv_create();
    if (!d->h)
        return;

    const bool silent = qgetenv("MELODRIFT_AUDIO") == "null";
    const struct {
        const char *name;
        const char *value;
    } options[] = {
        // Nothing of the user's mpv set-up, no scripts, no web-video helper.
        {"config", "no"},
        {"load-scripts", "no"},
        {"osc", "no"},
        {"ytdl", "no"},
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"input-default-bindings", "no"},
        {"terminal", "no"},
        // Sound only: never a window, never a picture.
        {"vid", "no"},
        {"vo", "null"},
        {"audio-display", "no"},
        // A served file may not make mpv open anything else: no playlists or
        // other references followed, no files looked for beside it, and the
        // network layer speaks nothing but http and https.
        {"access-references", "no"},
        {"load-unsafe-playlists", "no"},
        {"ordered-chapters", "no"},
        {"audio-file-auto", "no"},
        {"sub-auto", "no"},
        {"cover-art-auto", "no"},
        {"stream-lavf-o", "protocol_whitelist=[http,https,tcp,tls]"},
        {"demuxer-lavf-o", "protocol_whitelist=[http,https,tcp,tls]"},
        {"network-timeout", "20"},
        // A preview needs little read-ahead; without a cap mpv would buffer
        // a large part of a long file in memory.
        {"cache", "yes"},
        {"demuxer-max-bytes", "4MiB"},
        {"demuxer-max-back-bytes", "2MiB"},
        // A body mpv cannot recognise is probed up to 10 MiB before it gives
        // up, and its read buffer grows there by doubling, each step copying
        // the last: the 8 to 16 MiB step alone holds 24 MiB at once, beside
        // the 10 MiB probe copy. Starting at 16 MiB skips the copies. That
        // buffer takes memory only as data passes through it, and the halved
        // read-ahead above pays for it while a sound file plays.
        {"stream-buffer-size", "16MiB"},
        // Stay alive without a file, and keep a finished file open so it can
        // be played again or sought in.
        {"idle", "yes"},
        {"keep-open", "yes"},
        {"volume", "100"},
    };
    for (const auto &o : options)
        mpv_set_option_string(d->h, o.name, o.value);
    if (silent)
        mpv_set_option_string(d->h, "ao", "null");

    mpv_observe_property(d->h, obsPause, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(d->h, obsPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv_observe_property(d->h, obsEofReached, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(d->h, obsSpeed, "speed", MPV_FORMAT_DOUBLE);
    mpv_observe_property(d->h, obsPlayDir, "play-dir", MPV_FORMAT_STRING);
    mpv_observe_property(d->h, obsDuration, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(d->h, obsAudioBitRate, "audio-bitrate", MPV_FORMAT_DOUBLE);
    mpv_observe_property(d->h, obsDeclaredBitRate, "current-tracks/audio/demux-bitrate", MPV_FORMAT_INT64);
    mpv_observe_property(d->h, obsSeekable, "seekable", MPV_FORMAT_FLAG);

    mpv_set_wakeup_callback(d->h, &Private::wakeup, this);

    if (mpv_initialize(d->h) < 0) {
        mpv_set_wakeup_callback(d->h, nullptr, nullptr);
        mpv_terminate_destroy(d->h);
        d->h = nullptr;
    }
}

MediaPlayer::~MediaPlayer()
{
    if (d->h) {
        // After this returns mpv calls no more wakeups (it holds its own lock
        // around the callback), so nothing new is queued for this object.
        mpv_set_wakeup_callback(d->h, nullptr, nullptr);
        mpv_terminate_destroy(d->h);
        d->h = nullptr;
    }
}

bool MediaPlayer::acceptsAddress(const QString &address)
{
    const QUrl u(address.trimmed(), QUrl::TolerantMode);
    if (!u.isValid())
        return false;
    const QString scheme = u.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !u.host().isEmpty();
}

void MediaPlayer::setUrl(const QString &address)
{
    d->url = address;
    d->noReverseNotice = false;
    if (!d->h || !acceptsAddress(address)) {
        // Refused: whatever played before stops, nothing new is opened.
        if (d->h && d->hasFile())
            d->command("stop");
        d->entryId = -1;
        d->resetFile();
        d->error = true;
        refresh();
        return;
    }
    if (d->autoStart) {
        d->setDouble("speed", 1.0);
        d->setString("play-dir", "forward");
    }
    d->setFlag("pause", !d->autoStart);
    load();
    refresh();
}

void MediaPlayer::load()
{
    d->resetFile();
    d->error = false;
    // Sent as a browser sends it: blanks and Korean letters percent-encoded.
    const QByteArray address = QUrl(d->url.trimmed(), QUrl::TolerantMode).toEncoded();
    const char *args[] = {"loadfile", address.constData(), "replace", nullptr};
    mpv_node result;
    if (mpv_command_ret(d->h, args, &result) < 0) {
        d->entryId = -1;
        d->error = true;
        return;
    }
    d->entryId = -1;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i) {
            const mpv_node &v = result.u.list->values[i];
            if (std::strcmp(result.u.list->keys[i], "playlist_entry_id") == 0 && v.format == MPV_FORMAT_INT64)
                d->entryId = v.u.int64;
        }
    }
    mpv_free_node_contents(&result);
    d->opening = true;
}

QString MediaPlayer::url() const
{
    return d->url;
}

void MediaPlayer::setAutoStart(bool on)
{
    d->autoStart = on;
}

void MediaPlayer::play()
{
    d->noReverseNotice = false;
    if (!d->h)
        return;
    if (!d->hasFile()) {
        // Stopped, ended and unloaded, or failed: open the address again.
        if (acceptsAddress(d->url)) {
            d->setDouble("speed", 1.0);
            d->setString("play-dir", "forward");
            d->setFlag("pause", false);
            load();
        }
        refresh();
        return;
    }
    d->setDouble("speed", 1.0);
    d->setDirection(false);
    if (d->eof)
        d->seekTo(0);
    d->setFlag("pause", false);
    refresh();
}

void MediaPlayer::pause()
{
    d->noReverseNotice = false;
    if (d->hasFile())
        d->setFlag("pause", true);
    refresh();
}

void MediaPlayer::fastForward()
{
    d->noReverseNotice = false;
    if (d->hasFile()) {
        d->setDirection(false);
        d->setDouble("speed", 2.0);
        d->setFlag("pause", false);
    }
    refresh();
}

void MediaPlayer::fastReverse()
{
    d->noReverseNotice = false;
    if (!d->hasFile()) {
        refresh();
        return;
    }
    // Backward play needs a file mpv can seek in; a stream that cannot be
    // sought (or is not open yet) is told so in the status.
    if (!d->loaded || !d->seekable) {
        d->noReverseNotice = true;
        refresh(true);
        return;
    }
    d->setDirection(true);
    d->setDouble("speed", 2.0);
    d->setFlag("pause", false);
    refresh();
}

double MediaPlayer::currentPosition() const
{
    if (!d->loaded)
        return 0;
    if (d->hasPendingSeek)
        return d->pendingSeek;
    double pos = 0;
    if (!d->h || mpv_get_property(d->h, "time-pos", MPV_FORMAT_DOUBLE, &pos) < 0 || !std::isfinite(pos))
        return 0;
    // mpv may read a little before the start or past the end.
    pos = std::max(0.0, pos);
    return d->duration > 0 ? std::min(pos, d->duration) : pos;
}

void MediaPlayer::setCurrentPosition(double seconds)
{
    d->noReverseNotice = false;
    if (!d->loaded || !std::isfinite(seconds)) {
        refresh();
        return;
    }
    double target = std::max(0.0, seconds);
    if (d->duration > 0)
        target = std::min(target, d->duration);
    // Until mpv has moved, the position read back is where it was sent, so
    // two quick seeks add up.
    d->seekTo(target);
    refresh();
}

double MediaPlayer::duration() const
{
    return d->duration;
}

int MediaPlayer::bitRate() const
{
    double rate = d->audioBitRate > 0 ? d->audioBitRate : double(d->declaredBitRate);
    if (!(rate > 0))
        return 0;
    rate = std::min(rate, double(std::numeric_limits<int>::max()));
    return int(std::lround(rate));
}

void MediaPlayer::setVolume(int volume)
{
    d->volume = std::clamp(volume, 0, 100);
    d->setDouble("volume", d->volume);
}

int MediaPlayer::volume() const
{
    return d->volume;
}

void MediaPlayer::stop()
{
    d->noReverseNotice = false;
    if (d->hasFile())
        d->command("stop");
    const int64_t entry = d->entryId;
    d->resetFile();
    d->entryId = entry;
    d->error = false;
    refresh();
}

QString MediaPlayer::status() const
{
    return d->noReverseNotice ? statusNoReverse() : computeStatus();
}

QString MediaPlayer::computeStatus() const
{
    PlayerState state;
    state.error = d->error;
    state.finished = d->finished;
    state.loaded = d->loaded;
    state.opening = d->opening;
    state.eof = d->eof;
    state.paused = d->paused;
    state.pausedForCache = d->pausedForCache;
    state.restarted = d->restarted;
    state.backward = d->backward;
    state.speed = d->speed;
    return playerStatus(state);
}

QString MediaPlayer::statusReady()
{
    return QStringLiteral("준비");
}
QString MediaPlayer::statusOpening()
{
    return QStringLiteral("연결 중");
}
QString MediaPlayer::statusBuffering()
{
    return QStringLiteral("버퍼링");
}
QString MediaPlayer::statusPlaying()
{
    return QStringLiteral("재생 중");
}
QString MediaPlayer::statusPaused()
{
    return QStringLiteral("일시 중지");
}
QString MediaPlayer::statusForward()
{
    return QStringLiteral("빨리 감기");
}
QString MediaPlayer::statusReverse()
{
    return QStringLiteral("되감기");
}
QString MediaPlayer::statusNoReverse()
{
    return QStringLiteral("되감기 불가");
}
QString MediaPlayer::statusEnded()
{
    return QStringLiteral("재생 완료");
}
QString MediaPlayer::statusError()
{
    return QStringLiteral("오류");
}

} // namespace md
