#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

// The media room of a call (a LiveKit room on the service's media servers) as the models see
// it. A client implements MediaRoom and MediaPlatform; the models never see anything else of it.
//
// Threads: the room is created, connected, asked and driven on the main thread, and every
// task it returns resumes there. Its observer may be called on any thread (a WebRTC client
// reports from its own threads); observers hop to the main thread themselves. The
// snapshots returned by localParticipant() and remoteParticipants() are values, safe to
// keep while the room changes.
namespace media {

enum class ConnectionState { disconnected, connecting, reconnecting, connected, disconnecting };
enum class TrackKind { audio, video };
enum class TrackSource { unknown, camera, microphone, screenShare, screenShareAudio };

QString connectionStateName(ConnectionState state);

// One media track: an opaque handle that a view hands to its renderer. The room owns it;
// the same publication keeps the same object for as long as its track lasts (a mute does not
// replace it). Lives on the main thread; a client subclasses it to carry its sink.
class MediaTrack : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString sid READ sid CONSTANT)
  Q_PROPERTY(bool isVideo READ isVideo CONSTANT)

public:
  MediaTrack(QString sid, TrackKind kind, QObject* parent = nullptr);
  ~MediaTrack() override;
  QString sid() const { return sid_; }
  TrackKind kind() const { return kind_; }
  bool isVideo() const { return kind_ == TrackKind::video; }

private:
  QString sid_;
  TrackKind kind_;
};

// A participant's published track.
struct TrackPublication {
  QString sid;
  TrackKind kind = TrackKind::audio;
  TrackSource source = TrackSource::unknown;
  bool subscribed = false; // remote: this client receives it; local: always true
  bool muted = false;
  std::shared_ptr<MediaTrack> track; // none until subscribed and its media has arrived
};

// A participant of the room. Operators' identities begin with "operator:".
struct Participant {
  std::optional<QString> identity; // the client may report none
  QString name;
  QList<TrackPublication> videoTracks; // in the client's order
  QList<TrackPublication> audioTracks;
};

struct IceServer {
  QStringList urls;
  QString username;
  QString credential;
  friend bool operator==(const IceServer&, const IceServer&) = default;
};

enum class IceTransportPolicy { all, relay };

// How the client connects and reconnects.
struct ConnectOptions {
  bool autoSubscribe = true;
  int reconnectAttempts = 10;
  double reconnectAttemptDelay = 0.3; // seconds
  double reconnectMaxDelay = 7;
  double socketConnectTimeout = 10;
  double primaryTransportConnectTimeout = 10;
  double publisherTransportConnectTimeout = 10;
  QList<IceServer> iceServers;
  IceTransportPolicy iceTransportPolicy = IceTransportPolicy::all;
  bool dscpMarking = false;
  bool enableMicrophoneOnConnect = false;
  // Signalling protocol version and client protocol: the client's own.
};

struct VideoCaptureOptions {
  int width = 1280;
  int height = 720;
  int fps = 30;
  // No device, device type, position or preferred format: any camera.
  std::optional<QString> deviceId;
};

struct ScreenShareCaptureOptions {
  int width = 1920;
  int height = 1080;
  int fps = 30;
  bool showCursor = true;
  bool appAudio = false;
  bool includeOwnWindows = false;
};

struct AudioCaptureOptions {
  bool echoCancellation = true;
  bool autoGainControl = true;
  bool noiseSuppression = true;
  bool highpassFilter = false;
  bool typingNoiseDetection = false;
};

struct VideoPublishOptions {
  bool simulcast = true; // encodings, layers, codecs and names: the client's choice
};

struct AudioPublishOptions {
  bool dtx = true;
  bool red = true;
  bool preConnectBuffer = false;
};

// What the room does with the local and remote media.
struct RoomOptions {
  VideoCaptureOptions camera;
  ScreenShareCaptureOptions screenShare;
  AudioCaptureOptions audio;
  VideoPublishOptions videoPublish;
  AudioPublishOptions audioPublish;
  bool dataReliable = false; // no data is ever sent
  bool adaptiveStream = true;
  bool dynacast = true;
  bool stopLocalTrackOnUnpublish = true;
  bool suspendLocalVideoInBackground = true;
  bool endToEndEncryption = false;
  bool reportRemoteTrackStatistics = false;
  bool singlePeerConnection = false;
};

// The room's failure: connect, publish or a device.
struct MediaRoomError : std::exception {
  enum class Kind { connect, timedOut, notAllowed, publish, device, disconnected, internal };
  Kind kind = Kind::internal;
  std::optional<QString> message;

  explicit MediaRoomError(Kind k, std::optional<QString> m = std::nullopt) : kind(k), message(std::move(m)) {}
  // The client's text for the kind ("could not connect", ...).
  QString kindText() const;
  // The message, else the kind's text.
  QString description() const;
  const char* what() const noexcept override;

private:
  mutable QByteArray what_;
};

// Told about the room's changes; may be called on any thread. Each event also changes what
// the room's snapshots return, before the observer is told.
class MediaRoomObserver {
public:
  virtual ~MediaRoomObserver() = default;
  virtual void participantConnected(const Participant&) {}
  virtual void participantDisconnected(const Participant&) {}
  virtual void trackSubscribed(const Participant&, const TrackPublication&) {}
  virtual void trackUnsubscribed(const Participant&, const TrackPublication&) {}
  virtual void localTrackPublished(const TrackPublication&) {}
  virtual void localTrackUnpublished(const TrackPublication&) {}
  // A publication of any participant, the local one included.
  virtual void trackMutedChanged(const Participant&, const TrackPublication&, bool muted) {}
  // A reconnection finished, whatever its mode.
  virtual void reconnected() {}
  virtual void connectionStateChanged(ConnectionState state, ConnectionState old) {}
};

class MediaRoom {
public:
  virtual ~MediaRoom() = default;
  // The room keeps the observer and tells it every event for as long as the room exists.
  virtual void addObserver(std::shared_ptr<MediaRoomObserver> observer) = 0;
  // Joins the room at `url` with `token`; returns once joined, throws MediaRoomError.
  virtual QCoro::Task<void> join(QString url, QString token, ConnectOptions connect, RoomOptions room) = 0;
  virtual ConnectionState connectionState() const = 0;
  virtual Participant localParticipant() const = 0;
  // In the client's order.
  virtual QList<Participant> remoteParticipants() const = 0;
  // Publishes (or mutes) the local device's track; throws MediaRoomError (a device that
  // fails or is busy, a refused publication).
  virtual QCoro::Task<void> setMicrophoneEnabled(bool enabled) = 0;
  virtual QCoro::Task<void> setCameraEnabled(bool enabled) = 0;
  // Leaves the room; never throws.
  virtual QCoro::Task<void> leave() = 0;
};

// What the platform gives the calls: rooms and the capture permissions.
class MediaPlatform {
public:
  virtual ~MediaPlatform() = default;
  // A new room without a connection.
  virtual std::shared_ptr<MediaRoom> createRoom() = 0;
  // Whether this application may capture from the microphone (audio) or the camera
  // (video); may ask the user. Never throws.
  virtual QCoro::Task<bool> captureAllowed(TrackKind kind) = 0;
  // Loads what a first call needs, off the GUI thread, so that its join does not wait for it.
  // Cheap to call again.
  virtual void prepare() {}
  // Whether rooms can be had at all (false: the media component is not installed). May load it.
  virtual bool available() { return true; }
};

} // namespace media
