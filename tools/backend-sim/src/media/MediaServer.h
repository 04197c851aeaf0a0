#pragma once

#include "media/AccessToken.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class QWebSocket;

namespace sim {
class BackendSim;
struct Request;
struct Response;
} // namespace sim

namespace sim::media {

class Room;
class Participant;
class TestPublisher;

// The media room server on the simulator's listener: LiveKit's signalling over WebSocket at
// "/rtc" (and "/rtc/v1"), access tokens checked before the upgrade, rooms of participants whose
// published RTP is forwarded to the others through GStreamer's webrtcbin.
class MediaServer : public QObject {
  Q_OBJECT
public:
  explicit MediaServer(BackendSim& sim);
  ~MediaServer() override;
  static MediaServer* of(BackendSim& sim);

  // Settings. The secret is made at start unless set; the simulator's token routes sign with it.
  QString apiKey() const { return apiKey_; }
  QByteArray apiSecret() const { return apiSecret_; }
  void setApiCredentials(const QString& key, const QByteArray& secret);
  // Addresses the room gathers ICE candidates on; empty: every interface.
  QStringList localAddresses() const { return localAddresses_; }
  void setLocalAddresses(const QStringList& addresses) { localAddresses_ = addresses; }
  int departureTimeoutMs = 20000; // how long a participant whose signalling dropped may resume
  int pingIntervalSecs = 5;
  int pingTimeoutSecs = 15;
  // Tests: the share of the media packets sent to subscribers that their link loses (seeded).
  double subscriberLoss = 0;
  // The same for the video packets publishers send the room, the first time each is sent.
  double publisherLoss = 0;
  // Outgoing calls are answered: once an invitation is accepted, a test participant (colour
  // bars and a tone) is in the call's room as the visitor, until the call is hung up.
  bool answerCalls = false;

  // A token for `identity` in `room`, valid for `ttlSecs` from now (negative: already expired).
  QString mintToken(const QString& room, const QString& identity, const QString& name, qint64 ttlSecs) const;

  Room* room(const QString& name) const;
  QList<Room*> rooms() const { return rooms_.values(); }
  Participant* participant(const QString& room, const QString& identityOrSid) const;

  // Control surface.
  QJsonObject describe() const;
  bool dropSignalling(const QString& room, const QString& who);
  bool removeParticipant(const QString& room, const QString& who);
  // Tells a publisher whether anyone wants its video track (dynacast): one layer, enabled or not.
  bool sendSubscribedQuality(const QString& room, const QString& who, const QString& trackSid, bool enabled);
  // A participant inside the server publishing a tone and a moving test pattern.
  QString publishTestParticipant(const QString& room, const QString& identity, double toneHz, int width, int height);

  QString newId(const QString& prefix);

  // What the room answers a join before its WebSocket opens, and the same check at
  // "/rtc/validate" and "/rtc/v1/validate" (where clients ask why a join was refused).
  std::optional<Response> checkJoin(const Request& r) const;

private:
  void accept(QWebSocket* socket);
  Room* roomFor(const QString& name);
  void onRoomEmpty(Room* room);

  BackendSim& sim_;
  QString apiKey_;
  QByteArray apiSecret_;
  QStringList localAddresses_{QStringLiteral("127.0.0.1")};
  QHash<QString, Room*> rooms_;
  QList<TestPublisher*> publishers_;
};

} // namespace sim::media
