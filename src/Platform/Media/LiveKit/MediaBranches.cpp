#include "Platform/Media/LiveKit/MediaBranches.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

#include <QRandomGenerator>

#include <mutex>

namespace sendFormat {

QByteArray opusCaps(quint32 ssrc) {
  return "application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,encoding-params=(string)2,payload=" +
         QByteArray::number(kOpusPayload) + ",ssrc=(uint)" + QByteArray::number(ssrc) +
         ",minptime=(string)10,useinbandfec=(string)1,usedtx=(string)1";
}

QByteArray vp8Caps(quint32 ssrc) {
  return "application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,payload=" + QByteArray::number(kVp8Payload) +
         ",ssrc=(uint)" + QByteArray::number(ssrc);
}

quint32 newSsrc() { return QRandomGenerator::system()->bounded(1u, 0xffffffffu); }

} // namespace sendFormat

namespace {

// Adds `bin` to `pipeline`, links its src to `target` and starts it. False when it cannot.
bool attach(GstElement* pipeline, GstElement* bin, GstPad* target, QString* error) {
  gst_bin_add(GST_BIN(pipeline), bin);
  lkgst::Ref<GstPad> src(gst_element_get_static_pad(bin, "src"));
  if (!src || gst_pad_link(src.get(), target) != GST_PAD_LINK_OK) {
    if (error)
      *error = QStringLiteral("the media branch could not be linked");
    gst_bin_remove(GST_BIN(pipeline), bin);
    return false;
  }
  if (gst_element_sync_state_with_parent(bin) == FALSE ||
      gst_element_get_state(bin, nullptr, nullptr, 0) == GST_STATE_CHANGE_FAILURE) {
    if (error)
      *error = QStringLiteral("the capture device could not be opened");
    gst_pad_unlink(src.get(), target);
    gst_element_set_state(bin, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(pipeline), bin);
    return false;
  }
  return true;
}

void detachBin(GstElement* pipeline, GstElement* bin) {
  if (!pipeline || !bin)
    return;
  gst_element_set_state(bin, GST_STATE_NULL);
  gst_bin_remove(GST_BIN(pipeline), bin);
}

GstFlowReturn onVideoSample(GstAppSink* sink, gpointer data) {
  auto* hub = static_cast<std::shared_ptr<FrameHub>*>(data);
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample)
    return GST_FLOW_EOS;
  (*hub)->push(sample);
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

GstPadProbeReturn countBuffer(GstPad*, GstPadProbeInfo*, gpointer data) {
  ++**static_cast<std::shared_ptr<std::atomic<qint64>>*>(data);
  return GST_PAD_PROBE_OK;
}

// Where an input's stream begins: the mix takes a new stream in from its own current point,
// dropping the start of the stream's first buffer, which is no lateness.
constexpr const char* kStreamStart = "vantik-stream-start";
struct StreamStart {
  std::atomic<GstClockTime> pts{GST_CLOCK_TIME_NONE};
};

GstPadProbeReturn noteStreamStart(GstPad*, GstPadProbeInfo* info, gpointer data) {
  const GstClockTime pts = GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info));
  GstClockTime none = GST_CLOCK_TIME_NONE;
  static_cast<StreamStart*>(data)->pts.compare_exchange_strong(none, pts);
  return GST_PAD_PROBE_OK;
}

// The live latency upstream of `pad` (the speaker's input) plus the sound server's buffer the
// speaker keeps, or NONE.
GstClockTime waitBefore(GstPad* pad) {
  GstQuery* q = gst_query_new_latency();
  gboolean live = FALSE;
  GstClockTime min = GST_CLOCK_TIME_NONE;
  if (gst_pad_peer_query(pad, q))
    gst_query_parse_latency(q, &live, &min, nullptr);
  gst_query_unref(q);
  if (!live || !GST_CLOCK_TIME_IS_VALID(min))
    return GST_CLOCK_TIME_NONE;
  lkgst::Ref<GstElement> sink(gst_pad_get_parent_element(pad));
  gint64 bufferUs = 0;
  if (sink && g_object_class_find_property(G_OBJECT_GET_CLASS(sink.get()), "buffer-time"))
    g_object_get(sink.get(), "buffer-time", &bufferUs, nullptr);
  return min + GstClockTime(bufferUs) * GST_USECOND;
}

// A speaker that does not wait for buffer times reports no latency, so the pipeline would tell
// its branches none: the mix would keep the deadline it first learnt (not the one of a jitter
// buffer that grew since), and the echo probe would take the voice as played the moment it
// passes. The speaker's input asks upstream itself, as a syncing sink does, and tells them when
// the voice is really heard.
GstPadProbeReturn tellPlaybackLatency(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) != GST_EVENT_LATENCY)
    return GST_PAD_PROBE_OK;
  const GstClockTime wait = waitBefore(pad);
  if (!GST_CLOCK_TIME_IS_VALID(wait))
    return GST_PAD_PROBE_OK;
  (*static_cast<std::shared_ptr<RemoteMedia::Speaker>*>(data))->wait = wait;
  GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_latency(wait);
  gst_event_unref(event);
  return GST_PAD_PROBE_OK;
}

// How much later than a syncing speaker would have played it the speaker still plays a buffer:
// a busy machine's hiccup on the way is no backlog.
constexpr GstClockTime kSpeakerSlack = 50 * GST_MSECOND;

// Nothing makes a speaker that does not sync catch up: a stall (the sound server, a busy
// machine) would leave the mix behind for the rest of the call, and every voice that much
// later. What reaches it later than a syncing speaker would have played it is dropped instead,
// so the mix catches up; what comes in time is played at once.
GstPadProbeReturn dropBacklog(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  auto& speaker = **static_cast<std::shared_ptr<RemoteMedia::Speaker>*>(data);
  const GstClockTime wait = speaker.wait.load();
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  if (!GST_CLOCK_TIME_IS_VALID(wait) || !buffer || !GST_BUFFER_PTS_IS_VALID(buffer))
    return GST_PAD_PROBE_OK;
  lkgst::Ref<GstElement> sink(gst_pad_get_parent_element(pad));
  lkgst::Ref<GstClock> clock(sink ? gst_element_get_clock(sink.get()) : nullptr);
  GstEvent* segmentEvent = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
  if (!clock || !segmentEvent) {
    if (segmentEvent)
      gst_event_unref(segmentEvent);
    return GST_PAD_PROBE_OK;
  }
  const GstSegment* segment = nullptr;
  gst_event_parse_segment(segmentEvent, &segment);
  const GstClockTime at = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
  gst_event_unref(segmentEvent);
  const GstClockTime now = gst_clock_get_time(clock.get()) - gst_element_get_base_time(sink.get());
  if (!GST_CLOCK_TIME_IS_VALID(at) || now <= at + wait + kSpeakerSlack)
    return GST_PAD_PROBE_OK;
  ++speaker.dropped;
  return GST_PAD_PROBE_DROP;
}

} // namespace

// --- Remote media ---

RemoteMedia::RemoteMedia(GstElement* pipeline, const MediaDevices& devices, const QString& probeName)
    : pipeline_(pipeline) {
  // Silence keeps the mixer and the probe running before any remote audio arrives (the
  // canceller cannot start without its probe).
  QString speaker = devices.speaker;
  {
    // A missing sound server must not take the connection down: play into nothing then.
    QString why;
    GstElement* probe = lkgst::binFrom(speaker, &why);
    bool ok = false;
    if (probe) {
      gst_object_ref_sink(probe);
      ok = gst_element_set_state(probe, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
      gst_element_set_state(probe, GST_STATE_NULL);
      gst_object_unref(probe);
    }
    speaker_ = ok;
    if (!ok)
      speaker = QStringLiteral("fakesink sync=true async=false");
  }
  const QString description =
      QStringLiteral(
          "audiotestsrc is-live=true wave=silence samplesperbuffer=480 ! "
          "audio/x-raw,format=S16LE,rate=48000,channels=1 ! audiomixer name=mix ! audioconvert ! audioresample ! "
          "audio/x-raw,format=S16LE,rate=48000,channels=1 ! webrtcechoprobe name=%1 ! %2")
          .arg(probeName, speaker);
  QString why;
  GstElement* bin = lkgst::binFrom(description, &why);
  if (!bin)
    return;
  gst_element_set_name(bin, "lk-playback");
  gst_bin_add(GST_BIN(pipeline_), bin);
  mixer_ = gst_bin_get_by_name(GST_BIN(bin), "mix");
  if (mixer_) {
    gst_object_unref(mixer_); // the bin keeps it
    // A remote stream that has not started (or paused in silence) must not hold the mix back.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(mixer_), "ignore-inactive-pads"))
      g_object_set(mixer_, "ignore-inactive-pads", TRUE, nullptr);
    // Room for a stream that a busy machine delivers late: past this, the mix goes on
    // without it and drops what comes after (and says so: adapt()).
    g_object_set(mixer_, "latency", guint64(mixWaitMs_) * GST_MSECOND, nullptr);
    // The mix starts on its first buffer, not at time zero: on a busy machine the silence
    // can come after the first deadline, and a live mix that finds no active input then
    // ends for good (nothing remote is heard in the whole call).
    gst_util_set_object_arg(G_OBJECT(mixer_), "start-time-selection", "first");
  }
  lkgst::Ref<GstElement> probe(gst_bin_get_by_name(GST_BIN(bin), probeName.toUtf8().constData()));
  lkgst::Ref<GstPad> probeOut(probe ? gst_element_get_static_pad(probe.get(), "src") : nullptr);
  speakerPad_.reset(probeOut ? gst_pad_get_peer(probeOut.get()) : nullptr);
  lkgst::Ref<GstElement> speakerSink(speakerPad_ ? gst_pad_get_parent_element(speakerPad_.get()) : nullptr);
  gboolean syncs = TRUE;
  if (speakerSink && g_object_class_find_property(G_OBJECT_GET_CLASS(speakerSink.get()), "sync"))
    g_object_get(speakerSink.get(), "sync", &syncs, nullptr);
  // (A speaker that syncs reports its latency and drops what comes too late itself.)
  if (speakerPad_ && !syncs) {
    const auto hold = [](const std::shared_ptr<Speaker>& s) { return new std::shared_ptr<Speaker>(s); };
    const auto release = [](gpointer p) { delete static_cast<std::shared_ptr<Speaker>*>(p); };
    gst_pad_add_probe(speakerPad_.get(), GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, tellPlaybackLatency, hold(speakerState_),
                      release);
    gst_pad_add_probe(speakerPad_.get(), GST_PAD_PROBE_TYPE_BUFFER, dropBacklog, hold(speakerState_), release);
  }
  gst_element_sync_state_with_parent(bin);
}

double RemoteMedia::playbackWaitMs() const {
  if (!speakerPad_)
    return -1;
  const GstClockTime wait = waitBefore(speakerPad_.get());
  return GST_CLOCK_TIME_IS_VALID(wait) ? double(wait) / 1e6 : -1;
}

RemoteMedia::~RemoteMedia() = default;

std::shared_ptr<FrameHub> RemoteMedia::link(GstPad* pad, bool video) {
  QString description =
      // Pictures are shown as they are decoded: a sink that waited for their time would hold
      // the whole pipeline, the sound with it, to the video's longer jitter buffer.
      video ? QStringLiteral("queue ! rtpvp8depay ! vp8dec ! videoconvert ! video/x-raw,format=I420 ! "
                             "appsink name=out sync=false max-buffers=2 drop=true enable-last-sample=false")
            : QStringLiteral("queue ! rtpopusdepay ! opusdec plc=true ! audioconvert ! audioresample ! "
                             "capsfilter caps=audio/x-raw,format=S16LE,rate=48000,channels=1");
  if (!video && !mixer_)
    description += QStringLiteral(" ! fakesink sync=false async=false");
  QString why;
  GstElement* bin = lkgst::binFrom(description, &why);
  if (!bin)
    return nullptr;
  gst_bin_add(GST_BIN(pipeline_), bin);
  std::shared_ptr<FrameHub> hub;
  if (video) {
    hub = std::make_shared<FrameHub>();
    lkgst::Ref<GstElement> out(gst_bin_get_by_name(GST_BIN(bin), "out"));
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onVideoSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(out.get()), &callbacks, new std::shared_ptr<FrameHub>(hub),
                               [](gpointer p) { delete static_cast<std::shared_ptr<FrameHub>*>(p); });
  } else if (mixer_) {
    lkgst::Ref<GstPad> src(gst_element_get_static_pad(bin, "src"));
    GstPad* mixPad = gst_element_request_pad_simple(mixer_, "sink_%u");
    // The mixer sits inside the playback bin: the link goes through a ghost pad.
    if (!src || !mixPad || !gst_pad_link_maybe_ghosting(src.get(), mixPad)) {
      if (mixPad)
        gst_object_unref(mixPad);
      gst_bin_remove(GST_BIN(pipeline_), bin);
      return nullptr;
    }
    // What the mix drops of this input for coming late is told on the bus (noteLate()).
    g_object_set(mixPad, "qos-messages", TRUE, nullptr);
    auto* start = new StreamStart;
    g_object_set_data_full(G_OBJECT(mixPad), kStreamStart, start,
                           [](gpointer p) { delete static_cast<StreamStart*>(p); });
    gst_pad_add_probe(mixPad, GST_PAD_PROBE_TYPE_BUFFER, noteStreamStart, start, nullptr);
    gst_pad_add_probe(mixPad, GST_PAD_PROBE_TYPE_BUFFER, countBuffer,
                      new std::shared_ptr<std::atomic<qint64>>(audioBuffers_),
                      [](gpointer p) { delete static_cast<std::shared_ptr<std::atomic<qint64>>*>(p); });
    gst_object_unref(mixPad);
  }
  gst_element_sync_state_with_parent(bin);
  lkgst::Ref<GstPad> sink(gst_element_get_static_pad(bin, "sink"));
  if (!sink || gst_pad_link(pad, sink.get()) != GST_PAD_LINK_OK)
    return nullptr;
  // The new input's jitter buffer raises the mix's latency: the speaker must be told, or the
  // mix, when it stops waiting for a stalled input, hands it every other input too late.
  if (!video && mixer_)
    gst_element_post_message(mixer_, gst_message_new_latency(GST_OBJECT(mixer_)));
  return video ? hub : std::shared_ptr<FrameHub>();
}

bool RemoteMedia::noteLate(GstMessage* msg) {
  GstObject* src = GST_MESSAGE_SRC(msg);
  if (!mixer_ || GST_MESSAGE_TYPE(msg) != GST_MESSAGE_QOS || !GST_IS_PAD(src) ||
      GST_OBJECT_PARENT(src) != GST_OBJECT(mixer_))
    return false;
  GstClockTime at = GST_CLOCK_TIME_NONE;
  GstClockTime timestamp = GST_CLOCK_TIME_NONE;
  gst_message_parse_qos(msg, nullptr, &at, nullptr, &timestamp, nullptr);
  if (!GST_CLOCK_TIME_IS_VALID(at))
    return false;
  const auto* start = static_cast<const StreamStart*>(g_object_get_data(G_OBJECT(src), kStreamStart));
  if (start && start->pts.load() == timestamp)
    return false;
  guint64 seen = lateAt_.load();
  while (at > seen && !lateAt_.compare_exchange_weak(seen, at)) {
  }
  return true;
}

void RemoteMedia::adapt() {
  if (!mixer_ || mixWaitMs_ >= kMixMaxMs || lateAt_.load() < waitHoldsFrom_)
    return;
  lkgst::Ref<GstClock> clock(gst_element_get_clock(pipeline_));
  if (!clock)
    return;
  // Audio due from now on meets the longer wait; what was dropped before now was late for the
  // shorter one and asks for no more.
  waitHoldsFrom_ = gst_clock_get_time(clock.get()) - gst_element_get_base_time(pipeline_);
  mixWaitMs_ = std::min(mixWaitMs_ + kMixStepMs, kMixMaxMs);
  g_object_set(mixer_, "latency", guint64(mixWaitMs_) * GST_MSECOND, nullptr);
  // The speaker is told the pipeline's new latency, as for a new input.
  gst_element_post_message(mixer_, gst_message_new_latency(GST_OBJECT(mixer_)));
}

// --- Microphone ---

std::unique_ptr<MicrophoneBranch> MicrophoneBranch::create(GstElement* pipeline, GstPad* section,
                                                           const MediaDevices& devices, const QString& probeName,
                                                           const media::AudioCaptureOptions& capture,
                                                           const media::AudioPublishOptions& publish, quint32 ssrc,
                                                           QString* error) {
  // Opus at 20 ms, voice, in-band FEC; DTX as the room settings ask.
  const QString description =
      QStringLiteral("%1 ! queue max-size-time=200000000 leaky=downstream ! audioconvert ! audioresample ! "
                     "audio/x-raw,format=S16LE,rate=48000,channels=1 ! "
                     "webrtcdsp probe=%2 echo-cancel=%3 gain-control=%4 noise-suppression=%5 high-pass-filter=%6 ! "
                     "valve name=mute drop=false ! audioconvert ! "
                     "opusenc audio-type=voice bitrate=%7 frame-size=20 inband-fec=true dtx=%8 ! "
                     "rtpopuspay pt=%9 dtx=%8 ssrc=%10")
          .arg(devices.microphone, probeName,
               capture.echoCancellation ? QStringLiteral("true") : QStringLiteral("false"),
               capture.autoGainControl ? QStringLiteral("true") : QStringLiteral("false"),
               capture.noiseSuppression ? QStringLiteral("true") : QStringLiteral("false"),
               capture.highpassFilter ? QStringLiteral("true") : QStringLiteral("false"))
          .arg(sendFormat::kAudioBitrate)
          .arg(publish.dtx ? QStringLiteral("true") : QStringLiteral("false"))
          .arg(sendFormat::kOpusPayload)
          .arg(ssrc);
  GstElement* bin = lkgst::binFrom(description, error);
  if (!bin)
    return nullptr;
  gst_element_set_name(bin, "lk-microphone");
  std::unique_ptr<MicrophoneBranch> out(new MicrophoneBranch);
  out->valve_ = gst_bin_get_by_name(GST_BIN(bin), "mute");
  if (out->valve_)
    gst_object_unref(out->valve_); // the bin keeps it
  if (!attach(pipeline, bin, section, error))
    return nullptr;
  out->pipeline_ = pipeline;
  out->bin_ = bin;
  return out;
}

MicrophoneBranch::~MicrophoneBranch() { detachBin(pipeline_, bin_); }

void MicrophoneBranch::setMuted(bool muted) {
  if (valve_)
    g_object_set(valve_, "drop", muted ? TRUE : FALSE, nullptr);
}

// --- Camera ---

struct CameraCapture::Sinks {
  std::mutex mutex;
  std::shared_ptr<FrameHub> preview;
  std::shared_ptr<CameraEncoder> encoder;
};

namespace {
GstFlowReturn onCameraSample(GstAppSink* sink, gpointer data) {
  auto* sinks = static_cast<std::shared_ptr<CameraCapture::Sinks>*>(data);
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample)
    return GST_FLOW_EOS;
  std::shared_ptr<FrameHub> preview;
  std::shared_ptr<CameraEncoder> encoder;
  {
    std::lock_guard lock((*sinks)->mutex);
    preview = (*sinks)->preview;
    encoder = (*sinks)->encoder;
  }
  if (encoder)
    encoder->push(gst_sample_get_buffer(sample));
  if (preview)
    preview->push(sample);
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}
} // namespace

CameraCapture::CameraCapture(const MediaDevices& devices, const media::VideoCaptureOptions& capture)
    : devices_(devices), capture_(capture), sinks_(std::make_shared<Sinks>()) {}

CameraCapture::~CameraCapture() { stop(); }

bool CameraCapture::start(QString* error) {
  if (pipeline_)
    return true;
  lkgst::ensureInitialised();
  const QString description = QStringLiteral("%1 ! videoconvert ! videoscale ! videorate ! "
                                             "video/x-raw,format=I420,width=%2,height=%3,framerate=%4/1 ! "
                                             "appsink name=out sync=false max-buffers=2 drop=true "
                                             "enable-last-sample=false")
                                  .arg(devices_.camera)
                                  .arg(capture_.width)
                                  .arg(capture_.height)
                                  .arg(capture_.fps);
  GError* err = nullptr;
  lkgst::Pipeline pipeline(gst_parse_launch(description.toUtf8().constData(), &err));
  if (err) {
    if (error)
      *error = lkgst::takeError(err);
    return false;
  }
  if (!pipeline)
    return false;
  gst_element_set_name(pipeline.get(), "lk-camera");
  lkgst::Ref<GstElement> out(gst_bin_get_by_name(GST_BIN(pipeline.get()), "out"));
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = onCameraSample;
  gst_app_sink_set_callbacks(GST_APP_SINK(out.get()), &callbacks, new std::shared_ptr<Sinks>(sinks_),
                             [](gpointer p) { delete static_cast<std::shared_ptr<Sinks>*>(p); });
  if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    if (error)
      *error = QStringLiteral("the camera could not be opened");
    return false;
  }
  // A device that fails while starting reports it on the bus.
  lkgst::Ref<GstBus> bus(gst_element_get_bus(pipeline.get()));
  if (GstMessage* msg = gst_bus_timed_pop_filtered(bus.get(), 500 * GST_MSECOND, GstMessageType(GST_MESSAGE_ERROR))) {
    GError* e = nullptr;
    gst_message_parse_error(msg, &e, nullptr);
    if (error)
      *error = lkgst::takeError(e);
    gst_message_unref(msg);
    return false;
  }
  pipeline_ = std::move(pipeline);
  return true;
}

void CameraCapture::stop() { pipeline_.reset(); }

void CameraCapture::setPreview(std::shared_ptr<FrameHub> hub) {
  std::lock_guard lock(sinks_->mutex);
  sinks_->preview = std::move(hub);
}

void CameraCapture::setEncoder(std::shared_ptr<CameraEncoder> encoder) {
  std::lock_guard lock(sinks_->mutex);
  sinks_->encoder = std::move(encoder);
}

std::shared_ptr<CameraEncoder> CameraEncoder::create(GstElement* pipeline, GstPad* section,
                                                     const media::VideoCaptureOptions& capture, quint32 ssrc,
                                                     QString* error) {
  // Real-time VP8 at a constant rate, 15-bit picture ids as WebRTC receivers expect, a key
  // frame at least every 5 s so a late or lossy receiver recovers. One encoder thread: libvpx's
  // workers wait by spinning, and more of them cost far more than 720p at 30 fps needs.
  const QString description =
      QStringLiteral("appsrc name=src is-live=true do-timestamp=true format=time "
                     "caps=video/x-raw,format=I420,width=%1,height=%2,framerate=%3/1 ! "
                     "queue max-size-buffers=2 leaky=downstream ! valve name=pause drop=false ! "
                     "vp8enc deadline=1 cpu-used=8 end-usage=cbr target-bitrate=%4 keyframe-max-dist=150 "
                     "lag-in-frames=0 threads=1 error-resilient=default ! "
                     "rtpvp8pay pt=%5 picture-id-mode=15-bit mtu=1200 ssrc=%6")
          .arg(capture.width)
          .arg(capture.height)
          .arg(capture.fps)
          .arg(sendFormat::kVideoBitrate)
          .arg(sendFormat::kVp8Payload)
          .arg(ssrc);
  GstElement* bin = lkgst::binFrom(description, error);
  if (!bin)
    return nullptr;
  gst_element_set_name(bin, "lk-camera-encoder");
  std::shared_ptr<CameraEncoder> out(new CameraEncoder);
  out->src_ = gst_bin_get_by_name(GST_BIN(bin), "src");
  out->valve_ = gst_bin_get_by_name(GST_BIN(bin), "pause");
  if (out->valve_)
    gst_object_unref(out->valve_); // the bin keeps it
  if (!attach(pipeline, bin, section, error))
    return nullptr;
  out->pipeline_ = pipeline;
  out->bin_ = bin;
  return out;
}

CameraEncoder::~CameraEncoder() {
  if (src_)
    gst_object_unref(src_);
  detachBin(pipeline_, bin_);
}

void CameraEncoder::push(GstBuffer* buffer) {
  if (!src_ || !buffer)
    return;
  // A new buffer object with the same memory: appsrc stamps it with its own time.
  GstBuffer* copy = gst_buffer_copy(buffer);
  GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
  GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
  gst_app_src_push_buffer(GST_APP_SRC(src_), copy);
}

void CameraEncoder::setPaused(bool paused) {
  if (valve_)
    g_object_set(valve_, "drop", paused ? TRUE : FALSE, nullptr);
}

void CameraEncoder::requestKeyFrame() {
  if (!src_)
    return;
  gst_element_send_event(src_, gst_video_event_new_downstream_force_key_unit(GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE,
                                                                             GST_CLOCK_TIME_NONE, TRUE, 0));
}
