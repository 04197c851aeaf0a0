/*
 * Fetches, plays and reports on one attachment. The first toggle() downloads the bytes and loads
 * them into an AudioPlayback kept in player_; later calls only pause or resume it. State passes
 * through setters that emit only on a real change, and setPlaying() also owns the timer whose
 * ticks publish the position. A static pointer to the player started last lets a new one pause it.
 * The remaining functions turn seconds into text and an id into waveform heights.
 */
#include "NotePlayer.h"

#include "AttachmentStore.h"
#include "Core/Api/ApiError.h"
#include "Platform/AudioPlayback.h"
#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {
// The QPointer turns null when the player it watches is destroyed, so a closed bubble needs no
// deregistration.
QPointer<NotePlayer>& currentPlayer() {
  static QPointer<NotePlayer> p;
  return p;
}

// The design system's text hash: h = h * 31 + unit over UTF-16, wrapping at 32 bits.
int textHash(const QString& text) {
  // Unsigned, so that the wrap is well defined: "ab" gives 97, then 97 * 31 + 98 = 3105.
  std::uint32_t h = 0;
  for (QChar c : text)
    h = h * 31u + c.unicode();
  const std::int32_t s = std::int32_t(h);
  // INT32_MIN has no positive counterpart in 32 bits, so abs() would overflow on it.
  return s == INT32_MIN ? 0 : std::abs(s);
}
} // namespace

NotePlayer::NotePlayer(QObject* parent) : QObject(parent) {}

NotePlayer::~NotePlayer() {
  if (timer_)
    timer_->requestStop();
}

NotePlayer* NotePlayer::current() { return currentPlayer().data(); }

void NotePlayer::toggle(const QVariant& attachment) {
  detach(this, QStringLiteral("play note"),
         [info = AttachmentInfo::fromVariant(attachment)](QPointer<NotePlayer> self) -> QCoro::Task<void> {
           auto toggling = self->toggle(info);
           co_await std::move(toggling);
         });
}

QCoro::Task<void> NotePlayer::toggle(AttachmentInfo attachment) {
  if (loading_)
    co_return; // taps while the note downloads are ignored
  QPointer<NotePlayer> self(this);
  // disappear() may clear this during the awaits below, so it is checked again before anything
  // plays.
  wanted_ = true;
  if (!player_) {
    setLoading(true);
    AttachmentStore& store = store_ ? *store_ : AttachmentStore::shared();
    const QString cannot = QStringLiteral("[audio] cannot play ") + attachment.mimeType + QStringLiteral(": ");
    std::unique_ptr<AudioPlayback> player;
    double length = 0;
    try {
      auto reading = guarded(self, store.data(attachment.id, false));
      const QByteArray bytes = co_await std::move(reading);
      player = AudioPlayback::make();
      if (!player)
        throw std::runtime_error("no audio player installed");
      auto loading = guarded(self, player->load(bytes, attachment.mimeType));
      length = co_await std::move(loading);
    } catch (const Cancelled&) {
      throw; // the bubble is gone
    } catch (const std::exception& e) {
      Log::write(cannot + errorDescription(e));
      // This frame can outlive the bubble, so members are touched only while self is set. player_
      // stays null, which makes the next tap fetch again.
      if (self) {
        setFailed(true);
        setLoading(false);
      }
      co_return;
    }
    player->onFinished = [self] {
      if (self)
        self->finished();
    };
    player_ = std::move(player);
    setDuration(length);
    setFailed(false);
    setLoading(false);
  }
  // A note that lost its bubble's interest while loading still keeps its player, so a later tap
  // starts it without a download.
  if (!player_ || !wanted_)
    co_return; // the bubble went away meanwhile, or another note took over
  if (player_->isPlaying()) {
    player_->pause();
    setPlaying(false);
    co_return;
  }
  if (NotePlayer* other = current(); other && other != this) {
    other->wanted_ = false;
    if (other->player_)
      other->player_->pause();
    other->setPlaying(false);
  }
  currentPlayer() = this;
  player_->play();
  setPlaying(true);
}

void NotePlayer::setPlaying(bool on) {
  if (playing_ != on) {
    playing_ = on;
    emit playingChanged();
  }
  // The old timer is retired on every call, even when the state stays the same, so one player
  // never has two live tick loops.
  if (timer_) {
    timer_->requestStop();
    timer_.reset();
  }
  if (on) {
    timer_.emplace();
    ticks(QPointer<NotePlayer>(this), timer_->token());
  }
  // Publishes the position at once: after a pause it would otherwise stay at the last tick.
  tick();
}

QCoro::Task<void> NotePlayer::ticks(QPointer<NotePlayer> self, StopToken stop) {
  for (;;) {
    auto waiting = Clock::shared().sleep(kTick, stop);
    const bool due = co_await std::move(waiting);
    if (!due || !self || stop.stopRequested())
      co_return;
    self->tick();
  }
}

void NotePlayer::tick() {
  if (!player_)
    return;
  const double at = player_->currentTime();
  setPosition(at, duration_ > 0 ? at / duration_ : 0);
}

void NotePlayer::finished() {
  // The rewind comes before setPlaying(), whose tick() reads the position back from the player.
  if (player_)
    player_->setCurrentTime(0);
  setPlaying(false);
  setPosition(0, 0);
}

void NotePlayer::seek(double x, double width) {
  // A tap at x = 50 of a width of 200 gives 0.25, so a 12 s note jumps to 3 s. Taps outside the
  // waveform land on its ends, and a width below 1 counts as 1 to avoid dividing by zero.
  const double ratio = std::clamp(x / (width < 1 ? 1 : width), 0.0, 1.0);
  if (!player_ || duration_ <= 0)
    return;
  player_->setCurrentTime(duration_ * ratio);
  tick();
}

void NotePlayer::disappear() {
  wanted_ = false;
  if (player_)
    player_->pause();
  setPlaying(false);
}

QString NotePlayer::format(double seconds) {
  // Fractions are dropped and negatives become zero: 75.9 gives "1:15" and 3725 gives "62:05".
  const qint64 s = qint64(std::floor(std::max(seconds, 0.0)));
  return QString::number(s / 60) + u':' + QStringLiteral("%1").arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString NotePlayer::timeText(double duration, double position, bool playing, const QString& fallback) {
  // Written as a negation so that NaN also takes the fallback.
  if (!(duration > 0))
    return fallback.isEmpty() ? QStringLiteral("0:00") : fallback;
  if (playing || position > 0)
    return format(position) + QStringLiteral(" / ") + format(duration);
  return format(duration);
}

QString NotePlayer::timeText(const QString& fallback) const {
  return timeText(duration_, position_, playing_, fallback);
}

QList<int> NotePlayer::shape(const QString& id) {
  std::uint64_t state = std::uint64_t(textHash(id)) + 0x9E3779B97F4A7C15ull;
  double smooth = 0.5;
  QList<int> bars;
  bars.reserve(kBars);
  for (int i = 0; i < kBars; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The shift keeps the top 53 bits, which a double holds exactly; scaling by 2^-53 gives a
    // value from 0 up to but not including 1.
    const double r = double(state >> 11) * 0x1.0p-53;
    // Blending with the previous bar softens jumps between neighbours.
    smooth = r * 0.55 + smooth * 0.45;
    const double envelope = std::sin((i + 0.5) * M_PI / kBars);
    // Heights run from 4 to 26, lower towards both ends: with smooth at 0.5 an outermost bar gets
    // 9 and a middle one 15.
    const double height = smooth * 22 * (envelope * 0.55 + 0.45) + 4;
    bars.append(std::max(4, int(std::round(height))));
  }
  return bars;
}

QVariantList NotePlayer::bars(const QString& id) {
  QVariantList out;
  for (int h : shape(id))
    out.append(h);
  return out;
}

void NotePlayer::setLoading(bool on) {
  if (loading_ == on)
    return;
  loading_ = on;
  emit loadingChanged();
}

void NotePlayer::setFailed(bool on) {
  if (failed_ == on)
    return;
  failed_ = on;
  emit failedChanged();
}

void NotePlayer::setPosition(double seconds, double fraction) {
  if (position_ != seconds) {
    position_ = seconds;
    emit positionChanged();
  }
  if (fraction_ != fraction) {
    fraction_ = fraction;
    emit fractionChanged();
  }
}

void NotePlayer::setDuration(double seconds) {
  if (duration_ == seconds)
    return;
  duration_ = seconds;
  emit durationChanged();
}
