/*
 * Sets how long each incoming stream's jitter buffer holds packets. rtpbin's signal registers a
 * buffer under its SSRC, setKind() marks the stream as video or audio once its pad is known, and
 * adapt() lengthens the audio waits from the count of late packets. These calls come from
 * different threads, so the table is used under one mutex. The elements are held weakly, so the
 * table does not keep a finished stream's buffer alive.
 */
#include "Platform/Media/LiveKit/JitterBuffers.h"

#include "Platform/Media/LiveKit/Gst.h"

#include <QHash>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {
constexpr guint kVoicePacketMs = 20;
// A stream's first packets arrive while its branch is still starting (and the jitter buffer
// learning the sender's clock): their lateness says nothing of the link.
constexpr gint64 kSettleUs = 2 * G_USEC_PER_SEC;

// Lives on the heap because a GWeakRef must stay at its address, while a hash moves its values.
struct Buffer {
  GWeakRef element;
  bool video = false;
  guint latencyMs = JitterBuffers::kAudioStartMs;
  quint64 seenLate = 0;
  gint64 firstSeenUs = 0; // by adapt()
};

quint64 statOf(GstElement* jitterBuffer, const char* field) {
  GstStructure* stats = nullptr;
  g_object_get(jitterBuffer, "stats", &stats, nullptr);
  guint64 value = 0;
  if (stats) {
    gst_structure_get_uint64(stats, field, &value);
    gst_structure_free(stats);
  }
  return value;
}
} // namespace

struct JitterBuffers::State {
  std::mutex mutex;
  QHash<guint, Buffer*> bySsrc; // owned
  GstElement* rtpbin = nullptr;
  gulong handler = 0;

  ~State() {
    for (Buffer* b : std::as_const(bySsrc)) {
      g_weak_ref_clear(&b->element);
      delete b;
    }
  }

  static void onNewJitterBuffer(GstElement*, GstElement* jitterBuffer, guint, guint ssrc, gpointer data) {
    auto* s = static_cast<State*>(data);
    std::lock_guard lock(s->mutex);
    // An SSRC seen before keeps its record, so a new jitter buffer for it starts with the wait and
    // kind already learnt.
    Buffer*& b = s->bySsrc[ssrc];
    if (!b) {
      b = new Buffer;
      g_weak_ref_init(&b->element, jitterBuffer);
    } else {
      g_weak_ref_set(&b->element, jitterBuffer);
    }
    g_object_set(jitterBuffer, "latency", b->video ? kVideoMs : b->latencyMs, nullptr);
  }
};

JitterBuffers::JitterBuffers(GstElement* webrtcbin) : state_(std::make_shared<State>()) {
  if (!webrtcbin)
    return;
  state_->rtpbin = gst_bin_get_by_name(GST_BIN(webrtcbin), "rtpbin");
  if (state_->rtpbin)
    state_->handler =
        g_signal_connect(state_->rtpbin, "new-jitterbuffer", G_CALLBACK(State::onNewJitterBuffer), state_.get());
}

JitterBuffers::~JitterBuffers() {
  if (state_->rtpbin) {
    g_signal_handler_disconnect(state_->rtpbin, state_->handler);
    gst_object_unref(state_->rtpbin);
  }
}

void JitterBuffers::setKind(GstPad* pad, bool video) {
  // webrtcbin's pad stands for rtpbin's "recv_rtp_src_<session>_<ssrc>_<pt>".
  if (!GST_IS_GHOST_PAD(pad))
    return;
  lkgst::Ref<GstPad> target(gst_ghost_pad_get_target(GST_GHOST_PAD(pad)));
  // For example "recv_rtp_src_0_1234_96" yields session 0, SSRC 1234 and payload type 96; fewer
  // than three numbers means another kind of pad.
  guint session = 0, ssrc = 0, pt = 0;
  if (!target || std::sscanf(GST_OBJECT_NAME(target.get()), "recv_rtp_src_%u_%u_%u", &session, &ssrc, &pt) != 3)
    return;
  std::lock_guard lock(state_->mutex);
  Buffer* b = state_->bySsrc.value(ssrc);
  if (!b || b->video == video)
    return;
  b->video = video;
  // The weak reference gives a strong one, or null when the element is gone; the new kind is
  // remembered either way.
  if (GstElement* e = static_cast<GstElement*>(g_weak_ref_get(&b->element))) {
    g_object_set(e, "latency", video ? kVideoMs : b->latencyMs, nullptr);
    gst_object_unref(e);
  }
}

// With 20 ms and 3 late packets the wait becomes 20 + 3 * 20 = 80 ms; 290 ms and 2 late packets
// would give 330 and stop at 300. The wait is never shortened.
guint JitterBuffers::nextAudioLatency(guint latencyMs, quint64 late) {
  if (late == 0)
    return latencyMs;
  const quint64 wanted = quint64(latencyMs) + late * kVoicePacketMs;
  return guint(std::min<quint64>(wanted, kAudioMaxMs));
}

void JitterBuffers::adapt() {
  std::lock_guard lock(state_->mutex);
  for (Buffer* b : std::as_const(state_->bySsrc)) {
    if (b->video)
      continue;
    GstElement* e = static_cast<GstElement*>(g_weak_ref_get(&b->element));
    if (!e)
      continue;
    const quint64 late = statOf(e, "num-late");
    const gint64 now = g_get_monotonic_time();
    if (b->firstSeenUs == 0)
      b->firstSeenUs = now;
    // While settling, late packets are only noted as seen, so they do not count afterwards.
    if (now - b->firstSeenUs < kSettleUs) {
      b->seenLate = late;
      gst_object_unref(e);
      continue;
    }
    // The element's counter is a running total, so only the growth counts. A replaced buffer may
    // start below the old total: with 2 late now and 5 seen, the min() gives 0 rather than an
    // unsigned wrap-around.
    const guint next = nextAudioLatency(b->latencyMs, late - std::min(late, b->seenLate));
    b->seenLate = late;
    if (next != b->latencyMs) {
      b->latencyMs = next;
      // The jitter buffer tells the pipeline its new latency; the speaker follows.
      g_object_set(e, "latency", next, nullptr);
    }
    gst_object_unref(e);
  }
}

QList<JitterBuffers::Stream> JitterBuffers::streams() const {
  QList<Stream> out;
  std::lock_guard lock(state_->mutex);
  for (Buffer* b : std::as_const(state_->bySsrc)) {
    GstElement* e = static_cast<GstElement*>(g_weak_ref_get(&b->element));
    if (!e)
      continue;
    // Read back from the element, so the figure is what it really uses.
    guint latency = 0;
    g_object_get(e, "latency", &latency, nullptr);
    out.append(Stream{b->video, latency, statOf(e, "num-late"), statOf(e, "num-lost")});
    gst_object_unref(e);
  }
  return out;
}
