#include "Platform/Audio/GstVoiceCapture.h"

#include "Services/Clock.h"
#include "Services/Log.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <gst/gst.h>

#include <atomic>
#include <cstring>
#include <stdexcept>

namespace {
constexpr int kStartTimeoutMs = 5000;
constexpr int kFinishTimeoutMs = 3000;

GstElement* element(const char* factory, const char* name) {
  GstElement* e = gst_element_factory_make(factory, name);
  if (!e)
    throw std::runtime_error(std::string("GStreamer element missing: ") + factory);
  return e;
}
} // namespace

// What the streaming thread and the main thread share.
struct GstVoiceCapture::State {
  std::atomic<bool> flowing{false};
  std::atomic<bool> capped{false};
  std::atomic<GstClockTime> firstPts{GST_CLOCK_TIME_NONE};
  std::atomic<double> limit{300};
  bool stopped = false;
  bool eosSent = false;
  bool gone = false; // the capture was destroyed while a finish waited
  WakeUp started;    // main thread: true once sound flows, false when it will not
  WakeUp finished;   // main thread: the end of the stream reached the file, or an error came
  GstElement* pipeline = nullptr;
};

namespace {
using State = GstVoiceCapture::State;

// Runs `fn` with the state on the main thread, if it still exists then.
void onMain(const std::weak_ptr<State>& weak, std::function<void(State&)> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app)
    return;
  QMetaObject::invokeMethod(
      app,
      [weak, fn] {
        if (std::shared_ptr<State> s = weak.lock())
          fn(*s);
      },
      Qt::QueuedConnection);
}

// Counts the sound that reached the encoder; drops what comes after the cap.
GstPadProbeReturn watchBuffers(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* weak = static_cast<std::weak_ptr<State>*>(data);
  std::shared_ptr<State> s = weak->lock();
  if (!s)
    return GST_PAD_PROBE_OK;
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  if (!buffer)
    return GST_PAD_PROBE_OK;
  if (s->capped)
    return GST_PAD_PROBE_DROP;
  const GstClockTime pts = GST_BUFFER_PTS(buffer);
  GstClockTime first = s->firstPts;
  if (first == GST_CLOCK_TIME_NONE && GST_CLOCK_TIME_IS_VALID(pts)) {
    s->firstPts = pts;
    first = pts;
  }
  if (!s->flowing.exchange(true))
    onMain(*weak, [](State& st) { st.started.fire(true); });
  if (GST_CLOCK_TIME_IS_VALID(pts) && first != GST_CLOCK_TIME_NONE) {
    const double seconds = double(pts - first) / GST_SECOND;
    if (seconds >= s->limit && !s->capped.exchange(true)) {
      // Stops by itself: the file is finished with what was recorded.
      onMain(*weak, [](State& st) {
        if (st.pipeline && !st.eosSent && !st.stopped) {
          st.eosSent = true;
          gst_element_send_event(st.pipeline, gst_event_new_eos());
        }
      });
      return GST_PAD_PROBE_DROP;
    }
  }
  return GST_PAD_PROBE_OK;
}

void freeWeak(gpointer data) { delete static_cast<std::weak_ptr<State>*>(data); }

GstBusSyncReply watchBus(GstBus*, GstMessage* message, gpointer data) {
  const auto& weak = *static_cast<std::weak_ptr<State>*>(data);
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS)
    onMain(weak, [](State& st) { st.finished.fire(true); });
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    Log::write(QStringLiteral("[audio] recorder: ") + QString::fromUtf8(error ? error->message : "error"));
    if (error)
      g_error_free(error);
    onMain(weak, [](State& st) {
      st.started.fire(false);
      st.finished.fire(false);
    });
  }
  // Nobody pops the bus: what is not watched here is dropped.
  return GST_BUS_DROP;
}
} // namespace

GstVoiceCapture::GstVoiceCapture() : state_(std::make_shared<State>()) {}

GstVoiceCapture::~GstVoiceCapture() {
  state_->gone = true;
  teardown();
}

VoiceCapture::Access GstVoiceCapture::access() const {
  // Linux asks nobody: the microphone may be used when a capture device exists.
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
  GList* devices = gst_device_monitor_get_devices(monitor);
  bool found = false;
  for (GList* l = devices; l; l = l->next) {
    GstStructure* props = gst_device_get_properties(GST_DEVICE(l->data));
    const char* cls = props ? gst_structure_get_string(props, "device.class") : nullptr;
    if (!cls || std::strcmp(cls, "monitor") != 0) // a sink's monitor is no microphone
      found = true;
    if (props)
      gst_structure_free(props);
  }
  g_list_free_full(devices, gst_object_unref);
  gst_object_unref(monitor);
  return found ? Access::authorized : Access::denied;
}

QCoro::Task<bool> GstVoiceCapture::requestAccess() { co_return access() == Access::authorized; }

void GstVoiceCapture::prepare(const QString& path) {
  teardown();
  GstElement* pipeline = gst_pipeline_new("voice-note");
  try {
    GstElement* source = gst_element_factory_make("pulsesrc", "source");
    if (!source)
      source = element("autoaudiosrc", "source");
    GstElement* convert = element("audioconvert", nullptr);
    GstElement* resample = element("audioresample", nullptr);
    GstElement* filter = element("capsfilter", "format");
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, 44100, "channels", G_TYPE_INT, 1, nullptr);
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    GstElement* encoder = element("voaacenc", "encoder");
    g_object_set(encoder, "bitrate", 96000, nullptr);
    GstElement* mux = element("mp4mux", nullptr);
    GstElement* sink = element("filesink", nullptr);
    g_object_set(sink, "location", QFile::encodeName(path).constData(), nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, convert, resample, filter, encoder, mux, sink, nullptr);
    if (!gst_element_link_many(source, convert, resample, filter, encoder, mux, sink, nullptr))
      throw std::runtime_error("cannot link the recording pipeline");
    GstPad* pad = gst_element_get_static_pad(filter, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, watchBuffers, new std::weak_ptr<State>(state_), freeWeak);
    gst_object_unref(pad);
  } catch (...) {
    gst_object_unref(pipeline);
    throw;
  }
  GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
  gst_bus_set_sync_handler(bus, watchBus, new std::weak_ptr<State>(state_), freeWeak);
  gst_object_unref(bus);
  pipeline_ = pipeline;
  state_->pipeline = pipeline;
}

QCoro::Task<bool> GstVoiceCapture::record(double maxSeconds) {
  std::shared_ptr<State> s = state_;
  if (!pipeline_ || s->stopped)
    co_return false;
  s->limit = maxSeconds;
  if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
    co_return false;
  // A device that never delivers must not leave the composer waiting.
  std::weak_ptr<State> weak = s;
  QTimer::singleShot(kStartTimeoutMs, QCoreApplication::instance(), [weak] {
    if (std::shared_ptr<State> st = weak.lock())
      st->started.fire(false);
  });
  WakeUp started = s->started;
  const bool flowing = co_await started;
  co_return flowing && !s->stopped;
}

void GstVoiceCapture::stop() {
  state_->stopped = true;
  teardown();
  state_->started.fire(false); // a start still waiting for sound returns without recording
}

QCoro::Task<void> GstVoiceCapture::finish() {
  std::shared_ptr<State> s = state_;
  s->stopped = true;
  s->started.fire(false);
  if (pipeline_ && s->flowing) {
    if (!s->eosSent) {
      s->eosSent = true;
      gst_element_send_event(pipeline_, gst_event_new_eos());
    }
    // The muxer writes the file's index when the end reaches it; the bus tells from the
    // streaming thread. A pipeline that never gets there is given up after a while.
    if (!s->finished.fired()) {
      std::weak_ptr<State> weak = s;
      QTimer::singleShot(kFinishTimeoutMs, QCoreApplication::instance(), [weak] {
        if (std::shared_ptr<State> st = weak.lock()) {
          Log::write(QStringLiteral("[audio] recorder: the file was not finished in time"));
          st->finished.fire(false);
        }
      });
      WakeUp finished = s->finished;
      co_await finished;
      if (s->gone)
        co_return;
    }
  }
  teardown();
}

void GstVoiceCapture::teardown() {
  if (!pipeline_)
    return;
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  gst_object_unref(pipeline_);
  pipeline_ = nullptr;
  state_->pipeline = nullptr;
}
