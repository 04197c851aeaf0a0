/*
 * Runs the recovery loop a joined room enters when its connection is lost. connectionLost raises
 * flags and starts the reconnect coroutine once; reconnect picks tryResume or tryRejoin for each
 * attempt, then either reports success or leaves the room. The attempts share needsRejoin_,
 * peerFailed_ and channelEnd_ with the rest of the room, so the state is read again after a wait.
 * tryResume itself leaves participants and tracks alone, while tryRejoin rebuilds them and tells
 * the observers what differs.
 */
#include "Platform/Media/LiveKit/LiveKitRoom.h"

#include "Services/Detach.h"
#include "Services/Log.h"

#include <algorithm>

// Reconnection: a dropped signalling socket resumes the same session (the media connections
// go on); when the server asks for it, or the media connections failed, the client joins
// again and publishes its tracks anew. Attempts follow the connect settings; once they are
// spent the room is disconnected.

void LiveKitRoom::connectionLost(bool needsRejoin) {
  if (phase_ != Phase::joined)
    return;
  // Once asked for, a rejoin stays asked for: a later plain signalling loss must not turn it back
  // into a resume.
  needsRejoin_ = needsRejoin_ || needsRejoin;
  // One loop at a time. The running one notices the raised flag, because tryResume's wait tests
  // needsRejoin_ and the next attempt then rejoins.
  if (reconnecting_) {
    changed();
    return;
  }
  reconnecting_ = true;
  Log::write(needsRejoin_ ? QStringLiteral("[media] connection lost, joining again")
                          : QStringLiteral("[media] signalling lost, resuming"));
  setState(media::ConnectionState::reconnecting);
  detach(this, QStringLiteral("media room"), [](QPointer<LiveKitRoom> room) -> QCoro::Task<void> {
    if (!room)
      co_return;
    // The shared pointer keeps the room alive while the loop is suspended; the QPointer alone
    // would not.
    auto self = room->shared_from_this();
    auto running = self->reconnect();
    co_await std::move(running);
  });
}

// Makes at most reconnectAttempts tries; with 0 the loop is skipped and the room is left at once.
QCoro::Task<void> LiveKitRoom::reconnect() {
  auto self = shared_from_this();
  const StopToken stop = life_.token();
  const bool resumable = !join_ || join_->clientConfiguration.resumeConnection != livekit::ConfigSetting::disabled;
  for (int attempt = 0; attempt < connectOptions_.reconnectAttempts; ++attempt) {
    // 0, then the delay growing with the square of the attempt, capped.
    const double delay = attempt == 0 ? 0
                                      : qMin(connectOptions_.reconnectAttemptDelay * attempt * attempt,
                                             connectOptions_.reconnectMaxDelay);
    // With a base delay of 0.5 and a cap of 5, attempts 0 to 4 wait 0, 0.5, 2, 4.5 and 5, the last
    // being 8 before the cap.
    if (delay > 0) {
      auto sleeping = Clock::shared().sleep(delay, stop);
      co_await std::move(sleeping);
    }
    if (stop.stopRequested() || phase_ != Phase::joined)
      co_return;
    bool ok = false;
    // Chosen anew for each attempt, so a resume cut short by a rejoin request or a failed media
    // connection is followed by a rejoin.
    if (needsRejoin_ || peerFailed_ || !resumable) {
      auto rejoining = tryRejoin();
      ok = co_await std::move(rejoining);
    } else {
      auto resuming = tryResume();
      ok = co_await std::move(resuming);
    }
    if (stop.stopRequested() || phase_ != Phase::joined)
      co_return;
    if (ok) {
      reconnecting_ = false;
      needsRejoin_ = false;
      setState(media::ConnectionState::connected);
      tell([](media::MediaRoomObserver& o) { o.reconnected(); });
      co_return;
    }
  }
  reconnecting_ = false;
  leaveNow(QStringLiteral("the connection could not be restored"));
}

QCoro::Task<bool> LiveKitRoom::tryResume() {
  auto self = shared_from_this();
  // Both are cleared before the channel opens, or an answer or end left from an earlier attempt
  // would finish the wait at once.
  reconnectResponse_ = false;
  channelEnd_.reset();
  QPointer<SignalChannel> channel = openChannel(true);
  auto waiting = waitFor(
      [this] { return reconnectResponse_ || channelEnd_ || needsRejoin_ || peerFailed_ || life_.stopRequested(); },
      connectOptions_.socketConnectTimeout);
  co_await std::move(waiting);
  // The wait also ends on a timeout or a stop, so success is judged from the state itself: the
  // answer came, the channel still lives and nothing asked for a rejoin meanwhile.
  if (!reconnectResponse_ || needsRejoin_ || peerFailed_ || !channel || channelEnd_) {
    if (channel)
      dropChannel();
    co_return false;
  }
  channel->startPinging(join_ ? join_->pingInterval : 0, join_ ? join_->pingTimeout : 0);
  sendSyncState();
  ++resumes_;
  Log::write(QStringLiteral("[media] resumed"));
  co_return true;
}

QCoro::Task<bool> LiveKitRoom::tryRejoin() {
  auto self = shared_from_this();
  dropChannel();
  // The old session's media goes: what we received is unsubscribed.
  for (Remote& r : remotes_)
    for (RemoteTrack& t : r.tracks)
      if (t.track) {
        media::TrackPublication pub = publicationOf(t);
        pub.subscribed = false;
        t.track.reset();
        t.subscribed = false;
        const media::Participant who = snapshot(r);
        tell([who, pub](media::MediaRoomObserver& o) { o.trackUnsubscribed(who, pub); });
      }
  // Streams are kept by mid, and a new session can use the same mids again; an old entry would be
  // attached to a new track.
  incoming_.clear();
  dropPeers();
  // Copied after the tracks were released, so removeRemote below finds none to unsubscribe a
  // second time.
  const QList<Remote> before = remotes_;
  remotes_.clear();
  try {
    auto joining = joinSignal();
    co_await std::move(joining);
  } catch (const media::MediaRoomError& e) {
    Log::write(QStringLiteral("[media] joining again failed: ") + e.description());
    // Keep the participants we knew for the next attempt's comparison.
    remotes_ = before;
    co_return false;
  }
  // Who left and who came while we were away; those who stayed are not announced again.
  auto among = [](const QList<Remote>& list, const Remote& r) {
    return std::any_of(list.cbegin(), list.cend(),
                       [&r](const Remote& o) { return o.info.identity == r.info.identity; });
  };
  const QList<Remote> after = remotes_;
  // The old list is put back for a moment so that removeRemote can take out and announce those who
  // left. It runs backwards because each removal shifts the later indexes. With A and B before and
  // B and C after, A is announced as gone, C as new and B not at all.
  remotes_ = before;
  for (qsizetype i = remotes_.size() - 1; i >= 0; --i)
    if (!among(after, remotes_[i]))
      removeRemote(i, true);
  remotes_ = after;
  for (const Remote& n : after)
    if (!among(before, n)) {
      const media::Participant who = snapshot(n);
      tell([who](media::MediaRoomObserver& o) { o.participantConnected(who); });
    }
  needsRejoin_ = false;
  peerFailed_ = false;
  ++rejoins_;
  Log::write(QStringLiteral("[media] joined again"));
  auto publishing = republish();
  co_await std::move(publishing);
  co_return !life_.stopRequested();
}

void LiveKitRoom::sendSyncState() {
  if (!channel_)
    return;
  livekit::SignalRequest r;
  r.kind = livekit::SignalRequest::Kind::syncState;
  livekit::SyncState& s = r.syncState;
  if (subscriber_ && !subscriber_->localDescription().isEmpty())
    s.answer = livekit::SessionDescription{QStringLiteral("answer"), subscriber_->localDescription(), 0};
  s.subscription.subscribe = true;
  for (const Remote& p : std::as_const(remotes_))
    for (const RemoteTrack& t : p.tracks)
      if (t.subscribed && s.subscription.trackSids.size() < 16)
        s.subscription.trackSids.append(t.info.sid);
  // An empty slot or one not yet published is passed over; the others go with the cid they were
  // published under.
  for (const std::optional<Local>* slot : {&microphone_, &camera_})
    if (*slot && (*slot)->published)
      s.publishTracks.append(livekit::TrackPublished{(*slot)->cid, (*slot)->info});
  channel_->send(r);
}
