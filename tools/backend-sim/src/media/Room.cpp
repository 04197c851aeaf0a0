/*
 * Turns what one participant does into messages and subscriptions for the others. join() and
 * addGenerated() both go through adopt(), which lists the participant and connects its signals, so
 * that later changes, tracks and departures come back to broadcast(), onTrackReady() and remove().
 * Leaving undoes this in order: off the list, subscriptions ended, the others told, then deletion,
 * and `empty` is emitted when nobody is left.
 */
#include "media/Room.h"

#include "media/MediaServer.h"
#include "media/Participant.h"
#include "media/Signal.h"

#include <QDateTime>
#include <QDebug>

namespace sim::media {

using namespace signal;

namespace {
const QByteArray kServerVersion = QByteArrayLiteral("1.8.0");
constexpr int kServerProtocol = 16;
} // namespace

// The server is the QObject parent and so deletes a room that still exists when it goes.
Room::Room(MediaServer& server, const QString& roomName) : QObject(&server), server_(server) {
  sid = server.newId(QStringLiteral("RM_"));
  name = roomName;
  createdAtMs = QDateTime::currentMSecsSinceEpoch();
}

Room::~Room() = default;

Participant* Room::bySid(const QString& s) const {
  for (Participant* p : participants_)
    if (p->sid == s)
      return p;
  return nullptr;
}

Participant* Room::byIdentity(const QString& identity) const {
  for (Participant* p : participants_)
    if (p->identity == identity)
      return p;
  return nullptr;
}

void Room::fill(livekit_Room& r) const {
  set(r.sid, sid);
  set(r.name, name);
  r.empty_timeout = 300;
  // Whole seconds, rounded down: 1500 ms becomes 1.
  r.departure_timeout = quint32(server_.departureTimeoutMs / 1000);
  r.creation_time = createdAtMs / 1000;
  r.creation_time_ms = createdAtMs;
  r.num_participants = quint32(participants_.size());
  // Counts participants with at least one track, ready or not.
  quint32 publishers = 0;
  for (Participant* p : participants_)
    publishers += p->tracks.isEmpty() ? 0 : 1;
  r.num_publishers = publishers;
}

void Room::adopt(Participant* p) {
  participants_.append(p);
  connect(p, &Participant::gone, this, [this](Participant* who, int reason) { remove(who, reason); });
  connect(p, &Participant::changed, this, [this](Participant* who) { broadcast(who); });
  connect(p, &Participant::trackReady, this, &Room::onTrackReady);
  connect(p, &Participant::trackUnpublished, this, [this](Participant* who, const QString& trackSid) {
    for (Participant* other : std::as_const(participants_))
      if (other != who)
        other->unsubscribe(trackSid);
  });
}

void Room::join(Participant* p) {
  // Comes first so that the participant count in the response includes the newcomer.
  adopt(p);
  auto r = response(livekit_SignalResponse_join_tag);
  livekit_JoinResponse& j = r->message.join;
  j.has_room = true;
  fill(j.room);
  j.has_participant = true;
  p->fillInfo(j.participant);
  QList<std::shared_ptr<Track>> existing;
  for (Participant* other : std::as_const(participants_)) {
    if (other == p)
      continue;
    // The message has a fixed array: participants beyond its size are left out of the list, but
    // their ready tracks are still collected below.
    if (j.other_participants_count < pb_size_t(std::size(j.other_participants)))
      other->fillInfo(j.other_participants[j.other_participants_count++]);
    // A track that is not ready yet follows later through onTrackReady.
    for (const auto& t : other->tracks)
      if (t->ready)
        existing.append(t);
  }
  set(j.server_version, kServerVersion);
  j.subscriber_primary = true;
  j.has_client_configuration = true;
  j.client_configuration.resume_connection = livekit_ClientConfigSetting_ENABLED;
  j.ping_timeout = server_.pingTimeoutSecs;
  j.ping_interval = server_.pingIntervalSecs;
  j.has_server_info = true;
  j.server_info.edition = livekit_ServerInfo_Edition_Standard;
  set(j.server_info.version, kServerVersion);
  j.server_info.protocol = kServerProtocol;
  set(j.server_info.node_id, QByteArrayLiteral("vantik-sim"));
  // The client expects the join response before other signalling, so it is sent before the
  // subscriber connection starts.
  p->send(*r);
  qInfo().noquote() << "media:" << p->identity << "joined" << name << "as" << p->sid;
  broadcast(p);
  p->startSubscriber(existing);
}

void Room::addGenerated(Participant* p) {
  adopt(p);
  broadcast(p);
  // The participant is announced before its tracks, so the others know whose they are.
  for (const auto& t : p->tracks)
    onTrackReady(p, t);
}

void Room::remove(Participant* p, int reason) {
  // A second call for the same participant ends here, so it is neither announced nor deleted
  // twice.
  if (!participants_.removeOne(p))
    return;
  for (Participant* other : std::as_const(participants_))
    for (const auto& t : p->tracks)
      other->unsubscribe(t->sid);
  broadcast(p, true);
  // Tells whether the end came from this side: true unless the client left or its signalling
  // closed.
  const bool serverSide =
      reason != livekit_DisconnectReason_CLIENT_INITIATED && reason != livekit_DisconnectReason_SIGNAL_CLOSE;
  p->disconnectClient(reason, serverSide);
  qInfo().noquote() << "media:" << p->identity << "is out of" << name;
  // Deferred, because this often runs inside the participant's own `gone` signal.
  p->deleteLater();
  if (participants_.isEmpty())
    Q_EMIT empty(this);
}

void Room::broadcast(Participant* about, bool disconnected) {
  auto r = response(livekit_SignalResponse_update_tag);
  r->message.update.participants_count = 1;
  about->fillInfo(r->message.update.participants[0], disconnected);
  // Generated participants have no signalling to send to.
  for (Participant* p : std::as_const(participants_))
    if (p != about && !p->generated)
      p->send(*r);
}

void Room::onTrackReady(Participant* owner, const std::shared_ptr<Track>& track) {
  for (Participant* p : std::as_const(participants_))
    if (p != owner && p->autoSubscribe)
      p->subscribe(track);
}

} // namespace sim::media
