/*
 * Plays the part of a LiveKit room server inside the simulator: it admits clients by token, keeps
 * the rooms and offers tests calls to act on them. checkJoin() can refuse a request with an HTTP
 * answer before the upgrade; accept() then verifies the token again on the connected socket and
 * either resumes a participant or creates one. Rooms come into being on demand in roomFor() and go
 * once onRoomEmpty() finds them still empty. Generated participants join through
 * publishTestParticipant() without a token or socket.
 */
#include "media/MediaServer.h"

#include "BackendSim.h"
#include "media/Participant.h"
#include "media/Room.h"
#include "media/Signal.h"
#include "media/TestPublisher.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QWebSocket>

#include <gst/gst.h>

namespace sim::media {
namespace {

// "/rtc" and "/rtc/v1", also under a prefix (clients append them to the URL they are given).
enum class Path { None, V0, V1 };
// Matching with the leading slash accepts "/media/rtc" but not "/myrtc".
Path rtcPath(const QString& path) {
  if (path == QLatin1String("/rtc") || path.endsWith(QLatin1String("/rtc")))
    return Path::V0;
  if (path == QLatin1String("/rtc/v1") || path.endsWith(QLatin1String("/rtc/v1")))
    return Path::V1;
  return Path::None;
}

// The scheme is matched with exact case. Any other header yields an empty string, which makes the
// callers turn to the access_token query parameter.
QString bearerOf(const QByteArray& header) {
  return header.startsWith("Bearer ") ? QString::fromLatin1(header.mid(7)).trimmed() : QString();
}

// The URL-safe alphabet without padding lets the result stand in ids and queries unescaped; 8
// bytes give 11 characters and 32 give 43.
QString randomToken(int bytes) {
  QByteArray b(bytes, Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(b.data()), bytes / 4);
  return QString::fromLatin1(b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

// The simulator owns the server as a child, and the object name set here is what of() searches
// for. The key and secret are new for each instance unless setApiCredentials() replaces them.
MediaServer::MediaServer(BackendSim& sim) : QObject(&sim), sim_(sim) {
  setObjectName(QStringLiteral("media"));
  if (!gst_is_initialized())
    gst_init(nullptr, nullptr);
  apiKey_ = QStringLiteral("sim-") + randomToken(8);
  apiSecret_ = randomToken(32).toLatin1();
  connect(&sim, &BackendSim::webSocketConnected, this, &MediaServer::accept);
  sim.addUpgradeCheck([this](const Request& r) { return checkJoin(r); });
}

MediaServer::~MediaServer() {
  for (Room* r : std::as_const(rooms_))
    delete r;
  rooms_.clear();
}

MediaServer* MediaServer::of(BackendSim& sim) {
  return sim.findChild<MediaServer*>(QStringLiteral("media"), Qt::FindDirectChildrenOnly);
}

// An empty argument keeps the present value. Tokens signed earlier are checked against the new
// pair from now on.
void MediaServer::setApiCredentials(const QString& key, const QByteArray& secret) {
  if (!key.isEmpty())
    apiKey_ = key;
  if (!secret.isEmpty())
    apiSecret_ = secret;
}

QString MediaServer::newId(const QString& prefix) { return prefix + randomToken(9); }

// A negative ttlSecs makes a token that has already expired. Its start is moved back as well, to
// stay 60 seconds before the end: at now = 1000, a ttl of -30 gives 910 to 970.
QString MediaServer::mintToken(const QString& room, const QString& identity, const QString& name,
                               qint64 ttlSecs) const {
  AccessGrant g;
  g.apiKey = apiKey_;
  g.identity = identity;
  g.name = name;
  g.room = room;
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  g.notBefore = ttlSecs < 0 ? now + ttlSecs - 60 : now;
  g.expiresAt = now + ttlSecs;
  return signAccessToken(g, apiSecret_);
}

// Returning nullopt means no objection, either because the path is not an rtc one or because the
// join is acceptable; a Response is the refusal.
std::optional<Response> MediaServer::checkJoin(const Request& r) const {
  QString path = r.path;
  // The validation endpoint gets the same checks as the join itself, so the suffix of 9 characters
  // is cut off before the path is matched.
  if (path.endsWith(QLatin1String("/validate")))
    path.chop(9);
  const Path rtc = rtcPath(path);
  if (rtc == Path::None)
    return std::nullopt;
  QString token = bearerOf(r.header("Authorization"));
  if (token.isEmpty())
    token = r.queryValue(QStringLiteral("access_token"));
  const TokenCheck check = verifyAccessToken(token, apiKey_, apiSecret_, QDateTime::currentSecsSinceEpoch());
  if (!check.grant)
    return Response::raw(check.error.toUtf8(), "text/plain", 401);
  if (rtc == Path::V1) {
    // The raw query is still percent-encoded, so the value is decoded here. If the parameter is
    // repeated, the last one counts.
    QByteArray value;
    for (const auto& [k, v] : r.rawQuery())
      if (k == "join_request")
        value = QByteArray::fromPercentEncoding(v);
    const auto join = signal::decodeJoinRequest(value);
    if (!join)
      return Response::raw("could not read the join request", "text/plain", 400);
    // One connection for publishing and subscribing is not offered. A 404 here, and at the
    // validation endpoint the client asks next, sends it back on /rtc with a publisher and a
    // subscriber connection.
    if (join->has_publisher_offer)
      return Response::raw("single peer connection is not supported", "text/plain", 404);
  }
  return std::nullopt;
}

Room* MediaServer::room(const QString& name) const { return rooms_.value(name); }

// The queued connection keeps a room from being removed in the middle of its own signal, and
// leaves time for somebody to join before onRoomEmpty() looks.
Room* MediaServer::roomFor(const QString& name) {
  if (Room* r = rooms_.value(name))
    return r;
  auto* r = new Room(*this, name);
  rooms_.insert(name, r);
  connect(r, &Room::empty, this, &MediaServer::onRoomEmpty, Qt::QueuedConnection);
  return r;
}

// The state is checked again because the signal arrives late: the room may have been filled
// meanwhile, or may no longer be the one registered under its name.
void MediaServer::onRoomEmpty(Room* r) {
  if (!r->participants().isEmpty() || rooms_.value(r->name) != r)
    return;
  rooms_.remove(r->name);
  r->deleteLater();
}

// `who` may be a sid or an identity; a matching sid wins.
Participant* MediaServer::participant(const QString& roomName, const QString& who) const {
  Room* r = room(roomName);
  if (!r)
    return nullptr;
  if (Participant* p = r->bySid(who))
    return p;
  return r->byIdentity(who);
}

void MediaServer::accept(QWebSocket* socket) {
  const QUrl url = socket->requestUrl();
  const Path path = rtcPath(url.path());
  if (path == Path::None)
    return; // another area's endpoint
  const QUrlQuery query(url);
  QString token = bearerOf(socket->request().rawHeader("Authorization"));
  if (token.isEmpty())
    token = query.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
  // checkJoin() passes nothing on to the socket, so the token is verified again to get the grant,
  // which names the room and the identity used below.
  const TokenCheck check = verifyAccessToken(token, apiKey_, apiSecret_, QDateTime::currentSecsSinceEpoch());
  if (!check.grant) {
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, check.error);
    socket->deleteLater();
    return;
  }
  // Only "1" asks to reconnect and only "0" turns automatic subscription off, so a missing
  // parameter means a fresh join with automatic subscription.
  bool reconnect = query.queryItemValue(QStringLiteral("reconnect")) == QLatin1String("1");
  QString resumeSid = query.queryItemValue(QStringLiteral("sid"));
  bool autoSubscribe = query.queryItemValue(QStringLiteral("auto_subscribe")) != QLatin1String("0");
  if (path == Path::V1) {
    const auto join =
        signal::decodeJoinRequest(query.queryItemValue(QStringLiteral("join_request"), QUrl::FullyDecoded).toLatin1());
    // A readable join request replaces all three query values. Without connection settings in it,
    // automatic subscription stays on.
    if (join) {
      reconnect = join->reconnect;
      resumeSid = signal::str(join->participant_sid);
      autoSubscribe = !join->has_connection_settings || join->connection_settings.auto_subscribe;
    }
  }
  const AccessGrant& g = *check.grant;
  if (reconnect) {
    // Uses room() and not roomFor(), so a failed resume does not create a room.
    Room* r = room(g.room);
    Participant* p = r ? r->bySid(resumeSid) : nullptr;
    // The sid alone is not enough: the identity in the token must match too, so a client can
    // resume only its own session. Generated participants have no session to resume.
    if (p && p->identity == g.identity && !p->generated) {
      p->resume(socket);
      return;
    }
    // Nothing to resume: the client starts over with a new join.
    auto leave = signal::response(livekit_SignalResponse_leave_tag);
    leave->message.leave.can_reconnect = true;
    leave->message.leave.reason = livekit_DisconnectReason_STATE_MISMATCH;
    leave->message.leave.action = livekit_LeaveRequest_Action_RECONNECT;
    socket->sendBinaryMessage(signal::encode(*leave));
    socket->close();
    socket->deleteLater();
    return;
  }
  Room* r = roomFor(g.room);
  // An identity is present once per room, so the earlier participant leaves before the new one is
  // created. Should that empty the room, the queued onRoomEmpty() runs only after the join below.
  if (Participant* old = r->byIdentity(g.identity))
    r->remove(old, livekit_DisconnectReason_DUPLICATE_IDENTITY);
  auto* p = new Participant(*r, *this, g);
  p->autoSubscribe = autoSubscribe;
  // As a child of the participant, the socket is deleted along with it. It is attached before the
  // join, so the participant already has its connection when the room takes it in.
  socket->setParent(p);
  p->attach(socket);
  r->join(p);
}

// The packet counters are quint64 and go in as double, which holds them exactly up to 2^53. A
// generated participant has no socket and is reported as connected.
QJsonObject MediaServer::describe() const {
  QJsonArray rooms;
  for (Room* r : rooms_) {
    QJsonArray people;
    for (Participant* p : r->participants()) {
      QJsonArray tracks;
      for (const auto& t : p->tracks)
        tracks.append(
            QJsonObject{{QStringLiteral("sid"), t->sid},
                        {QStringLiteral("name"), t->name},
                        {QStringLiteral("kind"), t->isAudio() ? QStringLiteral("audio") : QStringLiteral("video")},
                        {QStringLiteral("mime_type"), QString::fromLatin1(t->mimeType())},
                        {QStringLiteral("muted"), t->muted},
                        {QStringLiteral("received_packets"), double(t->forwarder->received())},
                        {QStringLiteral("forwarded_packets"), double(t->forwarder->forwarded())},
                        {QStringLiteral("recovered_packets"), double(t->forwarder->recovered())},
                        {QStringLiteral("subscribers"), t->forwarder->sinkCount()},
                        {QStringLiteral("layers"), t->forwarder->describeLayers()}});
      people.append(
          QJsonObject{{QStringLiteral("sid"), p->sid},
                      {QStringLiteral("identity"), p->identity},
                      {QStringLiteral("name"), p->name},
                      {QStringLiteral("generated"), p->generated},
                      {QStringLiteral("active"), p->active},
                      {QStringLiteral("signal_connected"), p->generated || p->signalConnected()},
                      {QStringLiteral("tracks"), tracks},
                      {QStringLiteral("retransmitted_packets"), double(p->retransmittedPackets())},
                      {QStringLiteral("nacked_packets"), double(p->nackedPackets())},
                      {QStringLiteral("unrecovered_packets"), double(p->unrecoveredPackets())},
                      {QStringLiteral("subscriptions"), QJsonArray::fromStringList(p->subscribedTrackSids())}});
    }
    rooms.append(QJsonObject{
        {QStringLiteral("sid"), r->sid}, {QStringLiteral("name"), r->name}, {QStringLiteral("participants"), people}});
  }
  return QJsonObject{{QStringLiteral("rooms"), rooms}};
}

// Returns false for an unknown participant and for a generated one, which has no signalling
// connection to drop.
bool MediaServer::dropSignalling(const QString& roomName, const QString& who) {
  Participant* p = participant(roomName, who);
  if (!p || p->generated)
    return false;
  p->dropSignalling();
  return true;
}

// Unlike dropSignalling(), this works on generated participants too.
bool MediaServer::removeParticipant(const QString& roomName, const QString& who) {
  Participant* p = participant(roomName, who);
  if (!p)
    return false;
  p->room().remove(p, livekit_DisconnectReason_PARTICIPANT_REMOVED);
  return true;
}

// Sends a single entry, for the high quality, with the given flag. Returns false without sending
// if the participant is unknown or generated, or does not have the track.
bool MediaServer::sendSubscribedQuality(const QString& roomName, const QString& who, const QString& trackSid,
                                        bool enabled) {
  Participant* p = participant(roomName, who);
  if (!p || p->generated || !p->track(trackSid))
    return false;
  auto r = signal::response(livekit_SignalResponse_subscribed_quality_update_tag);
  signal::set(r->message.subscribed_quality_update.track_sid, trackSid);
  // The count tells the encoder how many entries of the array are filled, so it has to match the
  // one set below.
  r->message.subscribed_quality_update.subscribed_qualities_count = 1;
  r->message.subscribed_quality_update.subscribed_qualities[0].quality = livekit_VideoQuality_HIGH;
  r->message.subscribed_quality_update.subscribed_qualities[0].enabled = enabled;
  p->send(*r);
  return true;
}

// Anyone already in the room under this identity is replaced, as with a real join. Returns the new
// participant's sid, or an empty string if the media does not start.
QString MediaServer::publishTestParticipant(const QString& roomName, const QString& identity, double toneHz, int width,
                                            int height) {
  Room* r = roomFor(roomName);
  if (Participant* old = r->byIdentity(identity))
    r->remove(old, livekit_DisconnectReason_DUPLICATE_IDENTITY);
  // The grant is filled in directly and never signed or verified, so it needs no key or times.
  AccessGrant g;
  g.identity = identity;
  g.name = identity;
  g.room = roomName;
  g.canSubscribe = false;
  auto* p = new Participant(*r, *this, g, true);
  p->autoSubscribe = false;
  auto audio =
      p->addGeneratedTrack(livekit_TrackType_AUDIO, QStringLiteral("tone"), TestPublisher::kAudioPayload, 0, 0);
  auto video = p->addGeneratedTrack(livekit_TrackType_VIDEO, QStringLiteral("pattern"), TestPublisher::kVideoPayload,
                                    quint32(width), quint32(height));
  // The tracks are added first because the publisher feeds its packets straight into their
  // forwarders.
  auto* media = new TestPublisher(audio->forwarder, video->forwarder, toneHz, width, height, p);
  if (!media->isRunning()) {
    delete p;
    return {};
  }
  // Done last, so that the room is handed a generated participant only when its media is already
  // running.
  r->addGenerated(p);
  return p->sid;
}

} // namespace sim::media
