#pragma once

#include "Platform/Media/MediaRoom.h"
#include "Services/Clock.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebSocket>

#include <memory>
#include <optional>

namespace testing {

class SimMediaPlatform;

// A media room whose state lives in the backend simulator (simroom/SimRoomServer.h): the
// client side, over the simulator's WebSocket at "/__sim/room", with the token in the URL's
// query as a LiveKit client carries it. It has no media: publishing a device publishes a
// track record, and remote tracks are handles without pictures. Its failures quote the
// URL it used, query and all, as real clients' messages do.
class SimMediaRoom final : public QObject, public media::MediaRoom {
  Q_OBJECT
public:
  explicit SimMediaRoom(SimMediaPlatform* platform);
  ~SimMediaRoom() override;

  void addObserver(std::shared_ptr<media::MediaRoomObserver> observer) override;
  QCoro::Task<void> join(QString url, QString token, media::ConnectOptions connect, media::RoomOptions room) override;
  media::ConnectionState connectionState() const override { return state_; }
  media::Participant localParticipant() const override { return local_; }
  QList<media::Participant> remoteParticipants() const override { return remote_; }
  QCoro::Task<void> setMicrophoneEnabled(bool enabled) override;
  QCoro::Task<void> setCameraEnabled(bool enabled) override;
  QCoro::Task<void> leave() override;

  // The URL the socket opened, with its query.
  QUrl socketUrl() const { return socketUrl_; }
  int observers() const { return int(observers_.size()); }

private:
  QCoro::Task<void> publish(QString source, bool enabled);
  void received(const QString& text);
  void lost();
  void setState(media::ConnectionState state);
  void apply(const QJsonObject& room);
  media::Participant participantOf(const QJsonObject& o, bool local);
  void failPending(const QString& message);

  SimMediaPlatform* platform_;
  QWebSocket socket_;
  QUrl socketUrl_;
  media::ConnectionState state_ = media::ConnectionState::disconnected;
  QList<std::shared_ptr<media::MediaRoomObserver>> observers_;
  media::Participant local_;
  QList<media::Participant> remote_;
  QStringList remoteSids_; // the simulator's participant sids, beside remote_
  QString localSid_;
  QHash<QString, std::shared_ptr<media::MediaTrack>> tracks_;
  struct Answer {
    WakeUp wake;
    bool decided = false;
    std::optional<QString> error;
    // The first decision wins; the waiter resumes from the event loop.
    void decide(std::optional<QString> failure);
  };
  QHash<int, std::shared_ptr<Answer>> pending_;
  int nextId_ = 1;
  std::shared_ptr<Answer> joining_;
  bool leaving_ = false;
};

// Rooms in the simulator, and the machine's capture permissions as a test sets them.
class SimMediaPlatform final : public media::MediaPlatform {
public:
  std::shared_ptr<media::MediaRoom> createRoom() override;
  QCoro::Task<bool> captureAllowed(media::TrackKind kind) override;
  void prepare() override { ++prepared; }

  void setCaptureAllowed(media::TrackKind kind, bool allowed) { allowed_[kind] = allowed; }
  int asked(media::TrackKind kind) const { return asked_.value(kind); }

  struct Connect {
    QString url;
    QString token;
    media::ConnectOptions options;
  };
  // Every connect, in order.
  QList<Connect> connects;
  int roomsMade = 0;
  int prepared = 0;

private:
  QMap<media::TrackKind, bool> allowed_;
  QMap<media::TrackKind, int> asked_;
};

} // namespace testing
