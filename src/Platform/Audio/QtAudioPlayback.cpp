/*
 * Plays one clip held in memory. load() puts the bytes in a buffer the player reads from, then
 * waits until the player's signals or a timer settle the outcome; play, pause and seek go straight
 * to the player afterwards. Callers deal in seconds and the player in milliseconds, hence the
 * factor of 1000 both ways.
 */
#include "Platform/Audio/QtAudioPlayback.h"

#include "Services/Clock.h"
#include "Services/Mime.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QMediaPlayer>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <stdexcept>

namespace {
constexpr int kLoadTimeoutMs = 10000;
}

QtAudioPlayback::QtAudioPlayback()
    : buffer_(std::make_unique<QBuffer>()), output_(std::make_unique<QAudioOutput>()),
      player_(std::make_unique<QMediaPlayer>()) {
  player_->setAudioOutput(output_.get());
  connect(player_.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
    if (status != QMediaPlayer::EndOfMedia)
      return;
    // Reported from the event loop, never inside the player's own call.
    QTimer::singleShot(0, this, [this] {
      // Looked up when the timer fires, so a callback changed in the meantime is the one that
      // counts.
      if (onFinished)
        onFinished();
    });
  });
}

QtAudioPlayback::~QtAudioPlayback() {
  // The player holds the buffer as a plain pointer, so it stops and lets go of it before the
  // members are destroyed.
  player_->stop();
  player_->setSourceDevice(nullptr);
}

QCoro::Task<double> QtAudioPlayback::load(QByteArray bytes, QString mimeType) {
  // QBuffer refuses setData() while it is open, so a second load has to close it first.
  buffer_->close();
  buffer_->setData(bytes);
  buffer_->open(QIODevice::ReadOnly);
  struct Outcome {
    WakeUp done;
    bool settled = false;
    bool ok = false;
    QString error;
  };
  // Shared with the handlers and the posted wake-up, which may outlive this call's frame.
  auto outcome = std::make_shared<Outcome>();
  QObject scope; // the connections end with this call
  // Resumed from the event loop: the player may be gone when its own signal returns.
  auto settle = [outcome](bool ok, const QString& error) {
    // The first verdict wins: LoadedMedia may be followed by BufferedMedia, and a bad clip can
    // report both an error and InvalidMedia.
    if (outcome->settled)
      return;
    outcome->settled = true;
    outcome->ok = ok;
    outcome->error = error;
    postToMain([outcome] { outcome->done.fire(outcome->ok); });
  };
  connect(player_.get(), &QMediaPlayer::mediaStatusChanged, &scope, [settle](QMediaPlayer::MediaStatus status) {
    if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)
      settle(true, {});
    else if (status == QMediaPlayer::InvalidMedia)
      settle(false, QStringLiteral("not a playable clip"));
  });
  connect(player_.get(), &QMediaPlayer::errorOccurred, &scope,
          [settle](QMediaPlayer::Error, const QString& text) { settle(false, text); });
  QTimer::singleShot(kLoadTimeoutMs, &scope, [settle] { settle(false, QStringLiteral("loading timed out")); });
  // The name only helps the framework guess the container.
  player_->setSourceDevice(buffer_.get(), QUrl(QStringLiteral("note") + Mime::ext(mimeType)));
  WakeUp done = outcome->done;
  co_await done;
  if (!outcome->ok)
    throw std::runtime_error(outcome->error.toStdString());
  co_return double(player_->duration()) / 1000.0;
}

void QtAudioPlayback::play() { player_->play(); }

void QtAudioPlayback::pause() { player_->pause(); }

bool QtAudioPlayback::isPlaying() const { return player_->playbackState() == QMediaPlayer::PlayingState; }

double QtAudioPlayback::currentTime() const { return double(player_->position()) / 1000.0; }

// Fractions of a millisecond are cut off: 1.2345 s seeks to 1234 ms.
void QtAudioPlayback::setCurrentTime(double seconds) { player_->setPosition(qint64(seconds * 1000)); }
