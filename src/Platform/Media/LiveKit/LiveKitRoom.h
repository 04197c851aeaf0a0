#pragma once

#include "Platform/Media/LiveKit/MediaBranches.h"
#include "Platform/Media/LiveKit/SignalChannel.h"
#include "Platform/Media/LiveKit/SignalMessages.h"
#include "Platform/Media/LiveKit/WebRtcPeer.h"
#include "Platform/Media/MediaRoom.h"
#include "Services/Clock.h"
#include "Services/StopToken.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <future>
#include <memory>
#include <optional>

class RemoteMedia;

// Our LiveKit room client: LiveKit's signalling (SignalChannel) and two WebRTC connections
// (WebRtcPeer): the subscriber, which the server offers what the room sends us, and the
// publisher, which carries the microphone (MicrophoneBranch) and the camera
// (CameraCapture, CameraEncoder). It resumes a dropped signalling socket and rejoins when the
// server asks for it or the media connections fail, within the connect settings' attempts.
// Main thread only; made with std::make_shared (its tasks keep it alive while they run).
class LiveKitRoom final : public QObject, public media::MediaRoom, public std::enable_shared_from_this<LiveKitRoom> {
  Q_OBJECT
public:
  struct Settings {
    MediaDevices devices;
    QStringList localAddresses; // the ICE addresses; empty: RoomUrl::iceAddresses of the room
  };

  explicit LiveKitRoom(Settings settings);
  ~LiveKitRoom() override;

  // --- media::MediaRoom ---
  void addObserver(std::shared_ptr<media::MediaRoomObserver> observer) override;
  QCoro::Task<void> join(QString url, QString token, media::ConnectOptions connect, media::RoomOptions room) override;
  media::ConnectionState connectionState() const override { return state_; }
  media::Participant localParticipant() const override;
  QList<media::Participant> remoteParticipants() const override;
  QCoro::Task<void> setMicrophoneEnabled(bool enabled) override;
  QCoro::Task<void> setCameraEnabled(bool enabled) override;
  QCoro::Task<void> leave() override;

  // --- For tests, benchmarks and diagnostics ---
  QString localSid() const { return self_.sid; }
  qint64 remoteAudioBuffers() const;
  // What the remote voice waits for before it is heard (jitter buffer, mix, sound server), in
  // ms (-1: none yet).
  double subscriberLatencyMs() const;
  // Remote audio the speaker dropped for coming later than it would have been played.
  qint64 speakerDrops() const;
  // The same at the output of each element of the playback that adds to it (jitter buffers,
  // decoders, the mix), upstream of it, in ms: where the latency goes.
  QList<std::pair<QString, double>> playbackLatencies() const;
  // The jitter buffers of the streams we receive.
  QList<JitterBuffers::Stream> receiveStreams() const;
  // The subscriber's pipeline (tests shape its link).
  GstElement* subscriberPipeline() const { return subscriber_ ? subscriber_->pipeline() : nullptr; }
  int resumes() const { return resumes_; }
  int rejoins() const { return rejoins_; }
  // The signalling URL of the last connection, without its query.
  QUrl signalUrl() const { return signal_; }
  std::shared_ptr<LiveKitTrack> localCameraTrack() const;

private:
  struct RemoteTrack {
    livekit::TrackInfo info;
    bool subscribed = false; // the subscriber's description carries it
    std::shared_ptr<LiveKitTrack> track;
  };
  struct Remote {
    livekit::ParticipantInfo info;
    QList<RemoteTrack> tracks;
  };
  struct Local {
    media::TrackKind kind = media::TrackKind::audio;
    QString cid;
    QString sid; // once the server published it
    bool muted = false;
    bool published = false;
    livekit::TrackInfo info;
    std::shared_ptr<LiveKitTrack> track;
  };
  enum class Phase { idle, joining, joined, resuming, rejoining, leaving };

  // Connection
  // One signalling join and the primary media connection, for the first join and each rejoin.
  QCoro::Task<void> joinSignal();
  SignalChannel* openChannel(bool resume);
  void dropChannel();
  void onMessage(const livekit::SignalResponse& message);
  void onChannelEnded(SignalChannel* channel, SignalChannel::End end);
  void onJoin(const livekit::JoinResponse& join);
  void makePeers(const QList<livekit::IceServer>& serverIce, bool forceRelay);
  void dropPeers();
  // The subscriber's playback once it is made (waits for it), or null.
  std::shared_ptr<RemoteMedia> remoteMedia() const;
  void setState(media::ConnectionState state);
  QCoro::Task<media::MediaRoomError> refusal(QString fallback);
  void leaveNow(const QString& why);
  // Everything of a connection goes; the room is idle and disconnected.
  void teardown();

  // Reconnection
  void connectionLost(bool needsRejoin);
  QCoro::Task<void> reconnect();
  QCoro::Task<bool> tryResume();
  QCoro::Task<bool> tryRejoin();
  void sendSyncState();

  // Remote participants
  void applyParticipants(const QList<livekit::ParticipantInfo>& participants, bool announce);
  void removeRemote(qsizetype index, bool announce);
  void onSubscriberOffer(const QByteArray& sdp);
  void onIncoming(const QByteArray& mid, bool video, std::shared_ptr<FrameHub> hub);
  void attachIncoming(const QString& trackSid);
  void watchRemote(const std::shared_ptr<LiveKitTrack>& track, const QString& sid);
  media::Participant snapshot(const Remote& remote) const;
  static media::TrackPublication publicationOf(const RemoteTrack& track);
  media::TrackPublication publicationOf(const Local& local) const;

  // Publishing
  QCoro::Task<void> setDevice(media::TrackKind kind, bool enabled);
  QCoro::Task<void> publish(media::TrackKind kind);
  void negotiatePublisher();
  void onPublisherAnswer(const QByteArray& sdp);
  void setLocalMuted(Local& local, bool muted, bool tellServer);
  QCoro::Task<void> republish();
  void onQualityUpdate(const livekit::SubscribedQualityUpdate& update);

  // Waiting: the condition is checked again after every change of the room.
  QCoro::Task<bool> waitFor(std::function<bool()> ready, double seconds);
  void changed();

  template <class F> void tell(F f) {
    const auto observers = observers_;
    for (const auto& o : observers)
      f(*o);
  }

  Settings settings_;
  QList<std::shared_ptr<media::MediaRoomObserver>> observers_;
  media::ConnectionState state_ = media::ConnectionState::disconnected;
  Phase phase_ = Phase::idle;
  media::ConnectOptions connectOptions_;
  media::RoomOptions roomOptions_;
  QUrl signal_;
  QString token_;
  StopSource life_; // stopped by leave()

  QPointer<SignalChannel> channel_;
  std::optional<livekit::JoinResponse> join_;
  bool expectingJoin_ = false;
  std::optional<SignalChannel::End> channelEnd_;
  bool reconnectResponse_ = false;
  bool refusedResume_ = false;
  std::optional<QString> serverLeft_; // the server ended the session: why
  livekit::ParticipantInfo self_;
  bool subscriberPrimary_ = true;
  QList<livekit::IceServer> serverIce_;

  std::unique_ptr<WebRtcPeer> subscriber_;
  std::unique_ptr<WebRtcPeer> publisher_;
  std::shared_future<std::shared_ptr<RemoteMedia>> remoteMedia_;
  QString probeName_;
  bool peerFailed_ = false;

  QList<Remote> remotes_;
  QHash<QByteArray, QString> midToTrack_;                               // subscriber sections
  QHash<QString, std::pair<bool, std::shared_ptr<FrameHub>>> incoming_; // track sid: video, hub

  std::optional<Local> microphone_;
  std::optional<Local> camera_;
  std::unique_ptr<MicrophoneBranch> microphoneBranch_;
  std::shared_ptr<CameraEncoder> cameraEncoder_;
  std::unique_ptr<CameraCapture> cameraCapture_;
  bool publishing_[2] = {false, false};          // a publication of audio / video is being made
  QHash<QString, livekit::TrackInfo> published_; // cid: the server's answer to add-track
  QHash<QString, QString> refused_;              // cid: why the server refused it
  int offersMade_ = 0;
  int offersAnswered_ = 0;
  bool offerOut_ = false;
  bool offerAgain_ = false;

  bool reconnecting_ = false;
  bool needsRejoin_ = false;
  int resumes_ = 0;
  int rejoins_ = 0;
  QList<WakeUp> waiters_;
};
