/*
 * Runs one room member's signalling session and its publishing side. Frames from the WebSocket go
 * to handlers that negotiate the publisher PeerConnection and tell the room what changed by
 * emitting changed, trackReady, trackUnpublished and gone. A track is announced first and waits in
 * pendingTracks_; a later offer that sends it moves it to tracks and puts its forwarder in
 * publisherRoutes_, the locked map that streaming threads read for each packet. Replies pass
 * through send, which queues them while the socket is away so that resume can deliver them. A lost
 * socket starts the departure timer, and its expiry or a leave request emits gone.
 */
#include "media/Participant.h"

#include "media/MediaServer.h"
#include "media/Room.h"
#include "media/Sdp.h"
#include "media/Signal.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

namespace sim::media {

using namespace signal;

namespace {
// How long a later track's answer waits at most for the offer of an earlier one.
constexpr int kHoldPublishedMs = 2000;
} // namespace

// handleOffer calls this on a temporary Track with only type and payloadType set, so the string
// must not depend on other fields. The result is also extended there with more comma-led fields,
// so it has to end in a complete one, such as "payload=96".
QByteArray Track::rtpCaps() const {
  const QByteArray pt = QByteArray::number(payloadType);
  if (isAudio())
    return "application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,encoding-params=(string)2,"
           "minptime=(string)10,useinbandfec=(string)1,payload=" +
           pt;
  // Retransmission on request (with RTX where the peer has it), as a LiveKit server offers.
  return "application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,rtcp-fb-nack=(boolean)true,"
         "rtcp-fb-nack-pli=(boolean)true,rtcp-fb-ccm-fir=(boolean)true,payload=" +
         pt;
}

// Layers are appended at t.layers_count, so the message must come in zeroed. A video with known
// layers lists those, one with only a size gets a single HIGH layer of that size, and audio or a
// video without a size gets none.
void Track::fill(livekit_TrackInfo& t) const {
  set(t.sid, sid);
  t.type = livekit_TrackType(type);
  set(t.name, name);
  t.muted = muted;
  t.width = width;
  t.height = height;
  t.simulcast = simulcast;
  t.disable_dtx = disableDtx;
  t.source = livekit_TrackSource(source);
  set(t.mime_type, mimeType());
  set(t.mid, mid);
  t.stereo = stereo;
  t.disable_red = disableRed;
  set(t.stream, stream);
  if (!isAudio() && !layers.isEmpty()) {
    for (const Forwarder::Layer& l : layers) {
      // The message holds a fixed array, so layers beyond its size are left out.
      if (t.layers_count == std::size(t.layers))
        break;
      livekit_VideoLayer& out = t.layers[t.layers_count++];
      out.quality = livekit_VideoQuality(l.quality);
      out.width = l.width;
      out.height = l.height;
    }
  } else if (!isAudio() && width && height) {
    t.layers_count = 1;
    t.layers[0].quality = livekit_VideoQuality_HIGH;
    t.layers[0].width = width;
    t.layers[0].height = height;
  }
}

// The room is the QObject parent and so owns the participant. Neither timer runs yet: attach
// starts the ping watch through touch, and onSocketGone starts the departure timer.
Participant::Participant(Room& room, MediaServer& server, const AccessGrant& g, bool isGenerated)
    : QObject(&room), generated(isGenerated), room_(room), server_(server) {
  sid = server.newId(QStringLiteral("PA_"));
  identity = g.identity;
  name = g.name;
  metadata = g.metadata;
  canPublish = g.canPublish;
  canSubscribe = g.canSubscribe;
  canPublishData = g.canPublishData;
  joinedAtMs = QDateTime::currentMSecsSinceEpoch();
  departure_.setSingleShot(true);
  connect(&departure_, &QTimer::timeout, this, [this] { Q_EMIT gone(this, livekit_DisconnectReason_SIGNAL_CLOSE); });
  pingWatch_.setSingleShot(true);
  // Silence is handled like a broken connection: the abort leads to onSocketGone, so the client
  // can still resume until the departure timer runs out.
  connect(&pingWatch_, &QTimer::timeout, this, [this] {
    qInfo().noquote() << "media:" << identity << "sent nothing within the ping timeout";
    dropSignalling();
  });
}

Participant::~Participant() {
  if (socket_) {
    // Signals are cut before the abort, which would otherwise call onSocketGone on an object being
    // destroyed.
    socket_->disconnect(this);
    socket_->abort();
    socket_->deleteLater();
  }
  // Forwarders belong to shared tracks that may outlive this subscriber, so its senders must be
  // taken out of them.
  for (const auto& sub : std::as_const(subscriptions_))
    sub.track->forwarder->removeSink(sub.sender);
}

// Finds published tracks only; handleMute looks through the pending ones itself. Returns null when
// the sid is unknown.
std::shared_ptr<Track> Participant::track(const QString& trackSid) const {
  for (const auto& t : tracks)
    if (t->sid == trackSid)
      return t;
  return nullptr;
}

void Participant::fillInfo(livekit_ParticipantInfo& p, bool disconnected) const {
  set(p.sid, sid);
  set(p.identity, identity);
  set(p.name, name);
  set(p.metadata, metadata);
  // A generated participant counts as active from the start, while a client stays JOINED until one
  // of its peer connections has connected.
  p.state = disconnected
                ? livekit_ParticipantInfo_State_DISCONNECTED
                : (active || generated ? livekit_ParticipantInfo_State_ACTIVE : livekit_ParticipantInfo_State_JOINED);
  // Whole seconds, rounded down: 1700000000123 ms gives 1700000000. The next field keeps the
  // milliseconds.
  p.joined_at = joinedAtMs / 1000;
  p.joined_at_ms = joinedAtMs;
  p.version = version;
  p.has_permission = true;
  p.permission.can_publish = canPublish;
  p.permission.can_subscribe = canSubscribe;
  p.permission.can_publish_data = canPublishData;
  p.is_publisher = !tracks.isEmpty();
  if (disconnected)
    p.disconnect_reason = livekit_DisconnectReason_CLIENT_INITIATED;
  p.tracks_count = 0;
  for (const auto& t : tracks) {
    // Tracks that do not fit the fixed array are left out, though is_publisher above still takes
    // them into account.
    if (p.tracks_count >= pb_size_t(std::size(p.tracks)))
      break;
    t->fill(p.tracks[p.tracks_count++]);
  }
}

// Serves both the first connection and resume. It does not release an earlier socket, so the
// caller must have done that. The touch at the end starts the watch at once, which also catches a
// client that never sends a frame.
void Participant::attach(QWebSocket* socket) {
  socket_ = socket;
  connect(socket, &QWebSocket::binaryMessageReceived, this, &Participant::onMessage);
  connect(socket, &QWebSocket::disconnected, this, &Participant::onSocketGone);
  touch();
}

// The order matters to the client: the reconnect response comes first, then what was queued while
// it was away in its original order, then any subscriber offer still awaiting an answer.
void Participant::resume(QWebSocket* socket) {
  if (socket_) {
    // With its signals still connected, the old socket's abort would run onSocketGone, which
    // clears socket_ and starts the departure timer for a participant that has just come back.
    socket_->disconnect(this);
    socket_->abort();
    socket_->deleteLater();
  }
  departure_.stop();
  attach(socket);
  auto r = response(livekit_SignalResponse_reconnect_tag);
  r->message.reconnect.has_client_configuration = true;
  r->message.reconnect.client_configuration.resume_connection = livekit_ClientConfigSetting_ENABLED;
  r->message.reconnect.has_server_info = true;
  set(r->message.reconnect.server_info.version, QByteArrayLiteral("1.8.0"));
  r->message.reconnect.server_info.protocol = 16;
  send(*r);
  // These are already encoded, so they go straight to the socket rather than through send. The
  // queue is emptied first, leaving it ready for the next loss.
  const QList<QByteArray> held = std::exchange(held_, {});
  for (const QByteArray& b : held)
    socket_->sendBinaryMessage(b);
  // An offer whose answer may have been lost with the old socket.
  if (subscriberOfferOut_ && !lastSubscriberOffer_.isEmpty()) {
    auto o = response(livekit_SignalResponse_offer_tag);
    set(o->message.offer.type, QByteArrayLiteral("offer"));
    set(o->message.offer.sdp, lastSubscriberOffer_);
    send(*o);
  }
  qInfo().noquote() << "media:" << identity << "resumed in" << room_.name;
}

// The socket's signals stay connected here, unlike in disconnectClient, so onSocketGone follows
// and the participant may resume.
void Participant::dropSignalling() {
  if (socket_)
    socket_->abort();
}

// VANTIK_SIM_MEDIA_DEBUG=1 logs every description the room sends and receives.
bool debugSdp() {
  // The environment is read once, at the first call; later changes to the variable have no effect.
  static const bool on = !qEnvironmentVariableIsEmpty("VANTIK_SIM_MEDIA_DEBUG");
  return on;
}

void Participant::send(const livekit_SignalResponse& message) {
  if (debugSdp() && (message.which_message == livekit_SignalResponse_offer_tag ||
                     message.which_message == livekit_SignalResponse_answer_tag))
    qInfo().noquote() << "media: to" << identity << "\n" << message.message.offer.sdp;
  // Zero bytes for a response that has a message chosen means the encoding failed, and nothing is
  // sent or queued.
  const QByteArray bytes = encode(message);
  if (bytes.isEmpty() && message.which_message != 0)
    return;
  // While the socket is away up to 500 messages wait for resume, and further ones are dropped. A
  // generated participant has no client to come back for them, so nothing is queued for it.
  if (socket_ && socket_->state() == QAbstractSocket::ConnectedState)
    socket_->sendBinaryMessage(bytes);
  else if (!generated && held_.size() < 500)
    held_.append(bytes);
}

// Ends the session for good, with a leave message first if asked for, so that the client knows not
// to reconnect. Without a socket it does nothing.
void Participant::disconnectClient(int reason, bool notify) {
  if (socket_) {
    if (notify) {
      auto r = response(livekit_SignalResponse_leave_tag);
      r->message.leave.can_reconnect = false;
      r->message.leave.reason = livekit_DisconnectReason(reason);
      r->message.leave.action = livekit_LeaveRequest_Action_DISCONNECT;
      send(*r);
    }
    // The close must not reach onSocketGone, which would start the departure timer as if the
    // client might resume.
    socket_->disconnect(this);
    socket_->close();
  }
}

// Starting a running single-shot timer begins its interval again, so the watch fires only after a
// full quiet period: 15 gives 15000 ms. A timeout of zero or less leaves the watch off.
void Participant::touch() {
  if (server_.pingTimeoutSecs > 0)
    pingWatch_.start(server_.pingTimeoutSecs * 1000);
}

// Runs inside the socket's own signal, hence deleteLater instead of delete. Tracks and peer
// connections are left alone, so a client that resumes in time finds them as they were.
void Participant::onSocketGone() {
  if (socket_)
    socket_->deleteLater();
  socket_ = nullptr;
  pingWatch_.stop();
  departure_.start(server_.departureTimeoutMs);
  qInfo().noquote() << "media:" << identity << "lost its signalling in" << room_.name;
}

void Participant::onMessage(const QByteArray& frame) {
  // Comes before decoding, so even a frame that cannot be decoded counts as a sign of life.
  touch();
  const auto req = decodeRequest(frame);
  if (!req)
    return;
  const livekit_SignalRequest& r = *req;
  switch (r.which_message) {
  case livekit_SignalRequest_offer_tag:
    handleOffer(bytes(r.message.offer.sdp), r.message.offer.id);
    break;
  case livekit_SignalRequest_answer_tag:
    handleAnswer(bytes(r.message.answer.sdp));
    break;
  case livekit_SignalRequest_trickle_tag:
    handleTrickle(bytes(r.message.trickle.candidateInit), r.message.trickle.target);
    break;
  case livekit_SignalRequest_add_track_tag:
    handleAddTrack(r);
    break;
  case livekit_SignalRequest_mute_tag:
    handleMute(str(r.message.mute.sid), r.message.mute.muted);
    break;
  case livekit_SignalRequest_subscription_tag:
    handleSubscription(r);
    break;
  case livekit_SignalRequest_track_setting_tag:
    handleTrackSettings(r);
    break;
  case livekit_SignalRequest_leave_tag:
    qInfo().noquote() << "media:" << identity << "left" << room_.name;
    // The client will close its socket after leaving, and that must not start the departure timer
    // as well.
    if (socket_)
      socket_->disconnect(this);
    Q_EMIT gone(this, livekit_DisconnectReason_CLIENT_INITIATED);
    break;
  case livekit_SignalRequest_ping_tag: {
    auto p = response(livekit_SignalResponse_pong_tag);
    p->message.pong = r.message.ping;
    send(*p);
    break;
  }
  case livekit_SignalRequest_ping_req_tag: {
    auto p = response(livekit_SignalResponse_pong_resp_tag);
    // The client's own timestamp goes back to it, so it can work out the round trip without
    // comparing clocks.
    p->message.pong_resp.last_ping_timestamp = r.message.ping_req.timestamp;
    p->message.pong_resp.timestamp = QDateTime::currentMSecsSinceEpoch();
    send(*p);
    break;
  }
  default:
    break; // settings this room does not act on (layers, quality, metadata, sync state)
  }
}

// Only the publisher role gets sinks for incoming RTP. The result is parented to this participant,
// and its first connected signal, whichever role it has, marks the participant active.
PeerConnection* Participant::makeConnection(const QString& role) {
  PeerConnection::Options o;
  o.name = identity + QLatin1Char('-') + role;
  o.localAddresses = server_.localAddresses();
  if (role == QLatin1String("subscriber"))
    o.sendLoss = server_.subscriberLoss;
  if (role == QLatin1String("publisher")) {
    // Transport-wide congestion feedback: without it a browser never learns that the link
    // carries more than its start rate, and keeps its camera at a low layer.
    o.answerExtensions = {sdp::kTransportCc};
    // Streaming threads: find the track of the section without touching Qt objects.
    auto byMid = publisherRoutes_;
    // The lambda holds its own shared pointer to the map and mutex, so both stay valid for
    // streaming threads even if the participant goes first. It returns a shared forwarder and lets
    // go of the lock, so packets are forwarded without holding it and a track removed meanwhile
    // keeps its forwarder until the call returns.
    const auto route = [byMid](const QByteArray& mid) {
      std::lock_guard lock(byMid->first);
      return byMid->second.value(mid);
    };
    o.rtpSink = [route](const QByteArray& mid, GstBuffer* buffer) {
      if (const std::shared_ptr<Forwarder> f = route(mid))
        f->forward(buffer);
    };
    // As a LiveKit server does: gaps are asked for again and the resends forwarded as they come.
    o.lateRtpSink = [route](const QByteArray& mid, GstBuffer* buffer) {
      if (const std::shared_ptr<Forwarder> f = route(mid))
        f->forwardLate(buffer);
    };
    o.arrivalLoss = server_.publisherLoss;
  }
  auto* pc = new PeerConnection(o, this);
  const int target =
      role == QLatin1String("publisher") ? livekit_SignalTarget_PUBLISHER : livekit_SignalTarget_SUBSCRIBER;
  connect(
      pc, &PeerConnection::localCandidate, this,
      [this, target](int mline, const QByteArray& mid, const QByteArray& c) { sendCandidate(target, mline, mid, c); });
  connect(pc, &PeerConnection::negotiationFailed, this, [this, role](const QString& why) {
    qWarning().noquote() << "media:" << identity << role << "negotiation failed:" << why;
  });
  connect(pc, &PeerConnection::connected, this, [this] {
    // Both connections lead here, and a connection may report more than once; the flag makes the
    // room hear of it a single time.
    if (!active) {
      active = true;
      ++version;
      Q_EMIT changed(this);
    }
  });
  return pc;
}

// Builds the JSON form of a browser's ICE candidate, for example
// {"candidate":"...","sdpMLineIndex":0,"sdpMid":"0"}; sdpMid is left out when empty.
void Participant::sendCandidate(int target, int mline, const QByteArray& mid, const QByteArray& candidate) {
  QJsonObject init{{QStringLiteral("candidate"), QString::fromLatin1(candidate)},
                   {QStringLiteral("sdpMLineIndex"), mline}};
  if (!mid.isEmpty())
    init.insert(QStringLiteral("sdpMid"), QString::fromLatin1(mid));
  auto r = response(livekit_SignalResponse_trickle_tag);
  set(r->message.trickle.candidateInit, QJsonDocument(init).toJson(QJsonDocument::Compact));
  r->message.trickle.target = livekit_SignalTarget(target);
  send(*r);
}

// Creates the connection at the first offer; later offers renegotiate on the same one. The id and
// offer queues move in step: handleOffer appends to both, and an answer or a failure takes the
// front of both. If offers 4 and 5 are queued and 4 fails, its entries go and the next answer
// carries id 5.
void Participant::ensurePublisher() {
  if (publisher_)
    return;
  publisher_ = makeConnection(QStringLiteral("publisher"));
  // An offer that could not be answered gets no answer: the next answer is for the next offer.
  connect(publisher_, &PeerConnection::negotiationFailed, this, [this] {
    if (!publisherOfferIds_.isEmpty())
      publisherOfferIds_.removeFirst();
    if (!publisherOffers_.isEmpty())
      publisherOffers_.removeFirst();
  });
  connect(publisher_, &PeerConnection::localDescriptionReady, this, [this](const QString& type, const QByteArray& sdp) {
    if (type != QLatin1String("answer"))
      return;
    auto r = response(livekit_SignalResponse_answer_tag);
    set(r->message.answer.type, QByteArrayLiteral("answer"));
    // Answers come in the order of the offers; clients match them by the offer's id.
    r->message.answer.id = publisherOfferIds_.isEmpty() ? 0 : publisherOfferIds_.takeFirst();
    // The connection was given the trimmed offer, so simulcast and retransmission are matched
    // against the client's full one, kept in the queue for this.
    const QByteArray offer =
        publisherOffers_.isEmpty() ? publisher_->remoteDescription() : publisherOffers_.takeFirst();
    set(r->message.answer.sdp,
        sdp::acceptRetransmission(
            sdp::acceptSimulcast(sdp::addExtension(sdp, publisher_->remoteDescription(), sdp::kMid), offer), offer));
    if (debugSdp())
      qInfo().noquote() << "media: answer to" << identity << "\n" << QByteArray(r->message.answer.sdp);
    send(*r);
  });
}

// The steps build on each other: the publisher must exist before tracks are mapped, tracks need
// their mid before simulcast can find them, and formats and resends are set before the answer is
// made.
void Participant::handleOffer(const QByteArray& sdp, quint32 id) {
  ensurePublisher();
  publisherOfferIds_.append(id);
  publisherOffers_.append(sdp);
  const QByteArray trimmed = sdp::trimPublisherOffer(sdp);
  if (debugSdp())
    qInfo().noquote() << "media: offer from" << identity << "\n" << sdp << "\ntrimmed:\n" << trimmed;
  mapPublishedTracks(trimmed);
  // Takes the untrimmed offer, whereas the mapping above works on the trimmed one.
  takeSimulcast(sdp);
  // Receiving sections answer with their one format. The answer keeps the mid header
  // extension: libwebrtc names no SSRC for a simulcast track, so its stream is placed by mid.
  QHash<QByteArray, QByteArray> prefs;
  for (const sdp::Media& m : sdp::parse(trimmed)) {
    const bool audio = m.kind == "audio";
    if ((!audio && m.kind != "video") || !sdp::isActive(m))
      continue;
    const int pt = sdp::payloadFor(m, audio ? "opus" : "VP8");
    // Without a payload type for Opus or VP8 the section gets no format preference.
    if (pt < 0)
      continue;
    Track format;
    format.type = audio ? livekit_TrackType_AUDIO : livekit_TrackType_VIDEO;
    format.payloadType = pt;
    QByteArray caps = format.rtpCaps();
    // An extension missing from the offer reads as 0, which is no valid id. With id 3 the caps
    // gain ",extmap-3=(string)" and the extension's URI.
    if (const int twcc = m.extmap.value(sdp::kTransportCc); twcc > 0)
      caps += ",extmap-" + QByteArray::number(twcc) + "=(string)" + sdp::kTransportCc +
              ",rtcp-fb-transport-cc=(boolean)true";
    if (const int midExt = m.extmap.value("urn:ietf:params:rtp-hdrext:sdes:mid"); midExt > 0)
      publisher_->setMidExtension(midExt);
    prefs.insert(m.mid, caps);
  }
  publisher_->setResends(sdp::resendsOf(sdp));
  publisher_->answerOffer(trimmed, prefs);
  // Candidates that came before the first offer had no connection to go to; they are added now, in
  // the order they arrived.
  for (const auto& [mline, c] : std::exchange(earlyPublisherCandidates_, {}))
    publisher_->addRemoteCandidate(mline, c);
  // The client has made its offer: a request to offer again is no longer lost.
  sinceUnofferedTrack_.invalidate();
  // Tracks whose announcement waited for this offer can now be announced, so the client makes
  // another offer for them.
  releaseHeldPublished();
}

// Switches a published video track to layered forwarding when its section offers at least two
// stream ids and the header extension that carries them. Otherwise the track keeps its single
// stream. It finds tracks by mid, so mapPublishedTracks must have run on the same offer.
void Participant::takeSimulcast(const QByteArray& offer) {
  const auto sends = sdp::simulcastSends(offer);
  for (const sdp::Media& m : sdp::parse(offer)) {
    const QList<QByteArray> rids = sends.value(m.mid);
    const int ext = m.extmap.value("urn:ietf:params:rtp-hdrext:sdes:rtp-stream-id");
    if (rids.size() < 2 || ext <= 0)
      continue;
    for (const auto& t : std::as_const(tracks)) {
      if (t->mid != m.mid || t->isAudio())
        continue;
      // LiveKit's clients name the layers q, h and f, lowest first.
      QList<Forwarder::Layer> layers;
      for (qsizetype i = 0; i < rids.size(); ++i) {
        const QByteArray& rid = rids[i];
        // Known names map directly, so q, h, f give 0, 1, 2. Others go by position, capped at 2:
        // a, b, c, d give 0, 1, 2, 2.
        Forwarder::Layer l{rid, rid == "q" ? 0 : rid == "h" ? 1 : rid == "f" ? 2 : int(qMin<qsizetype>(i, 2))};
        // The offer names the layers without sizes, so these come from the add-track request,
        // matched by quality.
        for (const Forwarder::Layer& announced : std::as_const(t->layers))
          if (announced.quality == l.quality) {
            l.width = announced.width;
            l.height = announced.height;
          }
        layers.append(l);
      }
      t->simulcast = true;
      t->forwarder->setLayerKeyFrameRequester(publisher_->streamKeyFrameRequester());
      t->forwarder->setSimulcast(ext, layers);
    }
  }
}

// Works in two passes: the sections are read first and the changes collected, then applied.
// Signals are emitted last, so a receiver sees the track list, routes and version already up to
// date.
void Participant::mapPublishedTracks(const QByteArray& offer) {
  const QList<sdp::Media> media = sdp::parse(offer);
  QList<std::shared_ptr<Track>> nowReady;
  QList<std::shared_ptr<Track>> unpublished;
  for (const sdp::Media& m : media) {
    if (m.kind != "audio" && m.kind != "video")
      continue;
    const bool sending = sdp::isActive(m) && (m.direction == "sendonly" || m.direction == "sendrecv");
    // A section that stopped sending ends the track that was on it.
    for (const auto& t : tracks)
      if (t->mid == m.mid && (!sending || (!m.msidTrack.isEmpty() && m.msidTrack != t->cid.toUtf8())))
        unpublished.append(t);
    if (!sending)
      continue;
    // The section's track id normally equals the cid the client announced. Taking the track out of
    // the pending ones keeps two sections from claiming it.
    std::shared_ptr<Track> t = pendingTracks_.take(QString::fromUtf8(m.msidTrack));
    if (!t) {
      // Fall back on the kind when the section's track id is not the one announced.
      for (auto it = pendingTracks_.begin(); it != pendingTracks_.end(); ++it)
        if ((*it)->isAudio() == (m.kind == "audio")) {
          t = *it;
          pendingTracks_.erase(it);
          break;
        }
    }
    // The usual case in a renegotiation: the section's track was published by an earlier offer and
    // nothing new is pending for it.
    if (!t)
      continue;
    t->mid = m.mid;
    t->payloadType = sdp::payloadFor(m, t->isAudio() ? "opus" : "VP8");
    nowReady.append(t);
  }
  // Removal has to come before insertion. When a new track replaces another on the same mid,
  // removing afterwards would delete the route just made for the new one.
  for (const auto& t : unpublished) {
    tracks.removeAll(t);
    std::lock_guard lock(publisherRoutes_->first);
    publisherRoutes_->second.remove(t->mid);
  }
  for (const auto& t : nowReady) {
    {
      std::lock_guard lock(publisherRoutes_->first);
      publisherRoutes_->second.insert(t->mid, t->forwarder);
    }
    // Lets the forwarder ask this publisher for a key frame on the track's own section.
    t->forwarder->setKeyFrameRequester(publisher_->keyFrameRequester(t->mid));
    tracks.append(t);
    t->ready = true;
  }
  // One version step covers the whole offer, however many tracks came or went; an offer that
  // changes none stays silent.
  if (!nowReady.isEmpty() || !unpublished.isEmpty()) {
    ++version;
    Q_EMIT changed(this);
  }
  for (const auto& t : unpublished)
    Q_EMIT trackUnpublished(this, t->sid);
  for (const auto& t : nowReady)
    Q_EMIT trackReady(this, t);
}

void Participant::handleTrickle(const QByteArray& candidateInit, int target) {
  const QJsonObject o = QJsonDocument::fromJson(candidateInit).object();
  const QByteArray candidate = o.value(QStringLiteral("candidate")).toString().toUtf8();
  if (candidate.isEmpty())
    return; // end of candidates
  // Any target other than SUBSCRIBER is taken as the publisher.
  PeerConnection* pc = target == livekit_SignalTarget_SUBSCRIBER ? subscriber_ : publisher_;
  // A missing index reads as -1 and is then looked up by sdpMid, which needs a connection to ask.
  int mline = o.value(QStringLiteral("sdpMLineIndex")).toInt(-1);
  if (pc && mline < 0)
    mline = pc->lineForMid(o.value(QStringLiteral("sdpMid")).toString().toUtf8());
  if (mline < 0)
    mline = 0; // bundled: every section shares the first transport
  // The client may trickle before its first offer is handled; handleOffer adds these later.
  // Candidates for a subscriber connection that does not exist are dropped.
  if (!pc && target == livekit_SignalTarget_PUBLISHER) {
    earlyPublisherCandidates_.append({mline, candidate});
    return;
  }
  if (pc)
    pc->addRemoteCandidate(mline, candidate);
}

// Only registers and announces the track. It is published once an offer contains it, and until
// then the room gets no signal about it.
void Participant::handleAddTrack(const livekit_SignalRequest& r) {
  const livekit_AddTrackRequest& a = r.message.add_track;
  const QString cid = str(a.cid);
  if (!canPublish || a.type == livekit_TrackType_DATA) {
    qWarning().noquote() << "media:" << identity << "may not publish" << cid;
    return;
  }
  auto t = std::make_shared<Track>();
  t->sid = server_.newId(QStringLiteral("TR_"));
  t->cid = cid;
  t->name = str(a.name);
  t->stream = str(a.stream);
  t->type = a.type;
  t->source = a.source;
  t->muted = a.muted;
  t->stereo = a.stereo;
  t->disableDtx = a.disable_dtx;
  t->disableRed = a.disable_red;
  t->width = a.width;
  t->height = a.height;
  // The stream id stays empty here; takeSimulcast builds the final layers from the offer and
  // copies the sizes from these.
  for (pb_size_t i = 0; i < a.layers_count; ++i)
    t->layers.append({{}, int(a.layers[i].quality), a.layers[i].width, a.layers[i].height});
  // Must be worked out before the insert below, or the new track would itself count as the earlier
  // one. If a camera is announced at 0 ms and a microphone is added at 100 ms, the microphone is
  // held until the camera's offer arrives or 2000 ms have passed since it was held.
  const bool earlierUnoffered =
      !pendingTracks_.isEmpty() && sinceUnofferedTrack_.isValid() && sinceUnofferedTrack_.elapsed() < kHoldPublishedMs;
  pendingTracks_.insert(cid, t);
  if (!earlierUnoffered) {
    sinceUnofferedTrack_.start();
    sendTrackPublished(*t);
    return;
  }
  // The first track in the queue starts one timer for the whole batch. If an offer empties the
  // queue sooner, the timer finds nothing to release.
  heldPublished_.append(t);
  // A client that never offers the earlier track still hears about this one.
  if (heldPublished_.size() == 1)
    QTimer::singleShot(kHoldPublishedMs, this, &Participant::releaseHeldPublished);
}

void Participant::sendTrackPublished(const Track& t) {
  auto out = response(livekit_SignalResponse_track_published_tag);
  set(out->message.track_published.cid, t.cid);
  out->message.track_published.has_track = true;
  t.fill(out->message.track_published.track);
  send(*out);
}

// Sending these opens a new waiting period, so a track added right after them is held behind their
// offer in turn. The queue is emptied before sending.
void Participant::releaseHeldPublished() {
  const QList<std::shared_ptr<Track>> held = std::exchange(heldPublished_, {});
  if (!held.isEmpty())
    sinceUnofferedTrack_.start();
  for (const std::shared_ptr<Track>& t : held)
    sendTrackPublished(*t);
}

void Participant::handleMute(const QString& trackSid, bool muted) {
  std::shared_ptr<Track> t = track(trackSid);
  if (!t) {
    // A track not yet offered only stores the state. The room learns it when the track is
    // published, so neither the version nor a signal is needed.
    for (const auto& p : std::as_const(pendingTracks_))
      if (p->sid == trackSid)
        t = p;
    if (t)
      t->muted = muted;
    return;
  }
  // Repeating the current state causes no version step and no update to the room.
  if (t->muted == muted)
    return;
  t->muted = muted;
  ++version;
  Q_EMIT changed(this);
}

// A generated track has no client offer to wait for, so it is ready at once and its sid serves as
// cid and mid too, which keeps both distinct. No signal is emitted here; telling the room is left
// to the caller.
std::shared_ptr<Track> Participant::addGeneratedTrack(int type, const QString& trackName, int payloadType, quint32 w,
                                                      quint32 h) {
  auto t = std::make_shared<Track>();
  t->sid = server_.newId(QStringLiteral("TR_"));
  t->cid = t->sid;
  t->name = trackName;
  t->type = type;
  t->source = type == livekit_TrackType_AUDIO ? livekit_TrackSource_MICROPHONE : livekit_TrackSource_CAMERA;
  t->width = w;
  t->height = h;
  t->payloadType = payloadType;
  t->mid = t->sid.toUtf8();
  t->ready = true;
  tracks.append(t);
  return t;
}

} // namespace sim::media
