#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QWebSocket;

namespace sim {
class BackendSim;

// A media room whose whole state lives in the simulator, for testing the call models
// without media: rooms of participants with track publications (kind, muted, subscribed,
// whether the media has arrived). Clients join over a WebSocket at "/__sim/room" with the
// access token the call routes issued, in the query as a LiveKit client carries it; they
// publish and mute their microphone and camera and are told every change with a snapshot
// of the room. Tests steer the other participants and the connection from here or through
// the control routes under /__sim/rooms/.
//
// Messages (JSON text). Client: {"type":"publish","id":n,"source":"microphone"|"camera",
// "enabled":b}, {"type":"leave"}. Server: {"type":"joined","room":R}, {"type":"refused",
// "message":m} (then a close), {"type":"reply","id":n[,"error":m]}, {"type":"event",
// "event":e,"participant":sid,"track":sid,"room":R}, {"type":"connection","state":
// "reconnecting"|"connected"}. R is {"local":P,"remote":[P...]} from the client's side; P is
// {"sid","identity" (or null),"name","tracks":[{"sid","kind","source","muted","subscribed",
// "has_track"}]}. Events: participantConnected, participantDisconnected, trackPublished,
// trackSubscribed, trackUnsubscribed, localTrackPublished, localTrackUnpublished, trackMuted.
class SimRoomServer : public QObject {
  Q_OBJECT
public:
  static constexpr const char* path = "/__sim/room";

  explicit SimRoomServer(BackendSim& sim);
  ~SimRoomServer() override;
  static SimRoomServer* of(BackendSim& sim);
  // The room of a call session.
  static QString roomOf(const QString& callSessionId) { return QStringLiteral("room-") + callSessionId; }

  // A token the API issued: it lets its holder into `room` as `identity`.
  void admit(const QString& token, const QString& room, const QString& identity, const QString& name);

  struct TrackOptions {
    bool muted = false;
    bool subscribed = true;
    bool hasTrack = true;
  };
  // Participants without a client (visitors, colleagues). `participant` below is a
  // participant's sid or identity. join() returns the new participant's sid.
  QString join(const QString& room, const std::optional<QString>& identity, const QString& name = {});
  bool leave(const QString& room, const QString& participant);
  // Returns the new track's sid (empty when there is no such participant).
  QString publish(const QString& room, const QString& participant, const QString& kind, TrackOptions options);
  QString publish(const QString& room, const QString& participant, const QString& kind) {
    return publish(room, participant, kind, TrackOptions{});
  }
  bool setMuted(const QString& room, const QString& trackSid, bool muted);
  bool setSubscribed(const QString& room, const QString& trackSid, bool subscribed, bool hasTrack = true);
  bool unpublish(const QString& room, const QString& trackSid);
  // The first track of a participant of that kind ("audio" or "video"); empty when none.
  QString trackOf(const QString& room, const QString& participant, const QString& kind) const;

  // The clients' connection (all of the room's clients, or the one named): interrupted
  // (they reconnect), back (reconnected), or lost for good (the socket goes, no close frame).
  void interrupt(const QString& room, const QString& participant = {});
  void resume(const QString& room, const QString& participant = {});
  void drop(const QString& room, const QString& participant = {});

  // The next `times` publications of a client's `source` ("microphone", "camera") fail
  // with `message` (-1: until cleared).
  void failPublish(const QString& source, const QString& message, int times = -1);
  void clearPublishFailures();
  // Joins are refused with `message` (none: admitted again), or held back until released.
  void refuseJoins(std::optional<QString> message);
  void holdJoins(bool hold);
  int releaseJoins();

  // The room as the simulator holds it: {"room","participants":[P + "client": bool]}.
  QJsonObject state(const QString& room) const;
  QStringList rooms() const;
  int clients(const QString& room) const;

Q_SIGNALS:
  void changed(const QString& room);

private:
  struct Track {
    QString sid;
    QString kind;
    QString source;
    bool muted = false;
    bool subscribed = true;
    bool hasTrack = true;
  };
  struct Member {
    QString sid;
    std::optional<QString> identity;
    QString name;
    QList<Track> tracks;
    QPointer<QWebSocket> socket; // set for clients
  };
  struct Room {
    QList<Member> members;
  };
  struct Access {
    QString room;
    QString identity;
    QString name;
  };
  struct Failure {
    QString source;
    QString message;
    int times = -1;
  };
  struct Pending {
    QPointer<QWebSocket> socket;
    Access access;
  };

  void accept(QWebSocket* socket);
  void admitClient(QWebSocket* socket, const Access& access);
  void received(QWebSocket* socket, const QString& text);
  void clientPublish(QWebSocket* socket, const QJsonObject& message);
  void clientGone(QWebSocket* socket);
  Member* memberOf(const QString& room, const QString& participant);
  Member* memberBySocket(QWebSocket* socket, QString* room);
  std::pair<Member*, Track*> trackBySid(const QString& room, const QString& sid);
  QJsonObject snapshotFor(const QString& room, const QString& selfSid) const;
  static QJsonObject memberJson(const Member& m);
  // Tells every client of the room (but `except`) the event with its own snapshot.
  void broadcast(const QString& room, const QString& event, const QString& participant, const QString& track,
                 const QString& exceptSid = {}, const QString& selfEvent = {});
  void send(QWebSocket* socket, const QJsonObject& message);
  QList<QWebSocket*> socketsOf(const QString& room, const QString& participant) const;
  QString newSid(const QString& prefix);

  BackendSim& sim_;
  QHash<QString, Room> rooms_;
  QHash<QString, Access> access_;
  QList<Failure> failures_;
  std::optional<QString> refuse_;
  bool hold_ = false;
  QList<Pending> held_;
  int nextSid_ = 1;
};

} // namespace sim
