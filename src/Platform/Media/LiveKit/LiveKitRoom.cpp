/*
 * Runs one session with a media room, from joining to teardown. join() opens the signalling
 * channel, whose messages reach onMessage(); the join response builds a subscriber and a publisher
 * connection, and their candidates and descriptions travel back over the same channel. Coroutines
 * do not act on events directly: handlers record what happened in members and call changed(), and
 * waitFor() tests its condition again. The phase decides whether a fault fails the pending join or
 * goes to connectionLost(), and life_ tells waiting coroutines that the session is over.
 */
#include "Platform/Media/LiveKit/LiveKitRoom.h"

#include "Core/Config/TrustedCa.h"
#include "Platform/Media/LiveKit/RoomUrl.h"
#include "Services/Detach.h"
#include "Services/Log.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSysInfo>
#include <QUrlQuery>
#include <qcoro/qcoronetworkreply.h>

#include <atomic>
#include <chrono>

// The room's connection: joining, the signalling messages, the two media connections, the
// snapshots and the end of the session.

namespace {
using media::MediaRoomError;
using Kind = MediaRoomError::Kind;

// The protocol the client speaks: two connections, the subscriber first, leave actions, the
// ping with its round trip.
constexpr int kProtocol = 12;
constexpr double kValidateSeconds = 5;

// Counted over the whole process (the first is "vantik-echo-probe-1"), so two rooms, or two sets
// of connections in one room, do not share a probe name.
QString nextProbeName() {
  static std::atomic<int> n{0};
  return QStringLiteral("vantik-echo-probe-%1").arg(++n);
}

} // namespace

LiveKitRoom::LiveKitRoom(Settings settings) : settings_(std::move(settings)) { lkgst::ensureInitialised(); }

LiveKitRoom::~LiveKitRoom() {
  // Waits are told to stop and the channel goes first, so that no server message arrives while the
  // media parts are taken down.
  life_.requestStop();
  dropChannel();
  cameraCapture_.reset();
  microphoneBranch_.reset();
  cameraEncoder_.reset();
  dropPeers();
}

void LiveKitRoom::addObserver(std::shared_ptr<media::MediaRoomObserver> observer) {
  // Null and already registered observers are ignored, so nobody is told twice.
  if (observer && !observers_.contains(observer))
    observers_.append(std::move(observer));
}

void LiveKitRoom::setState(media::ConnectionState state) {
  if (state == state_)
    return;
  // The new state is stored before the observers hear of it, so one that asks the room back sees
  // the new value.
  const media::ConnectionState old = std::exchange(state_, state);
  tell([state, old](media::MediaRoomObserver& o) { o.connectionStateChanged(state, old); });
  changed();
}

// Returns true once `ready` holds and false when the time is up. The condition is tested before
// the deadline, so one that came true at the last moment still counts. A wake-up proves nothing by
// itself; the loop tests again.
QCoro::Task<bool> LiveKitRoom::waitFor(std::function<bool()> ready, double seconds) {
  // Holds a reference for the whole wait, since the caller may drop the room while this is
  // suspended. The other coroutines here do the same.
  auto self = shared_from_this();
  const double deadline = Clock::shared().elapsed() + seconds;
  for (;;) {
    if (ready())
      co_return true;
    const double left = deadline - Clock::shared().elapsed();
    if (left <= 0)
      co_return false;
    WakeUp wake;
    // changed() empties the list, so each round registers a new wake-up.
    waiters_.append(wake);
    StopSource timer;
    detach(this, QStringLiteral("media room"),
           [wake, left, stop = timer.token()](QPointer<LiveKitRoom>) -> QCoro::Task<void> {
             auto sleeping = Clock::shared().sleep(left, stop);
             if (co_await std::move(sleeping))
               wake.fire(false);
           });
    co_await wake;
    // Ends the sleeping timer when a change came first; otherwise each round would leave one
    // running until the deadline.
    timer.requestStop();
  }
}

// Wakes every waiter, whatever changed; each tests its own condition. The list is swapped out
// first, so a waiter that registers again lands in the new list.
void LiveKitRoom::changed() {
  // From the next turn: a waiter never runs inside the handler that changed the room.
  const QList<WakeUp> waiters = std::exchange(waiters_, {});
  for (const WakeUp& w : waiters)
    postToMain([w] { w.fire(true); });
}

// --- Connect and join ---

QCoro::Task<void> LiveKitRoom::join(QString url, QString token, media::ConnectOptions connect,
                                    media::RoomOptions room) {
  auto self = shared_from_this();
  // One session at a time: a room can be joined again only after teardown() has brought back both
  // the idle phase and the disconnected state.
  if (phase_ != Phase::idle || state_ != media::ConnectionState::disconnected)
    throw MediaRoomError(Kind::internal, QStringLiteral("the room is already connected"));
  QString why;
  const std::optional<QUrl> signal = RoomUrl::signalUrl(url, &why);
  if (!signal)
    throw MediaRoomError(Kind::connect, why);
  // Checked before any state changes, so this failure leaves the room idle and needs no teardown.
  if (!lkgst::has("webrtcbin") || !lkgst::has("nicesrc"))
    throw MediaRoomError(Kind::internal, QStringLiteral("GStreamer's WebRTC elements are missing"));
  // The pipelines are built once the join response is in; their plugins load meanwhile.
  lkgst::warmUp(true);
  signal_ = *signal;
  token_ = token;
  connectOptions_ = connect;
  roomOptions_ = room;
  // The previous session's source stays stopped for good; a fresh one keeps this join from ending
  // at once.
  life_ = StopSource();
  phase_ = Phase::joining;
  setState(media::ConnectionState::connecting);
  // Carried out of the handler, so that a leave noticed only after joinSignal() returned takes the
  // same way out as an exception.
  std::optional<MediaRoomError> failure;
  try {
    auto joining = joinSignal();
    co_await std::move(joining);
  } catch (const MediaRoomError& e) {
    failure = e;
  }
  if (!failure && life_.stopRequested())
    failure = MediaRoomError(Kind::disconnected, QStringLiteral("the room was left while connecting"));
  if (failure) {
    // leave() during the join has already torn the room down and moved the phase on; a second
    // teardown would be wrong then.
    if (phase_ == Phase::joining)
      teardown();
    throw *failure;
  }
  phase_ = Phase::joined;
  setState(media::ConnectionState::connected);
}

// Replaces the current channel. With `resume`, the query names our participant's sid, so the
// server continues that session instead of starting a new one.
SignalChannel* LiveKitRoom::openChannel(bool resume) {
  dropChannel();
  QUrl url = signal_;
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("auto_subscribe"),
                     connectOptions_.autoSubscribe ? QStringLiteral("1") : QStringLiteral("0"));
  query.addQueryItem(QStringLiteral("adaptive_stream"),
                     roomOptions_.adaptiveStream ? QStringLiteral("1") : QStringLiteral("0"));
  query.addQueryItem(QStringLiteral("sdk"), QStringLiteral("cpp"));
  query.addQueryItem(QStringLiteral("version"), QStringLiteral(VANTIK_VERSION));
  query.addQueryItem(QStringLiteral("protocol"), QString::number(kProtocol));
  query.addQueryItem(QStringLiteral("os"), QSysInfo::productType());
  query.addQueryItem(QStringLiteral("os_version"), QSysInfo::productVersion());
  if (resume) {
    query.addQueryItem(QStringLiteral("reconnect"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("sid"), self_.sid);
    query.addQueryItem(QStringLiteral("reconnect_reason"), QStringLiteral("1"));
  }
  url.setQuery(query);
  auto* channel = new SignalChannel(this);
  channel_ = channel;
  QObject::connect(channel, &SignalChannel::received, this, &LiveKitRoom::onMessage);
  // The handler carries its own channel, which lets onChannelEnded() tell a replaced channel from
  // the current one.
  QObject::connect(channel, &SignalChannel::ended, this,
                   [this, channel](SignalChannel::End end) { onChannelEnded(channel, end); });
  channel->open(url, token_, connectOptions_.socketConnectTimeout);
  return channel;
}

void LiveKitRoom::dropChannel() {
  if (SignalChannel* c = channel_.data()) {
    // Disconnected before closing, so that close() is not reported as a lost connection. Deletion
    // waits for the event loop because this can run inside one of the channel's own signals, as
    // when a leave message ends in teardown().
    c->disconnect(this);
    c->close();
    c->deleteLater();
  }
  channel_ = nullptr;
}

// Joins in two steps with separate time limits: first the server's join response, then the primary
// media connection. What ended a wait is read from the members afterwards, so the order of the
// checks decides which error the caller sees.
QCoro::Task<void> LiveKitRoom::joinSignal() {
  auto self = shared_from_this();
  // Results of an earlier attempt would satisfy the wait below at once, so they are cleared before
  // the channel opens.
  join_.reset();
  channelEnd_.reset();
  serverLeft_.reset();
  expectingJoin_ = true;
  SignalChannel* channel = openChannel(false);
  // The channel may be deleted during the wait, for instance when it ends; only the guarded
  // pointer is used from then on.
  QPointer<SignalChannel> guard = channel;
  auto joining = waitFor([this] { return join_ || channelEnd_ || serverLeft_ || life_.stopRequested(); },
                         connectOptions_.socketConnectTimeout);
  co_await std::move(joining);
  expectingJoin_ = false;
  // Our own leave is checked first, because it also closes the channel and should not be reported
  // as a server fault.
  if (life_.stopRequested())
    throw MediaRoomError(Kind::disconnected, QStringLiteral("the room was left while connecting"));
  if (serverLeft_)
    throw MediaRoomError(Kind::connect, *serverLeft_);
  if (channelEnd_ && !join_) {
    // Only a refused handshake is worth asking about over HTTP; the other endings have fixed
    // texts.
    if (*channelEnd_ == SignalChannel::End::refused) {
      auto asking = refusal(guard ? guard->errorText() : QString());
      const MediaRoomError error = co_await std::move(asking);
      throw error;
    }
    if (*channelEnd_ == SignalChannel::End::timedOut)
      throw MediaRoomError(Kind::timedOut, QStringLiteral("the media room did not answer in time"));
    throw MediaRoomError(Kind::connect, QStringLiteral("the media room closed the connection"));
  }
  if (!join_)
    throw MediaRoomError(Kind::timedOut, QStringLiteral("the media room did not answer in time"));
  if (guard)
    guard->startPinging(join_->pingInterval, join_->pingTimeout);
  // The primary connection (the subscriber unless the server says otherwise) must come up.
  if (!subscriberPrimary_)
    negotiatePublisher();
  auto connecting = waitFor(
      [this] {
        // Looked up on each test, since the connections can be replaced or dropped while waiting.
        WebRtcPeer* primary = subscriberPrimary_ ? subscriber_.get() : publisher_.get();
        return life_.stopRequested() || channelEnd_ || peerFailed_ || serverLeft_ ||
               (primary && primary->state() == WebRtcPeer::State::connected);
      },
      connectOptions_.primaryTransportConnectTimeout);
  co_await std::move(connecting);
  if (life_.stopRequested())
    throw MediaRoomError(Kind::disconnected, QStringLiteral("the room was left while connecting"));
  WebRtcPeer* primary = subscriberPrimary_ ? subscriber_.get() : publisher_.get();
  // The wait also ends on a failure, so only the state of the connection counts as success.
  if (!primary || primary->state() != WebRtcPeer::State::connected)
    throw MediaRoomError(Kind::timedOut, QStringLiteral("the media connection did not come up"));
}

// Turns a refused handshake into an error by repeating the access check over HTTP. A 401 or 403
// becomes notAllowed with the server's text, if there is one; anything else becomes a connect
// error with the channel's own text.
QCoro::Task<MediaRoomError> LiveKitRoom::refusal(QString fallback) {
  auto self = shared_from_this();
  // The handshake does not tell why it was refused; the validation endpoint does.
  QNetworkAccessManager manager;
  QNetworkRequest request(RoomUrl::validateUrl(signal_));
  request.setRawHeader("Authorization", "Bearer " + token_.toUtf8());
  request.setSslConfiguration(TrustedCa::configuration());
  request.setTransferTimeout(int(kValidateSeconds * 1000));
  QNetworkReply* reply = manager.get(request);
  if (!reply->isFinished()) {
    auto wrapped = qCoro(reply);
    auto answered = wrapped.waitForFinished();
    co_await std::move(answered);
  }
  // Without an HTTP answer, as after the transfer timeout, the attribute is empty and gives 0,
  // which takes the connect branch.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // At most 512 bytes go into the error text, however long the answer is.
  const QString body = QString::fromUtf8(reply->readAll().left(512)).trimmed();
  reply->deleteLater();
  if (status == 401 || status == 403)
    co_return MediaRoomError(
        Kind::notAllowed, body.isEmpty()
                              ? std::nullopt
                              : std::optional<QString>(QStringLiteral("the media room refused the access: ") + body));
  co_return MediaRoomError(Kind::connect, fallback.isEmpty() ? std::nullopt : std::optional<QString>(fallback));
}

void LiveKitRoom::onJoin(const livekit::JoinResponse& join) {
  self_ = join.participant;
  subscriberPrimary_ = join.subscriberPrimary;
  serverIce_ = join.iceServers;
  makePeers(join.iceServers, join.clientConfiguration.forceRelay == livekit::ConfigSetting::enabled);
  applyParticipants(join.otherParticipants, false);
}

// Builds both connections anew, dropping the old ones first. Negotiation counters and the mid
// table belong to the old connections and are reset with them.
void LiveKitRoom::makePeers(const QList<livekit::IceServer>& serverIce, bool forceRelay) {
  dropPeers();
  peerFailed_ = false;
  offersMade_ = offersAnswered_ = 0;
  offerOut_ = offerAgain_ = false;
  midToTrack_.clear();
  // The servers the call gives win; without them the room's own.
  QList<media::IceServer> ice = connectOptions_.iceServers;
  if (ice.isEmpty())
    for (const livekit::IceServer& s : serverIce)
      ice.append(media::IceServer{s.urls, s.username, s.credential});
  // Either side can demand relaying: the server's flag or the caller's policy is enough.
  const bool relay = forceRelay || connectOptions_.iceTransportPolicy == media::IceTransportPolicy::relay;

  const QStringList iceAddresses =
      settings_.localAddresses.isEmpty() ? RoomUrl::iceAddresses(signal_) : settings_.localAddresses;
  probeName_ = nextProbeName();
  WebRtcPeer::Options sub;
  sub.role = WebRtcPeer::Role::subscriber;
  sub.iceServers = ice;
  sub.relayOnly = relay;
  sub.localAddresses = iceAddresses;
  // The branches are made on the streaming thread; the room learns of them on its own.
  auto media = std::make_shared<std::shared_future<std::shared_ptr<RemoteMedia>>>();
  QPointer<LiveKitRoom> room = this;
  // Set before the playback exists, so it captures a holder that is filled further down. get()
  // makes the streaming thread wait for the playback; the pad is linked there, and only the record
  // of the stream goes to the room's thread.
  sub.onIncoming = [media, room](GstPad* pad, const QByteArray& mid, bool video) {
    // The playback may still be in the making (the first stream comes soon after the answer).
    const std::shared_ptr<RemoteMedia> m = media->valid() ? media->get() : nullptr;
    if (!m)
      return;
    std::shared_ptr<FrameHub> hub = m->link(pad, video);
    lkgst::post(QPointer<QObject>(room.data()), [room, mid, video, hub] {
      if (room)
        room->onIncoming(mid, video, hub);
    });
  };
  sub.onQos = [media, room](GstMessage* msg) {
    // Only the playback's mix is listened to: nothing waits for it to be made.
    const bool made = media->valid() && media->wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    const std::shared_ptr<RemoteMedia> m = made ? media->get() : nullptr;
    if (!m || !m->noteLate(msg))
      return;
    // The playback is asked for again on the room's thread, because the one that reported may have
    // been replaced by then.
    lkgst::post(QPointer<QObject>(room.data()), [room] {
      if (const std::shared_ptr<RemoteMedia> playback = room ? room->remoteMedia() : nullptr)
        playback->adapt();
    });
  };
  subscriber_ = std::make_unique<WebRtcPeer>(sub);
  // The playback opens the sound server (twice: a probe, then the speaker), which takes tens of
  // ms: on a thread of its own, so that the server's offer, right behind the join response, is
  // answered meanwhile.
  remoteMedia_ = std::async(std::launch::async, [pipeline = subscriber_->pipeline(), devices = settings_.devices,
                                                 probe = probeName_] {
                   return std::make_shared<RemoteMedia>(pipeline, devices, probe);
                 }).share();
  *media = remoteMedia_;

  WebRtcPeer::Options pub;
  pub.role = WebRtcPeer::Role::publisher;
  pub.iceServers = ice;
  pub.relayOnly = relay;
  pub.localAddresses = iceAddresses;
  publisher_ = std::make_unique<WebRtcPeer>(pub);

  for (WebRtcPeer* peer : {subscriber_.get(), publisher_.get()}) {
    // Candidates of both connections share one channel, so each is sent with the connection it
    // belongs to.
    const livekit::SignalTarget target =
        peer == subscriber_.get() ? livekit::SignalTarget::subscriber : livekit::SignalTarget::publisher;
    QObject::connect(peer, &WebRtcPeer::localCandidate, this, [this, target](const QByteArray& candidate) {
      livekit::SignalRequest r;
      r.kind = livekit::SignalRequest::Kind::trickle;
      r.trickle = livekit::TrickleRequest{candidate, target, false};
      if (channel_)
        channel_->send(r);
    });
    QObject::connect(peer, &WebRtcPeer::stateChanged, this, [this](WebRtcPeer::State s) {
      if (s == WebRtcPeer::State::failed) {
        // While joining, the flag alone is enough: joinSignal() is waiting and fails the join.
        // Once joined nobody waits, so the loss is handled here.
        peerFailed_ = true;
        if (phase_ == Phase::joined)
          connectionLost(true);
      }
      changed();
    });
    QObject::connect(peer, &WebRtcPeer::failed, this, [this](const QString& why) {
      Log::write(QStringLiteral("[media] connection failed: ") + why);
      peerFailed_ = true;
      if (phase_ == Phase::joined)
        connectionLost(true);
      changed();
    });
  }
  // On this connection the server makes the offers, so only answers go out.
  QObject::connect(subscriber_.get(), &WebRtcPeer::localDescriptionReady, this,
                   [this](const QString& type, const QByteArray& sdp) {
                     if (type != QLatin1String("answer"))
                       return;
                     livekit::SignalRequest r;
                     r.kind = livekit::SignalRequest::Kind::answer;
                     r.description = livekit::SessionDescription{type, sdp, 0};
                     if (channel_)
                       channel_->send(r);
                   });
  // Here the roles are reversed: the client offers and the server answers.
  QObject::connect(publisher_.get(), &WebRtcPeer::localDescriptionReady, this,
                   [this](const QString& type, const QByteArray& sdp) {
                     if (type != QLatin1String("offer"))
                       return;
                     livekit::SignalRequest r;
                     r.kind = livekit::SignalRequest::Kind::offer;
                     r.description = livekit::SessionDescription{type, sdp, 0};
                     if (channel_)
                       channel_->send(r);
                   });
}

// Takes both connections down from the outside in: the branches that feed the publisher, then the
// signal handlers, then the playback, then the pipelines. The camera capture is kept and only
// loses its encoder, which has to happen before the encoder is destroyed.
void LiveKitRoom::dropPeers() {
  microphoneBranch_.reset();
  if (cameraCapture_)
    cameraCapture_->setEncoder(nullptr);
  cameraEncoder_.reset();
  // Without this, a state change during shutdown would be taken for a failed connection.
  if (subscriber_)
    subscriber_->disconnect(this);
  if (publisher_)
    publisher_->disconnect(this);
  // The playback is made in the subscriber's pipeline: done before the pipeline goes.
  if (remoteMedia_.valid())
    remoteMedia_.wait();
  remoteMedia_ = {};
  subscriber_.reset();
  publisher_.reset();
}

// --- Server messages ---

void LiveKitRoom::onChannelEnded(SignalChannel* channel, SignalChannel::End end) {
  // A channel that was already replaced has no say in the current session.
  if (channel != channel_.data())
    return;
  channelEnd_ = end;
  channel->deleteLater();
  channel_ = nullptr;
  // While joining, joinSignal() reads channelEnd_ itself. An orderly end is not a loss and starts
  // no reconnection.
  if (phase_ == Phase::joined && end != SignalChannel::End::left)
    connectionLost(false);
  changed();
}

// Files each server message in a member or passes it on. Every case ends in the changed() at the
// bottom, so a coroutine waiting for a reply tests its condition after each message.
void LiveKitRoom::onMessage(const livekit::SignalResponse& m) {
  using K = livekit::SignalResponse::Kind;
  switch (m.kind) {
  case K::join:
    // At once: the subscriber's offer and the candidates follow right behind it.
    if (expectingJoin_ && !join_) {
      join_ = m.join;
      onJoin(*join_);
    }
    break;
  case K::reconnect:
    reconnectResponse_ = true;
    if (!m.reconnect.iceServers.isEmpty())
      serverIce_ = m.reconnect.iceServers;
    break;
  case K::leave: {
    // Only the reason is stored; joinSignal() wakes, throws it, and join() does the teardown.
    if (phase_ == Phase::joining) {
      serverLeft_ = QStringLiteral("the media room refused the join");
      break;
    }
    // A disconnect that allows reconnecting is treated like an explicit reconnect. A disconnect
    // without that permission ends the session.
    const bool again = m.leave.action == livekit::LeaveAction::reconnect ||
                       (m.leave.action == livekit::LeaveAction::disconnect && m.leave.canReconnect);
    if (m.leave.action == livekit::LeaveAction::resume)
      connectionLost(false);
    else if (again)
      connectionLost(true);
    else
      leaveNow(QStringLiteral("the media room ended the session"));
    break;
  }
  case K::offer:
    onSubscriberOffer(m.description.sdp);
    break;
  case K::answer:
    onPublisherAnswer(m.description.sdp);
    break;
  case K::trickle:
    // Candidates for a connection that does not exist are dropped.
    if (m.trickle.target == livekit::SignalTarget::subscriber) {
      if (subscriber_)
        subscriber_->addRemoteCandidate(m.trickle.candidateInit);
    } else if (publisher_) {
      publisher_->addRemoteCandidate(m.trickle.candidateInit);
    }
    break;
  case K::update:
    applyParticipants(m.participants, true);
    break;
  case K::trackPublished:
    // Filed by cid, as refusals are in refused_ further down, so either answer can be matched to
    // its track.
    published_.insert(m.trackPublished.cid, m.trackPublished.track);
    break;
  case K::trackUnpublished:
    for (std::optional<Local>* slot : {&microphone_, &camera_})
      if (*slot && (*slot)->sid == m.trackSid && (*slot)->published) {
        (*slot)->published = false;
        const media::TrackPublication gone = publicationOf(**slot);
        tell([gone](media::MediaRoomObserver& o) { o.localTrackUnpublished(gone); });
      }
    break;
  case K::mute:
    for (std::optional<Local>* slot : {&microphone_, &camera_})
      if (*slot && (*slot)->sid == m.mute.sid) {
        // A mute from the server also stops the camera itself. An unmute does not start it again
        // here.
        if ((*slot)->kind == media::TrackKind::video && m.mute.muted && cameraCapture_)
          cameraCapture_->stop();
        setLocalMuted(**slot, m.mute.muted, false);
      }
    break;
  case K::subscribedQualityUpdate:
    onQualityUpdate(m.qualityUpdate);
    break;
  case K::refreshToken:
    if (!m.refreshToken.isEmpty())
      token_ = m.refreshToken; // for the next reconnection
    break;
  case K::requestResponse:
    // Only a non-zero reason that names a track counts as a refusal; an empty message gets a
    // default text.
    if (!m.requestResponse.addTrackCid.isEmpty() && m.requestResponse.reason != 0)
      refused_.insert(m.requestResponse.addTrackCid, m.requestResponse.message.isEmpty()
                                                         ? QStringLiteral("the media room refused the track")
                                                         : m.requestResponse.message);
    break;
  default:
    break;
  }
  changed();
}

// Ends the session from our side without a leave message, for when the server has already closed
// it. The phase guard makes a repeated call harmless.
void LiveKitRoom::leaveNow(const QString& why) {
  if (phase_ == Phase::idle || phase_ == Phase::leaving)
    return;
  Log::write(QStringLiteral("[media] left the room: ") + why);
  life_.requestStop();
  phase_ = Phase::leaving;
  teardown();
}

// The common end of a session. The channel goes first, so no message reaches half-removed parts.
// The idle phase is set before the state is announced, so an observer that hears "disconnected"
// finds a room that can be joined again.
void LiveKitRoom::teardown() {
  dropChannel();
  cameraCapture_.reset();
  dropPeers();
  remotes_.clear();
  microphone_.reset();
  camera_.reset();
  reconnecting_ = false;
  phase_ = Phase::idle;
  setState(media::ConnectionState::disconnected);
}

// Says goodbye to the server if the channel is still open, then tears down. Leaving a room that is
// already out does nothing.
QCoro::Task<void> LiveKitRoom::leave() {
  auto self = shared_from_this();
  if (phase_ == Phase::idle && state_ == media::ConnectionState::disconnected)
    co_return;
  // Requested before anything else, so a join still waiting ends as a leave and not as a
  // connection fault.
  life_.requestStop();
  phase_ = Phase::leaving;
  setState(media::ConnectionState::disconnecting);
  if (channel_ && channel_->isOpen()) {
    livekit::SignalRequest r;
    r.kind = livekit::SignalRequest::Kind::leave;
    r.leave =
        livekit::LeaveRequest{false, livekit::DisconnectReason::clientInitiated, livekit::LeaveAction::disconnect};
    channel_->send(r);
  }
  teardown();
}

// --- Snapshots ---

media::TrackPublication LiveKitRoom::publicationOf(const RemoteTrack& t) {
  media::TrackPublication p;
  p.sid = t.info.sid;
  p.kind = t.info.type == livekit::TrackType::video ? media::TrackKind::video : media::TrackKind::audio;
  // The cast needs both enums to number their sources alike; a value added to one has to be added
  // to the other.
  p.source = media::TrackSource(int(t.info.source));
  p.subscribed = t.subscribed;
  p.muted = t.info.muted;
  p.track = t.track;
  return p;
}

media::TrackPublication LiveKitRoom::publicationOf(const Local& l) const {
  media::TrackPublication p;
  p.sid = l.sid;
  p.kind = l.kind;
  p.source = l.kind == media::TrackKind::video ? media::TrackSource::camera : media::TrackSource::microphone;
  // Nobody subscribes to their own track, so a local one is always reported as subscribed.
  p.subscribed = true;
  p.muted = l.muted;
  p.track = l.track;
  return p;
}

// Copies the participant's present state, so later changes do not alter what an observer holds.
// Tracks that are neither video nor audio are left out.
media::Participant LiveKitRoom::snapshot(const Remote& r) const {
  media::Participant p;
  if (!r.info.identity.isEmpty())
    p.identity = r.info.identity;
  p.name = r.info.name;
  for (const RemoteTrack& t : r.tracks) {
    if (t.info.type == livekit::TrackType::video)
      p.videoTracks.append(publicationOf(t));
    else if (t.info.type == livekit::TrackType::audio)
      p.audioTracks.append(publicationOf(t));
  }
  return p;
}

// Lists only tracks that are published: one still waiting for the server, or unpublished by it,
// does not appear.
media::Participant LiveKitRoom::localParticipant() const {
  media::Participant p;
  if (!self_.identity.isEmpty())
    p.identity = self_.identity;
  p.name = self_.name;
  if (camera_ && camera_->published)
    p.videoTracks.append(publicationOf(*camera_));
  if (microphone_ && microphone_->published)
    p.audioTracks.append(publicationOf(*microphone_));
  return p;
}

QList<media::Participant> LiveKitRoom::remoteParticipants() const {
  QList<media::Participant> out;
  for (const Remote& r : remotes_)
    out.append(snapshot(r));
  return out;
}

// Blocks while the playback is still being made, and throws again whatever its construction threw.
// Null when there are no connections.
std::shared_ptr<RemoteMedia> LiveKitRoom::remoteMedia() const {
  return remoteMedia_.valid() ? remoteMedia_.get() : nullptr;
}

// Unlike localParticipant(), this also gives the track when it is not published; null without a
// camera.
std::shared_ptr<LiveKitTrack> LiveKitRoom::localCameraTrack() const { return camera_ ? camera_->track : nullptr; }
