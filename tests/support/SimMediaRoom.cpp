/*
 * Implements a media room client that talks JSON text messages over one QWebSocket, and the
 * platform object that makes such rooms. join() and publish() each suspend on a shared Answer,
 * which a socket message, a lost connection or leave() decides. Every event message carries a
 * whole snapshot of the room, and apply() swaps the stored participants for it before the
 * observers are told. The connection state goes through setState(), so observers hear each change
 * once. A room must have joined before it can publish.
 */
#include "SimMediaRoom.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

namespace testing {

// The first decision wins and later ones are ignored, so a socket error followed by a disconnect
// keeps the error's text. The waiting coroutine resumes from a posted call that holds its own copy
// of `wake`, not from within decide().
void SimMediaRoom::Answer::decide(std::optional<QString> failure) {
  if (decided)
    return;
  decided = true;
  error = std::move(failure);
  // Never inside a socket's signal.
  postToMain([w = wake] { w.fire(); });
}

namespace {

// The result points into `p`, so it is good only while that participant lives and its track lists
// stay unchanged. Null when neither list has the sid.
const media::TrackPublication* findTrack(const media::Participant& p, const QString& sid) {
  for (const auto* list : {&p.videoTracks, &p.audioTracks})
    for (const media::TrackPublication& t : *list)
      if (t.sid == sid)
        return &t;
  return nullptr;
}
} // namespace

SimMediaRoom::SimMediaRoom(SimMediaPlatform* platform) : platform_(platform) {
  QObject::connect(&socket_, &QWebSocket::textMessageReceived, this, &SimMediaRoom::received);
  QObject::connect(&socket_, &QWebSocket::disconnected, this, &SimMediaRoom::lost);
  // An error matters here only while join() waits; a connection that drops later is handled by
  // lost().
  QObject::connect(&socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] {
    if (joining_)
      joining_->decide(socket_.errorString());
  });
}

SimMediaRoom::~SimMediaRoom() {
  // Cut the signals first: abort() can emit disconnected, which would run lost() and call
  // observers on a room being destroyed.
  socket_.disconnect(this);
  socket_.abort();
}

void SimMediaRoom::addObserver(std::shared_ptr<media::MediaRoomObserver> observer) {
  observers_.append(std::move(observer));
}

void SimMediaRoom::setState(media::ConnectionState state) {
  if (state == state_)
    return;
  // The new state is stored before anyone is told, so an observer that reads it back sees the new
  // value.
  const media::ConnectionState old = std::exchange(state_, state);
  // Loop over a copy, as an observer may add another one from its callback; the added one does not
  // hear this change.
  const auto observers = observers_;
  for (const auto& o : observers)
    o->connectionStateChanged(state, old);
}

QCoro::Task<void> SimMediaRoom::join(QString url, QString token, media::ConnectOptions connect, media::RoomOptions) {
  if (platform_)
    platform_->connects.append(SimMediaPlatform::Connect{url, token, connect});
  QUrl target(url);
  // The path and query of `url` are both replaced; its scheme, host and port stay.
  target.setPath(QStringLiteral("/__sim/room"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("access_token"), token);
  target.setQuery(query);
  socketUrl_ = target;
  setState(media::ConnectionState::connecting);
  // The local pointer keeps the answer alive after joining_ is reset, so its error can still be
  // read below.
  auto answer = std::make_shared<Answer>();
  joining_ = answer;
  socket_.open(target);
  co_await answer->wake;
  joining_.reset();
  if (answer->error) {
    // As real clients do, the message names the URL it tried.
    const QString message =
        QStringLiteral("could not join ") + target.toString() + QStringLiteral(": ") + *answer->error;
    socket_.abort();
    // On success there is nothing to set here, since received() has already moved the state to
    // connected.
    setState(media::ConnectionState::disconnected);
    throw media::MediaRoomError(media::MediaRoomError::Kind::connect, message);
  }
}

QCoro::Task<void> SimMediaRoom::setMicrophoneEnabled(bool enabled) {
  auto publishing = publish(QStringLiteral("microphone"), enabled);
  co_await std::move(publishing);
}

QCoro::Task<void> SimMediaRoom::setCameraEnabled(bool enabled) {
  auto publishing = publish(QStringLiteral("camera"), enabled);
  co_await std::move(publishing);
}

// Sends one request and waits for the reply with the same id. Calling it outside connected or
// reconnecting throws Kind::publish; a refusal by the room, a lost connection and leave() all
// arrive as an error in the answer and throw Kind::device.
QCoro::Task<void> SimMediaRoom::publish(QString source, bool enabled) {
  if (state_ != media::ConnectionState::connected && state_ != media::ConnectionState::reconnecting)
    throw media::MediaRoomError(media::MediaRoomError::Kind::publish, QStringLiteral("not connected"));
  const int id = nextId_++;
  auto answer = std::make_shared<Answer>();
  // Registered before sending, so the reply finds it. The entry is removed by received() or
  // failPending(), not here.
  pending_.insert(id, answer);
  socket_.sendTextMessage(
      QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("publish")},
                                                  {QStringLiteral("id"), id},
                                                  {QStringLiteral("source"), source},
                                                  {QStringLiteral("enabled"), enabled}})
                            .toJson(QJsonDocument::Compact)));
  co_await answer->wake;
  if (answer->error)
    throw media::MediaRoomError(media::MediaRoomError::Kind::device, *answer->error);
}

QCoro::Task<void> SimMediaRoom::leave() {
  // A join still waiting counts as something to leave, whatever the state.
  if (state_ == media::ConnectionState::disconnected && !joining_)
    co_return;
  // Set before the socket closes, so that lost() leaves the state to this method.
  leaving_ = true;
  setState(media::ConnectionState::disconnecting);
  if (socket_.state() == QAbstractSocket::ConnectedState)
    socket_.sendTextMessage(QStringLiteral("{\"type\":\"leave\"}"));
  socket_.close();
  // Makes the waiting join() throw, unless closing the socket has already decided its answer.
  if (joining_)
    joining_->decide(QStringLiteral("left before the room answered"));
  failPending(QStringLiteral("left the room"));
  setState(media::ConnectionState::disconnected);
  co_return;
}

void SimMediaRoom::failPending(const QString& message) {
  // Empties the map first, so a late reply to one of these ids finds nothing and is dropped.
  const auto pending = std::exchange(pending_, {});
  for (const auto& a : pending)
    a->decide(message);
}

void SimMediaRoom::lost() {
  // A failed join sets the disconnected state itself when it resumes.
  if (joining_) {
    joining_->decide(socket_.errorString().isEmpty() ? QStringLiteral("connection closed") : socket_.errorString());
    return;
  }
  failPending(QStringLiteral("connection lost"));
  if (!leaving_)
    setState(media::ConnectionState::disconnected);
}

media::Participant SimMediaRoom::participantOf(const QJsonObject& o, bool local) {
  media::Participant p;
  const QJsonValue identity = o.value(QStringLiteral("identity"));
  if (identity.isString())
    p.identity = identity.toString();
  p.name = o.value(QStringLiteral("name")).toString();
  for (const QJsonValue& v : o.value(QStringLiteral("tracks")).toArray()) {
    const QJsonObject t = v.toObject();
    media::TrackPublication pub;
    pub.sid = t.value(QStringLiteral("sid")).toString();
    // Any kind other than "video" is taken as audio.
    pub.kind = t.value(QStringLiteral("kind")).toString() == QLatin1String("video") ? media::TrackKind::video
                                                                                    : media::TrackKind::audio;
    const QString source = t.value(QStringLiteral("source")).toString();
    pub.source = source == QLatin1String("camera")       ? media::TrackSource::camera
                 : source == QLatin1String("microphone") ? media::TrackSource::microphone
                                                         : media::TrackSource::unknown;
    pub.muted = t.value(QStringLiteral("muted")).toBool();
    pub.subscribed = local || t.value(QStringLiteral("subscribed")).toBool();
    // A remote track with "has_track" true but "subscribed" false is still listed as a
    // publication, only without a track object. The room's own tracks always count as subscribed.
    if (pub.subscribed && t.value(QStringLiteral("has_track")).toBool()) {
      // Reuses the object apply() carried over for this sid; otherwise the lookup adds an empty
      // entry, which is filled here.
      std::shared_ptr<media::MediaTrack>& track = tracks_[pub.sid];
      if (!track)
        track = std::make_shared<media::MediaTrack>(pub.sid, pub.kind);
      pub.track = track;
    }
    (pub.kind == media::TrackKind::video ? p.videoTracks : p.audioTracks).append(pub);
  }
  return p;
}

// Replaces all room contents with the snapshot. If tracks_ held A and B and the snapshot has A and
// C, both with tracks, A keeps its object, B is dropped and C gets a new one. Keeping must come
// before participantOf(), which would otherwise make a new object for A.
void SimMediaRoom::apply(const QJsonObject& room) {
  QHash<QString, std::shared_ptr<media::MediaTrack>> before = std::exchange(tracks_, {});
  // Tracks that stay keep their objects.
  auto keep = [&](const QJsonObject& participant, bool local) {
    for (const QJsonValue& v : participant.value(QStringLiteral("tracks")).toArray()) {
      const QJsonObject t = v.toObject();
      const QString sid = t.value(QStringLiteral("sid")).toString();
      // The same condition as in participantOf(): a track that is unsubscribed loses its object
      // and gets a fresh one if subscribed again.
      if ((local || t.value(QStringLiteral("subscribed")).toBool()) && t.value(QStringLiteral("has_track")).toBool() &&
          before.contains(sid))
        tracks_.insert(sid, before.value(sid));
    }
  };
  const QJsonObject local = room.value(QStringLiteral("local")).toObject();
  const QJsonArray remote = room.value(QStringLiteral("remote")).toArray();
  keep(local, true);
  for (const QJsonValue& v : remote)
    keep(v.toObject(), false);
  local_ = participantOf(local, true);
  localSid_ = local.value(QStringLiteral("sid")).toString();
  remote_.clear();
  // remoteSids_ runs parallel to remote_: the same index means the same participant, which
  // received() relies on.
  remoteSids_.clear();
  for (const QJsonValue& v : remote) {
    remote_.append(participantOf(v.toObject(), false));
    remoteSids_.append(v.toObject().value(QStringLiteral("sid")).toString());
  }
}

void SimMediaRoom::received(const QString& text) {
  // Text that is not a JSON object gives an empty type and falls through every branch unheeded.
  const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
  const QString type = m.value(QStringLiteral("type")).toString();
  if (type == QLatin1String("joined") || type == QLatin1String("refused")) {
    if (type == QLatin1String("joined")) {
      // Contents and state are in place before the answer is decided, so join() returns to a room
      // already filled.
      apply(m.value(QStringLiteral("room")).toObject());
      setState(media::ConnectionState::connected);
    }
    if (joining_)
      joining_->decide(type == QLatin1String("refused")
                           ? std::optional<QString>(m.value(QStringLiteral("message")).toString())
                           : std::nullopt);
    return;
  }
  if (type == QLatin1String("reply")) {
    // take() gives null for an unknown id, such as one failPending() has already answered.
    const auto answer = pending_.take(m.value(QStringLiteral("id")).toInt());
    if (!answer)
      return;
    // The presence of the key decides, so even an empty error text is a failure.
    answer->decide(m.contains(QStringLiteral("error"))
                       ? std::optional<QString>(m.value(QStringLiteral("error")).toString())
                       : std::nullopt);
    return;
  }
  const auto observers = observers_;
  if (type == QLatin1String("connection")) {
    const bool back = m.value(QStringLiteral("state")).toString() == QLatin1String("connected");
    // Observers hear the state change before reconnected(). Any state but "connected" counts as
    // reconnecting.
    setState(back ? media::ConnectionState::connected : media::ConnectionState::reconnecting);
    if (back)
      for (const auto& o : observers)
        o->reconnected();
    return;
  }
  if (type != QLatin1String("event"))
    return;
  const QString event = m.value(QStringLiteral("event")).toString();
  const QString who = m.value(QStringLiteral("participant")).toString();
  const QString trackSid = m.value(QStringLiteral("track")).toString();
  // Departures are told with what was there before.
  const qsizetype oldAt = remoteSids_.indexOf(who);
  // A copy, because apply() clears remote_. If the participant at index 1 leaves, oldAt is 1 and
  // `at` is -1, so `after` is empty and only this copy still describes them.
  const std::optional<media::Participant> before =
      oldAt >= 0 ? std::optional<media::Participant>(remote_.at(oldAt)) : std::nullopt;
  const media::Participant localBefore = local_;
  apply(m.value(QStringLiteral("room")).toObject());
  const qsizetype at = remoteSids_.indexOf(who);
  const media::Participant after = at >= 0 ? remote_.at(at) : (who == localSid_ ? local_ : media::Participant());
  for (const auto& o : observers) {
    if (event == QLatin1String("participantConnected")) {
      o->participantConnected(after);
    } else if (event == QLatin1String("participantDisconnected")) {
      o->participantDisconnected(before.value_or(media::Participant()));
    } else if (event == QLatin1String("trackSubscribed")) {
      if (const media::TrackPublication* t = findTrack(after, trackSid))
        o->trackSubscribed(after, *t);
    } else if (event == QLatin1String("trackUnsubscribed")) {
      // The old snapshot comes first, since the new one may no longer list the track. The local
      // participant is never in remoteSids_, so `after` stands in for it.
      const media::Participant p = before.value_or(after);
      if (const media::TrackPublication* t = findTrack(p, trackSid))
        o->trackUnsubscribed(p, *t);
    } else if (event == QLatin1String("localTrackPublished")) {
      if (const media::TrackPublication* t = findTrack(local_, trackSid))
        o->localTrackPublished(*t);
    } else if (event == QLatin1String("localTrackUnpublished")) {
      // An unpublished track is looked up among the local tracks from before the snapshot.
      if (const media::TrackPublication* t = findTrack(localBefore, trackSid))
        o->localTrackUnpublished(*t);
    } else if (event == QLatin1String("trackMuted")) {
      if (const media::TrackPublication* t = findTrack(after, trackSid))
        o->trackMutedChanged(after, *t, t->muted);
    }
  }
}

std::shared_ptr<media::MediaRoom> SimMediaPlatform::createRoom() {
  ++roomsMade;
  return std::make_shared<SimMediaRoom>(this);
}

QCoro::Task<bool> SimMediaPlatform::captureAllowed(media::TrackKind kind) {
  asked_[kind] += 1;
  // A kind with no entry in allowed_ is granted.
  co_return allowed_.value(kind, true);
}

} // namespace testing
