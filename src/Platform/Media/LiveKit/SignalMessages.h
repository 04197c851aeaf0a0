#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// LiveKit's signalling messages as the room client uses them: plain values that the codec
// (nanopb, our own minimal .proto) writes and reads. Numeric values are LiveKit's.
namespace livekit {

enum class TrackType { audio = 0, video = 1, data = 2 };
enum class TrackSource { unknown = 0, camera = 1, microphone = 2, screenShare = 3, screenShareAudio = 4 };
enum class VideoQuality { low = 0, medium = 1, high = 2, off = 3 };
enum class SignalTarget { publisher = 0, subscriber = 1 };
enum class ConfigSetting { unset = 0, disabled = 1, enabled = 2 };
enum class ParticipantState { joining = 0, joined = 1, active = 2, disconnected = 3 };
enum class LeaveAction { disconnect = 0, resume = 1, reconnect = 2 };
// LiveKit's DisconnectReason; values the client does not name pass through as numbers.
namespace DisconnectReason {
constexpr int unknown = 0, clientInitiated = 1, duplicateIdentity = 2, serverShutdown = 3, participantRemoved = 4,
              roomDeleted = 5, stateMismatch = 6, joinFailure = 7, migration = 8, signalClose = 9;
}

struct VideoLayer {
  VideoQuality quality = VideoQuality::low;
  quint32 width = 0;
  quint32 height = 0;
  quint32 bitrate = 0;
  quint32 ssrc = 0;
  friend bool operator==(const VideoLayer&, const VideoLayer&) = default;
};

struct TrackInfo {
  QString sid;
  TrackType type = TrackType::audio;
  QString name;
  bool muted = false;
  quint32 width = 0;
  quint32 height = 0;
  bool simulcast = false;
  bool disableDtx = false;
  TrackSource source = TrackSource::unknown;
  QList<VideoLayer> layers;
  QString mimeType;
  QString mid;
  bool stereo = false;
  bool disableRed = false;
  QString stream;
  friend bool operator==(const TrackInfo&, const TrackInfo&) = default;
};

struct ParticipantInfo {
  QString sid;
  QString identity;
  ParticipantState state = ParticipantState::joining;
  QList<TrackInfo> tracks;
  QString name;
  quint32 version = 0;
  bool canPublish = false;
  bool canSubscribe = false;
  bool hidden = false;
  int disconnectReason = 0;
  qint64 joinedAtMs = 0;
  friend bool operator==(const ParticipantInfo&, const ParticipantInfo&) = default;
};

struct IceServer {
  QStringList urls;
  QString username;
  QString credential;
  friend bool operator==(const IceServer&, const IceServer&) = default;
};

struct ClientConfiguration {
  ConfigSetting resumeConnection = ConfigSetting::unset;
  ConfigSetting forceRelay = ConfigSetting::unset;
  friend bool operator==(const ClientConfiguration&, const ClientConfiguration&) = default;
};

struct JoinResponse {
  ParticipantInfo participant;
  QList<ParticipantInfo> otherParticipants;
  QString serverVersion;
  QList<IceServer> iceServers;
  bool subscriberPrimary = false;
  ClientConfiguration clientConfiguration;
  int pingTimeout = 0;  // seconds
  int pingInterval = 0; // seconds
  int serverProtocol = 0;
  friend bool operator==(const JoinResponse&, const JoinResponse&) = default;
};

struct SessionDescription {
  QString type; // "offer" or "answer"
  QByteArray sdp;
  quint32 id = 0;
  friend bool operator==(const SessionDescription&, const SessionDescription&) = default;
};

struct TrickleRequest {
  QByteArray candidateInit; // JSON: candidate, sdpMid, sdpMLineIndex
  SignalTarget target = SignalTarget::publisher;
  bool final = false;
  friend bool operator==(const TrickleRequest&, const TrickleRequest&) = default;
};

struct AddTrackRequest {
  QString cid;
  QString name;
  TrackType type = TrackType::audio;
  quint32 width = 0;
  quint32 height = 0;
  bool muted = false;
  bool disableDtx = false;
  TrackSource source = TrackSource::unknown;
  QList<VideoLayer> layers;
  bool stereo = false;
  bool disableRed = false;
  QString stream;
  friend bool operator==(const AddTrackRequest&, const AddTrackRequest&) = default;
};

struct MuteTrackRequest {
  QString sid;
  bool muted = false;
  friend bool operator==(const MuteTrackRequest&, const MuteTrackRequest&) = default;
};

struct UpdateSubscription {
  QStringList trackSids;
  bool subscribe = false;
  friend bool operator==(const UpdateSubscription&, const UpdateSubscription&) = default;
};

struct UpdateTrackSettings {
  QStringList trackSids;
  bool disabled = false;
  VideoQuality quality = VideoQuality::low;
  quint32 width = 0;
  quint32 height = 0;
  friend bool operator==(const UpdateTrackSettings&, const UpdateTrackSettings&) = default;
};

struct LeaveRequest {
  bool canReconnect = false;
  int reason = 0; // DisconnectReason
  LeaveAction action = LeaveAction::disconnect;
  friend bool operator==(const LeaveRequest&, const LeaveRequest&) = default;
};

struct TrackPublished {
  QString cid;
  TrackInfo track;
  friend bool operator==(const TrackPublished&, const TrackPublished&) = default;
};

struct SyncState {
  std::optional<SessionDescription> answer; // the subscriber's last answer
  UpdateSubscription subscription;
  QList<TrackPublished> publishTracks;
  QStringList trackSidsDisabled;
  friend bool operator==(const SyncState&, const SyncState&) = default;
};

struct Ping {
  qint64 timestamp = 0; // ms since the epoch
  qint64 rtt = 0;       // ms
  friend bool operator==(const Ping&, const Ping&) = default;
};

struct ReconnectResponse {
  QList<IceServer> iceServers;
  ClientConfiguration clientConfiguration;
  friend bool operator==(const ReconnectResponse&, const ReconnectResponse&) = default;
};

struct SubscribedQuality {
  VideoQuality quality = VideoQuality::low;
  bool enabled = false;
  friend bool operator==(const SubscribedQuality&, const SubscribedQuality&) = default;
};

struct SubscribedQualityUpdate {
  QString trackSid;
  QList<SubscribedQuality> qualities; // of every codec
  friend bool operator==(const SubscribedQualityUpdate&, const SubscribedQualityUpdate&) = default;
};

struct RequestResponse {
  quint32 requestId = 0;
  int reason = 0; // 0: ok; 2: not allowed, ...
  QString message;
  QString addTrackCid; // of the add-track request it answers, if any
  QString muteSid;     // of the mute request it answers, if any
  friend bool operator==(const RequestResponse&, const RequestResponse&) = default;
};

// What the client sends: one message per request.
struct SignalRequest {
  enum class Kind {
    none,
    offer,
    answer,
    trickle,
    addTrack,
    mute,
    subscription,
    trackSetting,
    leave,
    syncState,
    ping,   // the legacy ping: a time stamp
    pingReq // the ping with the last round trip
  };
  Kind kind = Kind::none;
  SessionDescription description;
  TrickleRequest trickle;
  AddTrackRequest addTrack;
  MuteTrackRequest mute;
  UpdateSubscription subscription;
  UpdateTrackSettings trackSetting;
  LeaveRequest leave;
  SyncState syncState;
  qint64 ping = 0;
  Ping pingReq;
  friend bool operator==(const SignalRequest&, const SignalRequest&) = default;
};

// What the server sends. Kinds the client does not read are `other`.
struct SignalResponse {
  enum class Kind {
    other,
    join,
    answer,
    offer,
    trickle,
    update,
    trackPublished,
    leave,
    mute,
    subscribedQualityUpdate,
    refreshToken,
    trackUnpublished,
    pong,
    reconnect,
    pongResp,
    subscriptionResponse,
    requestResponse,
    trackSubscribed
  };
  Kind kind = Kind::other;
  JoinResponse join;
  SessionDescription description;
  TrickleRequest trickle;
  QList<ParticipantInfo> participants;
  TrackPublished trackPublished;
  LeaveRequest leave;
  MuteTrackRequest mute;
  SubscribedQualityUpdate qualityUpdate;
  QString refreshToken;
  QString trackSid; // unpublished, subscribed, subscription response
  int subscriptionError = 0;
  qint64 pong = 0;
  ReconnectResponse reconnect;
  qint64 lastPingTimestamp = 0; // pong_resp
  RequestResponse requestResponse;
  friend bool operator==(const SignalResponse&, const SignalResponse&) = default;
};

// The wire form of a request; empty when it cannot be written (a field past its bound).
QByteArray encode(const SignalRequest& request);
// A server message; none when unreadable. Responses of kinds the client ignores read as `other`.
std::optional<SignalResponse> decode(const QByteArray& bytes);

} // namespace livekit
