#pragma once
// The embedded media player, on libmpv. Only http and https addresses are
// played; anything else (file:, data:, mpv's own protocols) is refused with
// the error status and nothing is loaded. References inside a served file
// (playlists and the like) are never followed.
//
// Thread: every member is called on the UI thread; statusChanged() is
// delivered on the UI thread (mpv's wakeup callback only queues a call, and
// the events are drained there).
// Units: seconds (double) for positions and durations, bits per second for
// bitRate(). duration() is 0 until known. bitRate() is 0 until known: mpv
// reports an audio bit rate after about half a second of packets; until then
// the bit rate the file declares for its audio track is given.
// statusChanged() fires whenever status() changes text, and also once when
// the duration and once when the bit rate of a file first become known, so a
// listener that reads them on each status change sees them.
// Audio goes to the null output when MELODRIFT_AUDIO=null.
//
// Life cycle: a file that reached its end stays loaded (play() starts it
// again, seeks still work). Destroying the player stops playback at once;
// no queued call reaches a destroyed player.
#include <QObject>
#include <QString>
#include <memory>

namespace md {

class MediaPlayer : public QObject {
    Q_OBJECT
public:
    explicit MediaPlayer(QObject *parent = nullptr);
    ~MediaPlayer() override;

    // With autoStart (the default) setting the address starts playing it,
    // replacing whatever played before.
    void setUrl(const QString &address);
    QString url() const;
    void setAutoStart(bool on);
    void play();
    void pause();
    void fastForward(); // faster forward play
    void fastReverse(); // backward play; where the media cannot, the status says so
    double currentPosition() const;
    void setCurrentPosition(double seconds); // clamped by the player to 0..duration
    double duration() const;                 // 0 until known
    int bitRate() const;                     // bits per second, 0 until known
    QString status() const;                  // Korean status text
    void setVolume(int volume);              // 0..100
    int volume() const;
    void stop();

    // Whether an address is one the player takes (http or https with a host).
    static bool acceptsAddress(const QString &address);

    // Status texts.
    static QString statusReady();     // "준비"
    static QString statusOpening();   // "연결 중"
    static QString statusBuffering(); // "버퍼링"
    static QString statusPlaying();   // "재생 중"
    static QString statusPaused();    // "일시 중지"
    static QString statusForward();   // "빨리 감기"
    static QString statusReverse();   // "되감기"
    static QString statusNoReverse(); // "되감기 불가"
    static QString statusEnded();     // "재생 완료"
    static QString statusError();     // "오류"

signals:
    void statusChanged();

private:
    struct Private;
    std::unique_ptr<Private> d;

    void drainEvents();
    void refresh(bool forceSignal = false);
    QString computeStatus() const;
    void load();
};

} // namespace md
