/*
 * Keeps call rooms in memory and plays the server side for WebSocket clients, next to participants
 * scripted by tests. Both kinds are members of the same rooms; a client is a member with a live
 * socket. A connection passes the token check, then any refusal or hold, and becomes a member in
 * admitClient(), while its disconnect leads to clientGone(). A change to a room follows one order:
 * alter rooms_, broadcast the event with fresh snapshots, then emit changed(). Pointers to members
 * and tracks point into the lists inside rooms_, so they must not be kept across a change to those
 * lists.
 */
#include "simroom/SimRoomServer.h"

#include "BackendSim.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QWebSocket>

namespace sim {

namespace {
// Any kind other than "video" is treated as a microphone; clientPublish() does the reverse mapping
// from source to kind.
QString sourceOfKind(const QString& kind) {
  return kind == QLatin1String("video") ? QStringLiteral("camera") : QStringLiteral("microphone");
}
} // namespace

// Being a child of the simulator ties this object's lifetime to it, and of() depends on both that
// parent and the object name set here.
SimRoomServer::SimRoomServer(BackendSim& sim) : QObject(&sim), sim_(sim) {
  setObjectName(QStringLiteral("simroom"));
  connect(&sim, &BackendSim::webSocketConnected, this, &SimRoomServer::accept);
}

// Cuts the sockets' connections to this object so that a socket closing during teardown cannot
// call clientGone() on rooms that are being destroyed.
SimRoomServer::~SimRoomServer() {
  for (const Room& room : std::as_const(rooms_))
    for (const Member& m : room.members)
      if (m.socket)
        m.socket->disconnect(this);
}

SimRoomServer* SimRoomServer::of(BackendSim& sim) {
  // Gives null when no room server has been created for this simulator.
  return sim.findChild<SimRoomServer*>(QStringLiteral("simroom"), Qt::FindDirectChildrenOnly);
}

void SimRoomServer::admit(const QString& token, const QString& room, const QString& identity, const QString& name) {
  // Issuing the same token again replaces its entry. accept() looks tokens up without removing
  // them, so a client can connect again with the one it has, and becomes a new member with a new
  // sid.
  access_.insert(token, Access{room, identity, name});
}

// One counter serves participants and tracks in every room, so numbers are not consecutive per
// prefix: a join, a publish and another join give PA_1, TR_2 and PA_3.
QString SimRoomServer::newSid(const QString& prefix) { return prefix + QString::number(nextSid_++); }

// --- Clients ---

void SimRoomServer::accept(QWebSocket* socket) {
  if (socket->requestUrl().path() != QLatin1String(path))
    return; // another area's endpoint
  // Both handlers are attached before the token is judged, so a refused or held socket is also
  // cleaned up when it disconnects. deleteLater() is needed because the socket is still emitting
  // its own signal at that point.
  connect(socket, &QWebSocket::textMessageReceived, this,
          [this, socket](const QString& text) { received(socket, text); });
  connect(socket, &QWebSocket::disconnected, this, [this, socket] {
    clientGone(socket);
    socket->deleteLater();
  });
  const QString token =
      QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
  // An unknown token is refused as such even while refuseJoins() has its own message set; that
  // message applies only to valid tokens.
  const auto it = access_.constFind(token);
  const std::optional<QString> refusal =
      it == access_.constEnd() ? std::optional<QString>(QStringLiteral("invalid token")) : refuse_;
  if (refusal) {
    // The message has to go out before close(), because send() drops anything for a socket that is
    // no longer connected. Code 4001 lies in the range WebSocket leaves to applications, hence the
    // cast to the enum.
    send(socket,
         QJsonObject{{QStringLiteral("type"), QStringLiteral("refused")}, {QStringLiteral("message"), *refusal}});
    socket->close(QWebSocketProtocol::CloseCode(4001), *refusal);
    return;
  }
  // The token and refusal checks are already behind a held client, so a later refuseJoins() does
  // not affect it. It hears nothing until releaseJoins().
  if (hold_) {
    held_.append(Pending{socket, *it});
    return;
  }
  admitClient(socket, *it);
}

void SimRoomServer::admitClient(QWebSocket* socket, const Access& access) {
  Member m;
  m.sid = newSid(QStringLiteral("PA_"));
  m.identity = access.identity;
  m.name = access.name;
  m.socket = socket;
  // The member must be in the room before the snapshot is taken, or "local" would be empty in the
  // joined message. Indexing creates the room on first use.
  rooms_[access.room].members.append(m);
  send(socket, QJsonObject{{QStringLiteral("type"), QStringLiteral("joined")},
                           {QStringLiteral("room"), snapshotFor(access.room, m.sid)}});
  broadcast(access.room, QStringLiteral("participantConnected"), m.sid, {}, m.sid);
  emit changed(access.room);
}

void SimRoomServer::received(QWebSocket* socket, const QString& text) {
  // Text that is not a JSON object parses to an empty one, has no type and is ignored without a
  // reply. A "leave" only closes the socket; the member is removed by clientGone() once the
  // disconnect arrives.
  const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
  const QString type = message.value(QStringLiteral("type")).toString();
  if (type == QLatin1String("publish"))
    clientPublish(socket, message);
  else if (type == QLatin1String("leave"))
    socket->close();
}

void SimRoomServer::clientPublish(QWebSocket* socket, const QJsonObject& message) {
  const double id = message.value(QStringLiteral("id")).toDouble();
  QString room;
  Member* m = memberBySocket(socket, &room);
  // Every path through this method answers once with the client's own id, so the client can match
  // the reply to its request.
  auto reply = [&](std::optional<QString> error) {
    QJsonObject o{{QStringLiteral("type"), QStringLiteral("reply")}, {QStringLiteral("id"), id}};
    if (error)
      o.insert(QStringLiteral("error"), *error);
    send(socket, o);
  };
  // Happens for a client that is still held back: its messages are received, but it belongs to no
  // room yet.
  if (!m) {
    reply(QStringLiteral("not in a room"));
    return;
  }
  const QString source = message.value(QStringLiteral("source")).toString();
  const bool enabled = message.value(QStringLiteral("enabled")).toBool();
  // The first scripted failure for this source wins, and it hits switching off as well as on. With
  // times 2, the first request leaves 1, the second reaches 0 and removes the entry, and the third
  // goes through. A count of -1 is never lowered.
  for (int i = 0; i < failures_.size(); ++i) {
    Failure& f = failures_[i];
    if (f.source != source)
      continue;
    // Copied first, since f refers to an element that removeAt() may destroy.
    const QString text = f.message;
    if (f.times > 0 && --f.times == 0)
      failures_.removeAt(i);
    reply(text);
    return;
  }
  Track* track = nullptr;
  for (Track& t : m->tracks)
    if (t.source == source)
      track = &t;
  const QString memberSid = m->sid;
  if (!track) {
    // Switching off a source that was never published changes nothing and still gets a successful
    // reply.
    if (enabled) {
      Track t;
      t.sid = newSid(QStringLiteral("TR_"));
      t.kind = source == QLatin1String("camera") ? QStringLiteral("video") : QStringLiteral("audio");
      t.source = source;
      m->tracks.append(t);
      // The publisher is told localTrackPublished while the other clients get trackSubscribed, and
      // both arrive before the reply.
      broadcast(room, QStringLiteral("trackSubscribed"), memberSid, t.sid, {}, QStringLiteral("localTrackPublished"));
      emit changed(room);
    }
  } else if (track->muted == enabled) {
    // A device switched off stays published, muted.
    track->muted = !enabled;
    // Reached only when the request differs from the current state: muted false with enabled false
    // mutes, muted true with enabled true unmutes. The event has the same name both ways, so
    // receivers read the direction from the snapshot.
    broadcast(room, QStringLiteral("trackMuted"), memberSid, track->sid, {}, QStringLiteral("trackMuted"));
    emit changed(room);
  }
  reply(std::nullopt);
}

void SimRoomServer::clientGone(QWebSocket* socket) {
  // Drops the held entry of this socket along with entries whose socket has already been deleted.
  // A client that was refused or still held has no member, so the others hear nothing of its
  // going.
  held_.removeIf([socket](const Pending& p) { return p.socket == socket || !p.socket; });
  QString room;
  Member* m = memberBySocket(socket, &room);
  if (!m)
    return;
  // Copied because removeIf() destroys the member that m points to. The broadcast comes after the
  // removal so that the snapshots no longer list it.
  const QString sid = m->sid;
  rooms_[room].members.removeIf([&](const Member& x) { return x.sid == sid; });
  broadcast(room, QStringLiteral("participantDisconnected"), sid, {});
  emit changed(room);
}

// --- Scripted participants ---

QString SimRoomServer::join(const QString& room, const std::optional<QString>& identity, const QString& name) {
  // The socket stays null, which marks the member as scripted. Without an identity it can be
  // addressed only by the sid returned here.
  Member m;
  m.sid = newSid(QStringLiteral("PA_"));
  m.identity = identity;
  m.name = name;
  rooms_[room].members.append(m);
  broadcast(room, QStringLiteral("participantConnected"), m.sid, {});
  emit changed(room);
  return m.sid;
}

bool SimRoomServer::leave(const QString& room, const QString& participant) {
  Member* m = memberOf(room, participant);
  if (!m)
    return false;
  // A client leaves by way of its socket: closing it leads to clientGone(), which does the removal
  // and the broadcast. Removing it here as well would bypass that path.
  if (m->socket) {
    m->socket->close();
    return true;
  }
  const QString sid = m->sid;
  rooms_[room].members.removeIf([&](const Member& x) { return x.sid == sid; });
  broadcast(room, QStringLiteral("participantDisconnected"), sid, {});
  emit changed(room);
  return true;
}

QString SimRoomServer::publish(const QString& room, const QString& participant, const QString& kind,
                               TrackOptions options) {
  Member* m = memberOf(room, participant);
  if (!m)
    return {};
  Track t;
  t.sid = newSid(QStringLiteral("TR_"));
  t.kind = kind;
  t.source = sourceOfKind(kind);
  t.muted = options.muted;
  t.subscribed = options.subscribed;
  t.hasTrack = options.hasTrack;
  m->tracks.append(t);
  const QString memberSid = m->sid;
  // An unsubscribed track is announced as trackPublished only. If the participant is itself a
  // client, it gets no event, because no event for itself is passed.
  broadcast(room, t.subscribed ? QStringLiteral("trackSubscribed") : QStringLiteral("trackPublished"), memberSid,
            t.sid);
  emit changed(room);
  return t.sid;
}

bool SimRoomServer::setMuted(const QString& room, const QString& trackSid, bool muted) {
  auto [m, t] = trackBySid(room, trackSid);
  if (!t)
    return false;
  // Setting the state a track already has succeeds silently; false is returned only for an unknown
  // track.
  if (t->muted != muted) {
    t->muted = muted;
    broadcast(room, QStringLiteral("trackMuted"), m->sid, trackSid, {}, QStringLiteral("trackMuted"));
    emit changed(room);
  }
  return true;
}

bool SimRoomServer::setSubscribed(const QString& room, const QString& trackSid, bool subscribed, bool hasTrack) {
  auto [m, t] = trackBySid(room, trackSid);
  if (!t)
    return false;
  // Unlike setMuted(), this announces even an unchanged state. Subscribing with hasTrack false and
  // calling again with true thus sends trackSubscribed twice, the second time with the media
  // present.
  t->subscribed = subscribed;
  t->hasTrack = hasTrack;
  broadcast(room, subscribed ? QStringLiteral("trackSubscribed") : QStringLiteral("trackUnsubscribed"), m->sid,
            trackSid);
  emit changed(room);
  return true;
}

bool SimRoomServer::unpublish(const QString& room, const QString& trackSid) {
  auto [m, t] = trackBySid(room, trackSid);
  if (!t)
    return false;
  // After the removal t no longer points to a valid track, so the broadcast uses the copied member
  // sid and the caller's track sid.
  const QString memberSid = m->sid;
  m->tracks.removeIf([&](const Track& x) { return x.sid == trackSid; });
  broadcast(room, QStringLiteral("trackUnsubscribed"), memberSid, trackSid, {},
            QStringLiteral("localTrackUnpublished"));
  emit changed(room);
  return true;
}

QString SimRoomServer::trackOf(const QString& room, const QString& participant, const QString& kind) const {
  // memberOf() is not const because it hands out editable members; here the result is only read.
  auto* self = const_cast<SimRoomServer*>(this);
  const Member* m = self->memberOf(room, participant);
  if (!m)
    return {};
  for (const Track& t : m->tracks)
    if (t.kind == kind)
      return t.sid;
  return {};
}

// --- Connection ---

void SimRoomServer::interrupt(const QString& room, const QString& participant) {
  // Only a message: the sockets stay open and the members stay in the room, so room events keep
  // reaching the clients until resume().
  for (QWebSocket* s : socketsOf(room, participant))
    send(s, QJsonObject{{QStringLiteral("type"), QStringLiteral("connection")},
                        {QStringLiteral("state"), QStringLiteral("reconnecting")}});
}

void SimRoomServer::resume(const QString& room, const QString& participant) {
  for (QWebSocket* s : socketsOf(room, participant))
    send(s, QJsonObject{{QStringLiteral("type"), QStringLiteral("connection")},
                        {QStringLiteral("state"), QStringLiteral("connected")}});
}

void SimRoomServer::drop(const QString& room, const QString& participant) {
  // abort() skips the closing handshake, unlike leave(). socketsOf() returns its own list, so
  // members may be removed by clientGone() while this loop runs.
  for (QWebSocket* s : socketsOf(room, participant))
    s->abort();
}

void SimRoomServer::failPublish(const QString& source, const QString& message, int times) {
  failures_.append(Failure{source, message, times});
}

void SimRoomServer::clearPublishFailures() { failures_.clear(); }

void SimRoomServer::refuseJoins(std::optional<QString> message) { refuse_ = std::move(message); }

// Ending the hold affects new connections only. Clients already waiting need releaseJoins(), which
// in turn leaves the hold switched on.
void SimRoomServer::holdJoins(bool hold) { hold_ = hold; }

int SimRoomServer::releaseJoins() {
  // Empties held_ before admitting anyone, so the loop runs over a list that nothing else changes.
  // Sockets that closed meanwhile are skipped and not counted.
  const QList<Pending> pending = std::exchange(held_, {});
  int n = 0;
  for (const Pending& p : pending)
    if (p.socket && p.socket->state() == QAbstractSocket::ConnectedState) {
      admitClient(p.socket, p.access);
      ++n;
    }
  return n;
}

// --- Reads ---

QJsonObject SimRoomServer::memberJson(const Member& m) {
  QJsonArray tracks;
  for (const Track& t : m.tracks)
    tracks.append(QJsonObject{{QStringLiteral("sid"), t.sid},
                              {QStringLiteral("kind"), t.kind},
                              {QStringLiteral("source"), t.source},
                              {QStringLiteral("muted"), t.muted},
                              {QStringLiteral("subscribed"), t.subscribed},
                              {QStringLiteral("has_track"), t.hasTrack}});
  return QJsonObject{{QStringLiteral("sid"), m.sid},
                     {QStringLiteral("identity"), m.identity ? QJsonValue(*m.identity) : QJsonValue(QJsonValue::Null)},
                     {QStringLiteral("name"), m.name},
                     {QStringLiteral("tracks"), tracks}};
}

QJsonObject SimRoomServer::snapshotFor(const QString& room, const QString& selfSid) const {
  QJsonObject local;
  QJsonArray remote;
  // value() yields an empty room for an unknown name and, unlike indexing, does not create it.
  for (const Member& m : rooms_.value(room).members) {
    if (m.sid == selfSid)
      local = memberJson(m);
    else
      remote.append(memberJson(m));
  }
  return QJsonObject{{QStringLiteral("local"), local}, {QStringLiteral("remote"), remote}};
}

QJsonObject SimRoomServer::state(const QString& room) const {
  QJsonArray participants;
  for (const Member& m : rooms_.value(room).members) {
    QJsonObject o = memberJson(m);
    o.insert(QStringLiteral("client"), !m.socket.isNull());
    participants.append(o);
  }
  return QJsonObject{{QStringLiteral("room"), room}, {QStringLiteral("participants"), participants}};
}

QStringList SimRoomServer::rooms() const {
  // QHash has no defined key order, so sorting makes the result repeatable. Rooms are not erased
  // when their last member goes, so empty ones stay listed.
  QStringList out = rooms_.keys();
  out.sort();
  return out;
}

int SimRoomServer::clients(const QString& room) const {
  int n = 0;
  for (const Member& m : rooms_.value(room).members)
    n += m.socket ? 1 : 0;
  return n;
}

// --- Helpers ---

SimRoomServer::Member* SimRoomServer::memberOf(const QString& room, const QString& participant) {
  auto it = rooms_.find(room);
  if (it == rooms_.end())
    return nullptr;
  // Sids are tried across the whole room before identities, so an identity that happens to equal
  // another member's sid cannot shadow it. Among members sharing an identity, the first to join is
  // taken.
  for (Member& m : it->members)
    if (m.sid == participant)
      return &m;
  for (Member& m : it->members)
    if (m.identity == participant)
      return &m;
  return nullptr;
}

SimRoomServer::Member* SimRoomServer::memberBySocket(QWebSocket* socket, QString* room) {
  // room is written only on a match; callers must check the result before using it.
  for (auto it = rooms_.begin(); it != rooms_.end(); ++it)
    for (Member& m : it->members)
      if (m.socket == socket) {
        *room = it.key();
        return &m;
      }
  return nullptr;
}

std::pair<SimRoomServer::Member*, SimRoomServer::Track*> SimRoomServer::trackBySid(const QString& room,
                                                                                   const QString& sid) {
  auto it = rooms_.find(room);
  if (it == rooms_.end())
    return {nullptr, nullptr};
  // The two pointers are set or null together, which is why callers test only the track.
  for (Member& m : it->members)
    for (Track& t : m.tracks)
      if (t.sid == sid)
        return {&m, &t};
  return {nullptr, nullptr};
}

QList<QWebSocket*> SimRoomServer::socketsOf(const QString& room, const QString& participant) const {
  QList<QWebSocket*> out;
  // Takes every client with a matching identity, where memberOf() stops at the first: two
  // connections of one identity are both interrupted or dropped. An empty participant selects all
  // clients of the room.
  for (const Member& m : rooms_.value(room).members)
    if (m.socket && (participant.isEmpty() || m.sid == participant || m.identity == participant))
      out.append(m.socket.data());
  return out;
}

void SimRoomServer::broadcast(const QString& room, const QString& event, const QString& participant,
                              const QString& track, const QString& exceptSid, const QString& selfEvent) {
  // Each client needs its own snapshot, because "local" differs per receiver. The member the event
  // is about gets selfEvent, or nothing if that is empty. With A and B connected and A muted, both
  // receive trackMuted; when A joins, only B is told.
  for (const Member& m : rooms_.value(room).members) {
    if (!m.socket || m.sid == exceptSid)
      continue;
    const bool self = m.sid == participant;
    if (self && selfEvent.isEmpty())
      continue;
    send(m.socket, QJsonObject{{QStringLiteral("type"), QStringLiteral("event")},
                               {QStringLiteral("event"), self ? selfEvent : event},
                               {QStringLiteral("participant"), participant},
                               {QStringLiteral("track"), track},
                               {QStringLiteral("room"), snapshotFor(room, m.sid)}});
  }
}

void SimRoomServer::send(QWebSocket* socket, const QJsonObject& message) {
  // Accepts a null or closing socket and drops the message, so callers can send without checking
  // the connection themselves.
  if (socket && socket->state() == QAbstractSocket::ConnectedState)
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

} // namespace sim
