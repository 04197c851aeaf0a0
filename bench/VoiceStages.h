#pragma once

// Where a received voice spends its time in our client, burst by burst: pad probes on the
// subscriber's audio path that note the wall time (ms since the epoch) each burst passes
//   arrival     the jitter buffer's input (the packet that carries the burst's start)
//   decoder     the decoder's input, as the jitter buffer lets the packet go
//   decoded     the first loud sample out of the decoder
//   mixed       the first loud sample out of the mix
//   sink        the first loud sample at the sound server sink's input
// and, at the sink, how long its clock says it would still hold that sample (its time plus the
// pipeline's latency, past the running time now: what a sink that syncs waits). At each stage
// the running time less the buffer's own time tells which stage moves the timestamps.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

class VoiceStages {
public:
  struct Burst {
    double arrival = -1, decoder = -1, decoded = -1, mixed = -1, sink = -1;
    double sinkHoldMs = -1;    // by the sink's clock, when the burst reached it
    double jitterMs = -1;      // the jitter buffer's wait then
    double sinkLatencyMs = -1; // the pipeline latency the sink was told
    // The running time at each stage less the buffer's own time there, in ms: which stage
    // moves the voice's timestamps away from when it really is.
    double arrivalLag = 0, releaseLag = 0, decodedLag = 0, mixedLag = 0, sinkLag = 0;
  };

  // Probes the audio path of `pipeline` (its one remote voice). False when a stage is missing.
  bool attach(GstElement* pipeline) {
    pipeline_ = pipeline;
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
      auto* e = GST_ELEMENT(g_value_get_object(&item));
      const QByteArray factory =
          gst_element_get_factory(e) ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(gst_element_get_factory(e))) : "";
      if (factory == "rtpjitterbuffer" && !jitter_) {
        jitter_ = e;
        probe(e, "sink", &VoiceStages::onArrival);
        probe(e, "src", &VoiceStages::onReleased);
      } else if (factory == "opusdec") {
        probe(e, "sink", &VoiceStages::onDecoderIn);
        probe(e, "src", &VoiceStages::onDecoded);
      } else if (factory == "audiomixer") {
        probe(e, "src", &VoiceStages::onMixed);
        // The silence that keeps the mix going is its first input.
        probe(e, "sink_0", &VoiceStages::onSilence, false);
      } else if (GST_IS_AUDIO_BASE_SINK(e)) {
        sink_ = e;
        probe(e, "sink", &VoiceStages::onSink);
      }
      g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return jitter_ && sink_ && probes_ == 6;
  }
  ~VoiceStages() {
    for (const auto& [pad, id] : std::as_const(ids_)) {
      gst_pad_remove_probe(pad, id);
      gst_object_unref(pad);
    }
  }

  // Running time less the buffer's time for every buffer of the mix's silence input and of
  // the mix's output.
  std::vector<double> silenceLags() {
    std::lock_guard lock(mutex_);
    return silenceLags_;
  }
  std::vector<double> mixLags() {
    std::lock_guard lock(mutex_);
    return mixLags_;
  }

  // Each burst by when it reached the sink.
  QList<Burst> bursts() {
    std::lock_guard lock(mutex_);
    return bursts_;
  }

private:
  using Handler = void (VoiceStages::*)(GstPad*, GstBuffer*, double);
  struct Hook {
    VoiceStages* self;
    Handler handler;
  };
  // Onset detection per raw audio stage: the first loud sample after 200 ms of quiet.
  struct Ear {
    bool loud = false;
    double quietSince = 0;
  };

  void probe(GstElement* e, const char* name, Handler h, bool counted = true) {
    GstPad* pad = gst_element_get_static_pad(e, name);
    if (!pad)
      return;
    auto* hook = new Hook{this, h};
    const gulong id = gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad* p, GstPadProbeInfo* info, gpointer data) {
          auto* k = static_cast<Hook*>(data);
          (k->self->*(k->handler))(p, GST_PAD_PROBE_INFO_BUFFER(info), double(QDateTime::currentMSecsSinceEpoch()));
          return GST_PAD_PROBE_OK;
        },
        hook, [](gpointer d) { delete static_cast<Hook*>(d); });
    ids_.append({pad, id});
    probes_ += counted ? 1 : 0;
  }

  static int seqOf(GstBuffer* b) {
    guint8 head[4];
    if (gst_buffer_extract(b, 0, head, 4) != 4)
      return -1;
    return (head[2] << 8) | head[3];
  }

  // The offset in ms of the first loud sample after quiet in `b` (S16 audio of `pad`'s caps), or -1.
  static double onsetIn(GstPad* pad, GstBuffer* b, Ear& ear) {
    GstCaps* caps = gst_pad_get_current_caps(pad);
    GstAudioInfo info;
    const bool ok =
        caps && gst_audio_info_from_caps(&info, caps) && GST_AUDIO_INFO_FORMAT(&info) == GST_AUDIO_FORMAT_S16;
    if (caps)
      gst_caps_unref(caps);
    if (!ok)
      return -1;
    GstMapInfo map;
    if (!gst_buffer_map(b, &map, GST_MAP_READ))
      return -1;
    const int channels = GST_AUDIO_INFO_CHANNELS(&info);
    const double rate = GST_AUDIO_INFO_RATE(&info) / 1000.0;
    const auto* v = reinterpret_cast<const qint16*>(map.data);
    const gsize frames = map.size / 2 / gsize(channels);
    const double start = GST_BUFFER_PTS_IS_VALID(b) ? double(GST_BUFFER_PTS(b)) / 1e6 : 0;
    double found = -1;
    for (gsize i = 0; i < frames; ++i) {
      const double at = start + double(i) / rate;
      if (std::abs(v[i * gsize(channels)]) > 1500) {
        if (!ear.loud && found < 0)
          found = double(i) / rate;
        ear.loud = true;
        ear.quietSince = 0;
      } else if (ear.loud) {
        if (ear.quietSince == 0)
          ear.quietSince = at;
        if (at - ear.quietSince > 200)
          ear.loud = false;
      }
    }
    gst_buffer_unmap(b, &map);
    return found;
  }

  // The running time now less `b`'s time, in ms.
  double lagOf(GstBuffer* b) const {
    GstClock* clock = gst_element_get_clock(pipeline_);
    if (!clock || !GST_BUFFER_PTS_IS_VALID(b)) {
      if (clock)
        gst_object_unref(clock);
      return 0;
    }
    const double running = double(gst_clock_get_time(clock) - gst_element_get_base_time(pipeline_)) / 1e6;
    gst_object_unref(clock);
    return running - double(GST_BUFFER_PTS(b)) / 1e6;
  }
  void onArrival(GstPad*, GstBuffer* b, double now) {
    const double lag = lagOf(b);
    std::lock_guard lock(mutex_);
    arrivals_.insert(seqOf(b), {now, lag});
  }
  void onReleased(GstPad*, GstBuffer* b, double) {
    const double lag = lagOf(b);
    std::lock_guard lock(mutex_);
    seqByPts_.insert(GST_BUFFER_PTS(b), {seqOf(b), lag});
  }
  void onDecoderIn(GstPad*, GstBuffer* b, double now) {
    std::lock_guard lock(mutex_);
    decoderIn_.insert(GST_BUFFER_PTS(b), now);
  }
  void onDecoded(GstPad* pad, GstBuffer* b, double now) {
    const double at = onsetIn(pad, b, decodedEar_);
    if (at < 0)
      return;
    std::lock_guard lock(mutex_);
    Burst burst;
    // The packet that carried it: the latest one at or before the decoded buffer's time.
    auto in = decoderIn_.upperBound(GST_BUFFER_PTS(b));
    if (in != decoderIn_.begin()) {
      --in;
      burst.decoder = in.value();
      const std::pair<int, double> released = seqByPts_.value(in.key(), {-1, 0});
      const std::pair<double, double> arrived = arrivals_.value(released.first, {-1, 0});
      burst.arrival = arrived.first;
      burst.arrivalLag = arrived.second;
      burst.releaseLag = released.second;
    }
    burst.decodedLag = lagOf(b) - at;
    burst.decoded = now + at;
    if (jitter_) {
      guint ms = 0;
      g_object_get(jitter_, "latency", &ms, nullptr);
      burst.jitterMs = ms;
    }
    pending_ = burst;
    trim();
  }
  void onSilence(GstPad*, GstBuffer* b, double) {
    const double lag = lagOf(b);
    std::lock_guard lock(mutex_);
    silenceLags_.push_back(lag);
  }
  void onMixed(GstPad* pad, GstBuffer* b, double now) {
    {
      const double lag = lagOf(b);
      std::lock_guard lock(mutex_);
      mixLags_.push_back(lag);
    }
    const double at = onsetIn(pad, b, mixedEar_);
    if (at < 0)
      return;
    const double lag = lagOf(b) - at;
    std::lock_guard lock(mutex_);
    pending_.mixed = now + at;
    pending_.mixedLag = lag;
  }
  void onSink(GstPad* pad, GstBuffer* b, double now) {
    const double at = onsetIn(pad, b, sinkEar_);
    if (at < 0)
      return;
    Burst burst;
    {
      std::lock_guard lock(mutex_);
      burst = pending_;
    }
    burst.sink = now + at;
    burst.sinkLag = lagOf(b) - at;
    GstClock* clock = gst_element_get_clock(sink_);
    if (clock) {
      const double running = double(gst_clock_get_time(clock) - gst_element_get_base_time(sink_)) / 1e6;
      gst_object_unref(clock);
      GstClockTime latency = 0;
      GstQuery* q = gst_query_new_latency();
      if (gst_element_query(pipeline_, q))
        gst_query_parse_latency(q, nullptr, &latency, nullptr);
      gst_query_unref(q);
      burst.sinkLatencyMs = double(latency) / 1e6;
      burst.sinkHoldMs = double(GST_BUFFER_PTS(b)) / 1e6 + at + burst.sinkLatencyMs - running;
    }
    std::lock_guard lock(mutex_);
    bursts_.append(burst);
  }
  void trim() {
    while (seqByPts_.size() > 2000)
      seqByPts_.erase(seqByPts_.begin());
    while (decoderIn_.size() > 2000)
      decoderIn_.erase(decoderIn_.begin());
  }

  GstElement* pipeline_ = nullptr;
  GstElement* jitter_ = nullptr;
  GstElement* sink_ = nullptr;
  int probes_ = 0;
  QList<std::pair<GstPad*, gulong>> ids_;
  std::mutex mutex_;
  QHash<int, std::pair<double, double>> arrivals_;      // seq: wall time, lag
  QMap<GstClockTime, std::pair<int, double>> seqByPts_; // seq, lag
  QMap<GstClockTime, double> decoderIn_;
  Ear decodedEar_, mixedEar_, sinkEar_;
  Burst pending_;
  std::vector<double> silenceLags_, mixLags_;
  QList<Burst> bursts_;
};
