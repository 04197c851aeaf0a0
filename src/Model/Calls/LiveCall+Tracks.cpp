/*
 * Reads the room's participants and derives from them whether the visitor is there and which
 * pictures are shown. syncTracks is the central pass: it notes an arrival, picks the remote and
 * local video, logs the room and looks for a colleague taking over. The no-show, visitor-left and
 * picture delays run as tasks that hold the call weakly while they sleep and look at its state
 * again on waking. A lost connection ends the call through roomDisconnected.
 */
#include "Model/Calls/LiveCall.h"
#include "Model/Common/Changed.h"
#include "Services/Detach.h"

#include <algorithm>

// Who is in the room: the visitor's arrival and the call's clock, the no-show and
// visitor-left timers, the lost connection, the video tracks shown and the room log line.

namespace {

// Whoever lacks this prefix counts as the visitor, also a participant without an identity.
// checkHandover spells out the same prefix, so the two must change together.
const QString kOperatorPrefix = QStringLiteral("operator:");

// Text order by Unicode code points (QString's own order is by UTF-16 units).
bool codePointLess(const QString& a, const QString& b) {
  // U+1F600 is stored in UTF-16 as a pair starting with D83D and would sort before U+FF01; by code
  // points it comes after.
  const QList<uint> x = a.toUcs4();
  const QList<uint> y = b.toUcs4();
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

// Shortens an identity to the part before its colon, so visitor:abc is logged as visitor. Text
// without a colon is kept whole.
QString labelOf(const media::Participant& p) {
  if (!p.identity)
    return QStringLiteral("?");
  if (p.identity->startsWith(kOperatorPrefix))
    return QStringLiteral("operator");
  const qsizetype colon = p.identity->indexOf(QLatin1Char(':'));
  return colon < 0 ? *p.identity : p.identity->left(colon);
}

// A visitor with one subscribed but muted video track and some audio becomes visitor[sub/muted
// audio].
QString describeParticipant(const media::Participant& p) {
  QStringList video;
  for (const media::TrackPublication& pub : p.videoTracks)
    video << (pub.subscribed ? QStringLiteral("sub") : QStringLiteral("unsub")) +
                 (pub.muted ? QStringLiteral("/muted") : QString());
  return labelOf(p) + QLatin1Char('[') + video.join(QLatin1Char(',')) +
         (p.audioTracks.isEmpty() ? QString() : QStringLiteral(" audio")) + QLatin1Char(']');
}

} // namespace

bool LiveCall::isOperator(const std::optional<QString>& identity) {
  return identity && identity->startsWith(kOperatorPrefix);
}

bool LiveCall::visitorIn(const media::MediaRoom& room) {
  const QList<media::Participant> remote = room.remoteParticipants();
  return std::any_of(remote.begin(), remote.end(), [](const media::Participant& p) { return !isOperator(p.identity); });
}

void LiveCall::visitorArrived() {
  cancelTask(noShowTask_);
  noShowTask_.reset();
  // The time is set once, so a visitor who drops out and returns does not restart the clock.
  if (connectedAt_ || ended_)
    return;
  connectedAt_ = Clock::shared().now();
  emit connectedAtChanged();
  log_.line(QStringLiteral("connected ") + sessionId_.value_or(QString()));
}

void LiveCall::startNoShow() {
  cancelTask(noShowTask_);
  noShowTask_ = CallTask::start([weak = weak_from_this()](StopToken stop) -> QCoro::Task<void> {
    auto sleeping = guarded(weak, Clock::shared().sleep(kNoShow, stop));
    if (!co_await std::move(sleeping))
      co_return;
    // self is used without a null test, so a true answer from guarded has to mean that the call
    // still exists. The other delayed tasks here rely on the same rule.
    auto self = weak.lock();
    if (self->ended_ || self->connectedAt_)
      co_return;
    self->log_.line(QStringLiteral("nobody came ") + self->sessionId_.value_or(QString()));
    self->finish(CallOutcome::expired);
  });
}

void LiveCall::syncTracks() {
  // The local copy keeps the room alive through the whole pass, as the signals sent below may lead
  // to finish, which clears room_.
  const std::shared_ptr<media::MediaRoom> room = room_;
  if (!room) {
    // Without a room both pictures go at once, without the grace period.
    cancelTask(remoteVideoGone_);
    remoteVideoGone_.reset();
    if (remoteVideoTrack_) {
      remoteVideoTrack_.reset();
      emit remoteVideoTrackChanged();
    }
    setLocalVideo(nullptr);
    return;
  }
  if (phase_.stage == CallPhase::Stage::connected && !connectedAt_ && visitorIn(*room))
    visitorArrived();

  QList<media::Participant> visitors;
  for (const media::Participant& p : room->remoteParticipants())
    if (!isOperator(p.identity))
      visitors.append(p);
  // A fixed order keeps the choice of picture from depending on the order in which the room lists
  // its participants. A missing identity sorts as empty text, so it comes first.
  std::stable_sort(visitors.begin(), visitors.end(), [](const media::Participant& a, const media::Participant& b) {
    return codePointLess(a.identity.value_or(QString()), b.identity.value_or(QString()));
  });
  std::shared_ptr<media::MediaTrack> remote;
  bool decided = false;
  for (const media::Participant& p : visitors) {
    for (const media::TrackPublication& pub : p.videoTracks)
      if (pub.subscribed && !pub.muted) {
        if (pub.track && pub.track->isVideo())
          remote = pub.track;
        // The first subscribed, unmuted publication settles the choice even if its track is not
        // there yet. remote then stays null, and no later visitor is tried.
        decided = true;
        break;
      }
    if (decided)
      break;
  }
  setRemoteVideo(remote);

  std::shared_ptr<media::MediaTrack> local;
  if (isVideo()) {
    for (const media::TrackPublication& pub : room->localParticipant().videoTracks)
      if (!pub.muted) {
        if (pub.track && pub.track->isVideo())
          local = pub.track;
        break;
      }
  }
  setLocalVideo(local);
  logRoom(*room);
  checkHandover();
}

void LiveCall::setRemoteVideo(std::shared_ptr<media::MediaTrack> track) {
  if (track) {
    cancelTask(remoteVideoGone_);
    remoteVideoGone_.reset();
    if (track != remoteVideoTrack_) {
      remoteVideoTrack_ = std::move(track);
      emit remoteVideoTrackChanged();
    }
    return;
  }
  // A delay that already runs is not started again, so repeated passes without a track cannot keep
  // the old picture beyond the grace period.
  if (!remoteVideoTrack_ || remoteVideoGone_)
    return;
  // A short gap (a mute, a resubscription, a reconnect) keeps the last picture.
  remoteVideoGone_ = CallTask::start([weak = weak_from_this()](StopToken stop) -> QCoro::Task<void> {
    auto sleeping = guarded(weak, Clock::shared().sleep(kRemoteVideoGrace, stop));
    if (!co_await std::move(sleeping))
      co_return;
    auto self = weak.lock();
    // The handle is cleared first because a set handle means a delay is running, and the next gap
    // could then not start one. The syncTracks call below finds no picture left to remove, so it
    // starts no new delay by itself.
    self->remoteVideoGone_.reset();
    if (self->remoteVideoTrack_) {
      self->remoteVideoTrack_.reset();
      emit self->remoteVideoTrackChanged();
    }
    self->syncTracks();
  });
}

void LiveCall::setLocalVideo(std::shared_ptr<media::MediaTrack> track) {
  if (track == localVideoTrack_)
    return;
  localVideoTrack_ = std::move(track);
  emit localVideoTrackChanged();
}

void LiveCall::logRoom(const media::MediaRoom& room) {
  QStringList parts;
  for (const media::Participant& p : room.remoteParticipants())
    parts << describeParticipant(p);
  std::sort(parts.begin(), parts.end(), codePointLess);
  const QString line = QStringLiteral("remote: ") + (parts.isEmpty() ? QStringLiteral("none") : parts.join(u' ')) +
                       QStringLiteral(" local video: ") +
                       (localVideoTrack_ ? QStringLiteral("true") : QStringLiteral("false"));
  // The parts are sorted above, so a mere change of participant order does not count as a new
  // line.
  if (line == lastRoomLine_)
    return;
  lastRoomLine_ = line;
  log_.line(line);
}

// Waits before it believes that the visitor has left, and each new call starts the wait over. The
// call ends only if the room is still connected and the visitor had arrived before; someone who
// never came is left to the no-show timer.
void LiveCall::checkLeft() {
  if (ended_)
    return;
  cancelTask(leftTask_);
  leftTask_ = CallTask::start([weak = weak_from_this()](StopToken stop) -> QCoro::Task<void> {
    auto sleeping = guarded(weak, Clock::shared().sleep(kLeftCheck, stop));
    if (!co_await std::move(sleeping))
      co_return;
    auto self = weak.lock();
    if (self->ended_ || !self->room_)
      co_return;
    if (self->room_->connectionState() != media::ConnectionState::connected || !self->connectedAt_)
      co_return;
    if (!visitorIn(*self->room_))
      self->finish(CallOutcome::visitorLeft);
  });
}

// Switching off is accepted in any state, which lets finish clear the flag after ended_ is set.
void LiveCall::roomReconnecting(bool on) {
  // Only a call in the room reconnects; an ended call has let its room go.
  if (on && (ended_ || !room_ ||
             (phase_.stage != CallPhase::Stage::connecting && phase_.stage != CallPhase::Stage::connected)))
    return;
  if (assignChanged(reconnecting_, on))
    emit reconnectingChanged();
}

void LiveCall::roomDisconnected() {
  roomReconnecting(false);
  // finish sets ended_ and gives up room_ before it leaves the room, so the disconnect caused by
  // leaving stops here.
  if (ended_ || !room_)
    return;
  if (phase_.stage == CallPhase::Stage::connecting || phase_.stage == CallPhase::Stage::connected)
    finish(CallOutcome::visitorLeft);
}
