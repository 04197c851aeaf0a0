/*
 * Reads figures from the room's playback on demand and stores none of them. The numbers come from
 * two places: counters of the playback object behind remoteMedia(), which may have to wait until
 * that playback is made, and GStreamer latency queries put to the subscriber's pipeline. With
 * nothing to ask, the answers are 0, -1 or an empty list instead of an error.
 */
#include "Platform/Media/LiveKit/LiveKitRoom.h"

// What tests, benchmarks and diagnostics read of a room: its playback's buffers and latency.

qint64 LiveKitRoom::remoteAudioBuffers() const {
  const std::shared_ptr<RemoteMedia> media = remoteMedia();
  return media ? media->audioBuffers() : 0;
}

qint64 LiveKitRoom::speakerDrops() const {
  const std::shared_ptr<RemoteMedia> media = remoteMedia();
  return media ? media->speakerDrops() : 0;
}

double LiveKitRoom::subscriberLatencyMs() const {
  // The speaker does not sync, so the pipeline as a whole reports no latency of its own.
  if (const std::shared_ptr<RemoteMedia> media = remoteMedia(); media && media->playbackWaitMs() > 0)
    return media->playbackWaitMs();
  GstElement* pipeline = subscriber_ ? subscriber_->pipeline() : nullptr;
  if (!pipeline)
    return -1;
  GstQuery* q = gst_query_new_latency();
  double ms = -1;
  if (gst_element_query(pipeline, q)) {
    gboolean live = FALSE;
    GstClockTime min = 0;
    gst_query_parse_latency(q, &live, &min, nullptr);
    // GStreamer counts time in nanoseconds, so 20000000 becomes 20.0 ms. A failed query leaves -1.
    ms = double(min) / 1e6;
  }
  gst_query_unref(q);
  return ms;
}

QList<std::pair<QString, double>> LiveKitRoom::playbackLatencies() const {
  // Where the audio waits; the sound server's own share is the rest of subscriberLatencyMs().
  static const QStringList kWaits{QStringLiteral("rtpjitterbuffer"), QStringLiteral("opusdec"),
                                  QStringLiteral("audiomixer"), QStringLiteral("webrtcechoprobe")};
  QList<std::pair<QString, double>> out;
  GstElement* pipeline = subscriber_ ? subscriber_->pipeline() : nullptr;
  if (!pipeline)
    return out;
  GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
    auto* e = GST_ELEMENT(g_value_get_object(&item));
    GstElementFactory* factory = gst_element_get_factory(e);
    lkgst::Ref<GstPad> pad(gst_element_get_static_pad(e, "src"));
    if (factory && pad &&
        kWaits.contains(QString::fromUtf8(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory))))) {
      // A query at the source pad covers this element and what lies upstream, so figures along one
      // path are cumulative and must not be added up: 40 at the jitter buffer and 60 at the mixer
      // mean 20 ms between them.
      GstQuery* q = gst_query_new_latency();
      if (gst_pad_query(pad.get(), q)) {
        gboolean live = FALSE;
        GstClockTime min = 0;
        gst_query_parse_latency(q, &live, &min, nullptr);
        if (live)
          out.append({QString::fromUtf8(GST_OBJECT_NAME(e)), double(min) / 1e6});
      }
      gst_query_unref(q);
    }
    // The value holds a reference to the element, which has to be released before the next step
    // fills it again.
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(it);
  return out;
}

QList<JitterBuffers::Stream> LiveKitRoom::receiveStreams() const {
  return subscriber_ ? subscriber_->receiveStreams() : QList<JitterBuffers::Stream>{};
}
