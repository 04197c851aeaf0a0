#include "media/LossyLink.h"

#include <gst/gst.h>

#include <mutex>
#include <random>

namespace sim::media {
namespace {

struct Loss {
  double share = 0;
  std::mutex mutex;
  std::mt19937 random;
  std::uniform_real_distribution<double> draw{0.0, 1.0};

  // RTP and RTCP start with 128..191 (RFC 7983); STUN and DTLS pass.
  bool drops(GstBuffer* b) {
    guint8 first = 0;
    if (gst_buffer_extract(b, 0, &first, 1) != 1 || first < 128 || first > 191)
      return false;
    std::lock_guard lock(mutex);
    return draw(random) < share;
  }
};

GstPadProbeReturn onSent(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* loss = static_cast<Loss*>(data);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER)
    return loss->drops(GST_PAD_PROBE_INFO_BUFFER(info)) ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
  GstBufferList* list = gst_buffer_list_make_writable(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
  GST_PAD_PROBE_INFO_DATA(info) = list;
  for (guint i = gst_buffer_list_length(list); i-- > 0;)
    if (loss->drops(gst_buffer_list_get(list, i)))
      gst_buffer_list_remove(list, i, 1);
  return gst_buffer_list_length(list) ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
}

void onElementAdded(GstBin*, GstBin*, GstElement* element, gpointer data) {
  GstElementFactory* factory = gst_element_get_factory(element);
  if (!factory || g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "nicesink") != 0)
    return;
  GstPad* pad = gst_element_get_static_pad(element, "sink");
  if (!pad)
    return;
  gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), onSent, data,
                    nullptr);
  gst_object_unref(pad);
}

} // namespace

void makeLinkLossy(GstElement* pipeline, double share, quint32 seed) {
  if (!pipeline || share <= 0)
    return;
  auto* loss = new Loss;
  loss->share = share;
  loss->random.seed(seed);
  // The pipeline owns it.
  g_object_set_data_full(G_OBJECT(pipeline), "vantik-loss", loss, [](gpointer p) { delete static_cast<Loss*>(p); });
  g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(onElementAdded), loss);
}

quint64 retransmittedPackets(GstElement* pipeline) {
  if (!pipeline)
    return 0;
  quint64 total = 0;
  GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
    auto* e = GST_ELEMENT(g_value_get_object(&item));
    GstElementFactory* factory = gst_element_get_factory(e);
    if (factory && g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "rtprtxsend") == 0) {
      guint n = 0;
      g_object_get(e, "num-rtx-packets", &n, nullptr);
      total += n;
    }
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(it);
  return total;
}

} // namespace sim::media
