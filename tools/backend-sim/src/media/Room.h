#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

struct _livekit_Room;

namespace sim::media {

class Participant;
class MediaServer;
struct Track;

// A room: its participants in join order, the updates they get about each other, and the
// subscriptions that follow when a track is ready.
class Room : public QObject {
  Q_OBJECT
public:
  Room(MediaServer& server, const QString& name);
  ~Room() override;

  QString sid;
  QString name;
  qint64 createdAtMs = 0;

  const QList<Participant*>& participants() const { return participants_; }
  Participant* bySid(const QString& sid) const;
  Participant* byIdentity(const QString& identity) const;
  void fill(_livekit_Room& out) const;

  // Takes the participant, sends it the join response and tells the others.
  void join(Participant* p);
  // Takes a generated participant (no signalling) and tells the others.
  void addGenerated(Participant* p);
  // Removes and deletes the participant, telling the others it is gone.
  void remove(Participant* p, int reason);

  // A participant update about `about` to everybody else.
  void broadcast(Participant* about, bool disconnected = false);

Q_SIGNALS:
  void empty(Room* self);

private:
  void adopt(Participant* p);
  void onTrackReady(Participant* owner, const std::shared_ptr<Track>& track);

  MediaServer& server_;
  QList<Participant*> participants_;
};

} // namespace sim::media
