#pragma once

#include "Platform/Media/LiveKit/Gst.h"
#include "Platform/Media/LiveKit/LiveKitTrack.h"
#include "Platform/Media/MediaRoom.h"

#include <QString>

#include <atomic>
#include <memory>

// The devices a room uses, as GStreamer descriptions: the system's defaults, replaced by tests
// (a test pattern for the camera) or by a setting. Never taken from outside input.
struct MediaDevices {
  QString microphone = QStringLiteral("pulsesrc");
  QString camera = QStringLiteral("v4l2src");
  // 40 ms of sound server buffer rather than the sink's 200 ms: a call is heard live. The
  // speaker plays what the mix hands it at once: a sink that waited for each buffer's time
  // would add its whole buffer on top of the jitter buffer and the mix, and drift with the
  // sound server's clock.
  QString speaker = QStringLiteral("pulsesink sync=false buffer-time=40000 latency-time=10000");
};

// What the client sends and how (the room settings leave encodings to the client).
namespace sendFormat {
constexpr int kOpusPayload = 111;
constexpr int kVp8Payload = 96;
constexpr int kAudioBitrate = 32000;
constexpr int kVideoBitrate = 1700000; // 720p at 30 fps
// The section's codec with the stream's SSRC, so that the offer names the stream (a server
// places it by the SSRC, not the order of arrival).
QByteArray opusCaps(quint32 ssrc);
QByteArray vp8Caps(quint32 ssrc);
quint32 newSsrc();
} // namespace sendFormat

// The subscriber's media in its pipeline: the playback of every remote audio stream mixed
// into the default sound output, through the echo probe the microphone's canceller listens
// to; and one decoding branch per incoming stream (video pictures to a FrameHub).
class RemoteMedia {
public:
  // `probeName` names the echo probe; the microphone's canceller refers to it.
  RemoteMedia(GstElement* pipeline, const MediaDevices& devices, const QString& probeName);
  ~RemoteMedia();
  bool speakerPlaying() const { return speaker_; }

  // On a streaming thread: links an incoming stream. For video, its pictures go to the
  // returned hub. Null when the branch could not be made.
  std::shared_ptr<FrameHub> link(GstPad* pad, bool video);
  // Audio buffers that reached the mixer (any thread).
  qint64 audioBuffers() const { return audioBuffers_->load(); }

  // Any thread: whether `msg` tells of remote audio the mix dropped for coming too late; the
  // mix should then wait longer (adapt()).
  bool noteLate(GstMessage* msg);
  // Main thread: after late audio the mix waits one step longer, up to kMixMaxMs. It starts
  // short: a voice that comes in time is not held for a machine that may be busy.
  void adapt();
  // How long the mix waits for a late input, in ms.
  guint mixWaitMs() const { return mixWaitMs_; }
  // What a voice waits for on its way to the speaker, in ms: the jitter buffer and the mix
  // (as the pipeline reports them) and the sound server's buffer; -1 before it is known.
  double playbackWaitMs() const;
  // Audio the speaker got later than a syncing speaker would have played it, and dropped so
  // that the mix catches up (any thread).
  qint64 speakerDrops() const { return speakerState_->dropped.load(); }

  // What the speaker's input knows: the wait it last told upstream.
  struct Speaker {
    std::atomic<GstClockTime> wait{GST_CLOCK_TIME_NONE};
    std::atomic<qint64> dropped{0};
  };
  static constexpr guint kMixStartMs = 10;
  static constexpr guint kMixStepMs = 10;
  static constexpr guint kMixMaxMs = 30;

private:
  GstElement* pipeline_;
  GstElement* mixer_ = nullptr;
  lkgst::Ref<GstPad> speakerPad_; // the speaker's input
  std::shared_ptr<Speaker> speakerState_ = std::make_shared<Speaker>();
  bool speaker_ = false;
  guint mixWaitMs_ = kMixStartMs;
  // Running time of the latest dropped audio, and the running time from which the last
  // longer wait holds: drops before it were late for the shorter one.
  std::atomic<guint64> lateAt_{0};
  guint64 waitHoldsFrom_ = 0;
  std::shared_ptr<std::atomic<qint64>> audioBuffers_ = std::make_shared<std::atomic<qint64>>(0);
};

// The microphone's chain in the publisher's pipeline: capture, the echo canceller, gain and
// noise control (webrtcdsp), a valve for muting, Opus with DTX, the RTP payloader, into the
// section's pad.
class MicrophoneBranch {
public:
  static std::unique_ptr<MicrophoneBranch> create(GstElement* pipeline, GstPad* section, const MediaDevices& devices,
                                                  const QString& probeName, const media::AudioCaptureOptions& capture,
                                                  const media::AudioPublishOptions& publish, quint32 ssrc,
                                                  QString* error);
  ~MicrophoneBranch();
  void setMuted(bool muted);

private:
  MicrophoneBranch() = default;
  GstElement* pipeline_ = nullptr;
  GstElement* bin_ = nullptr;
  GstElement* valve_ = nullptr;
};

// The camera: a pipeline of its own (so the device can be let go while the call goes on)
// that captures at the room's size and rate, feeds the local preview and, while a
// publication is attached, the encoder in the publisher's pipeline.
class CameraEncoder;
class CameraCapture {
public:
  CameraCapture(const MediaDevices& devices, const media::VideoCaptureOptions& capture);
  ~CameraCapture();
  // Opens the device; false with the reason when it cannot.
  bool start(QString* error);
  void stop();
  bool running() const { return bool(pipeline_); }
  void setPreview(std::shared_ptr<FrameHub> hub);
  void setEncoder(std::shared_ptr<CameraEncoder> encoder);

  struct Sinks;

private:
  MediaDevices devices_;
  media::VideoCaptureOptions capture_;
  lkgst::Pipeline pipeline_;
  std::shared_ptr<Sinks> sinks_;
};

// VP8 in the publisher's pipeline, fed by the camera (appsrc); pausable for dynacast.
class CameraEncoder {
public:
  static std::shared_ptr<CameraEncoder> create(GstElement* pipeline, GstPad* section,
                                               const media::VideoCaptureOptions& capture, quint32 ssrc, QString* error);
  ~CameraEncoder();
  // Any thread; takes a reference of its own.
  void push(GstBuffer* buffer);
  // No subscriber wants the picture: stop encoding until one does.
  void setPaused(bool paused);
  // Asks for a key frame (after the camera came back).
  void requestKeyFrame();

private:
  CameraEncoder() = default;
  GstElement* pipeline_ = nullptr;
  GstElement* bin_ = nullptr;
  GstElement* src_ = nullptr;
  GstElement* valve_ = nullptr;
};
