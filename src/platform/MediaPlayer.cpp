// Placeholder until the player lands.
#include "platform/MediaPlayer.h"
namespace md {
// The only state kept is the address given to setUrl and the volume, which starts at 100 and is
// stored as given, without clamping.
struct MediaPlayer::Private { QString url; int volume = 100; };
MediaPlayer::MediaPlayer(QObject *parent) : QObject(parent), d(new Private) {}
MediaPlayer::~MediaPlayer() { delete d; }
void MediaPlayer::setUrl(const QString &address) { d->url = address; }
QString MediaPlayer::url() const { return d->url; }
// The auto-start flag and every playback command are dropped, so nothing ever plays, moves or
// stops.
void MediaPlayer::setAutoStart(bool) {}
void MediaPlayer::play() {}
void MediaPlayer::pause() {}
void MediaPlayer::fastForward() {}
void MediaPlayer::fastReverse() {}
// Position, duration and bit rate always read zero, because nothing is ever opened.
double MediaPlayer::currentPosition() const { return 0; }
void MediaPlayer::setCurrentPosition(double) {}
double MediaPlayer::duration() const { return 0; }
int MediaPlayer::bitRate() const { return 0; }
// Reads the ready text on every call, whatever was called before.
QString MediaPlayer::status() const { return statusReady(); }
void MediaPlayer::setVolume(int v) { d->volume = v; }
int MediaPlayer::volume() const { return d->volume; }
void MediaPlayer::stop() {}
QString MediaPlayer::statusReady() { return QStringLiteral("준비"); }
QString MediaPlayer::statusOpening() { return QStringLiteral("연결 중"); }
QString MediaPlayer::statusBuffering() { return QStringLiteral("버퍼링"); }
QString MediaPlayer::statusPlaying() { return QStringLiteral("재생 중"); }
QString MediaPlayer::statusPaused() { return QStringLiteral("일시 중지"); }
QString MediaPlayer::statusForward() { return QStringLiteral("빨리 감기"); }
QString MediaPlayer::statusReverse() { return QStringLiteral("되감기"); }
QString MediaPlayer::statusEnded() { return QStringLiteral("재생 완료"); }
QString MediaPlayer::statusError() { return QStringLiteral("오류"); }
} // namespace md
