/*
 * Makes a GStreamer pipeline lose packets at random by putting probes on the pads of its ICE
 * elements. lossOn() waits for such elements to be added, which is why it must be set up before
 * the transport exists, and each probe asks Loss (sending) or ArrivalLoss (receiving) about a
 * packet. The pipeline owns this state as object data, so it lives as long as the pipeline.
 * retransmittedPackets() reads how many resends the pipeline made.
 */
#include "media/LossyLink.h"

#include "media/RtpHeader.h"

#include <gst/gst.h>

#include <QSet>

#include <deque>
#include <mutex>
#include <random>

namespace sim::media {
namespace {

// Each RTP or RTCP packet gets its own draw, so a resend can be lost again. The mutex keeps the
// generator intact when several streaming threads draw.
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
    // The draw lies in [0, 1), so a share of 0.1 drops about one in ten and a share of 1 drops
    // all.
    return draw(random) < share;
  }
};

// The packets a loss picks never pass the pad (buffers or lists of them).
template <class L> GstPadProbeReturn dropPicked(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* loss = static_cast<L*>(data);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER)
    return loss->drops(GST_PAD_PROBE_INFO_BUFFER(info)) ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
  // Making the list writable may yield a new list, so the pointer has to go back into the probe
  // info before anything is removed.
  GstBufferList* list = gst_buffer_list_make_writable(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
  GST_PAD_PROBE_INFO_DATA(info) = list;
  // Goes from the end, so that removing an entry does not shift those still to be checked.
  for (guint i = gst_buffer_list_length(list); i-- > 0;)
    if (loss->drops(gst_buffer_list_get(list, i)))
      gst_buffer_list_remove(list, i, 1);
  return gst_buffer_list_length(list) ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
}

bool isFactory(GstElement* e, const char* name) {
  GstElementFactory* f = gst_element_get_factory(e);
  return f && g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(f)), name) == 0;
}

// Puts a loss on the pad `pad` of every element of the factory `factory` the pipeline gets.
template <class L> void lossOn(GstElement* pipeline, L* loss, const char* factory, const char* pad) {
  struct Where {
    L* loss;
    const char* factory;
    const char* pad;
  };
  auto* where = new Where{loss, factory, pad};
  g_object_set_data_full(G_OBJECT(pipeline), factory, where, [](gpointer p) { delete static_cast<Where*>(p); });
  g_signal_connect(pipeline, "deep-element-added",
                   G_CALLBACK(+[](GstBin*, GstBin*, GstElement* element, gpointer data) {
                     auto* w = static_cast<Where*>(data);
                     if (!isFactory(element, w->factory))
                       return;
                     // The lookup returns a reference, released once the probe is on; the probe
                     // stays with the pad.
                     if (GstPad* p = gst_element_get_static_pad(element, w->pad)) {
                       gst_pad_add_probe(p, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                                         dropPicked<L>, w->loss, nullptr);
                       gst_object_unref(p);
                     }
                   }),
                   where);
}

// `dropped` and `order` hold the same keys: the set answers lookups and the queue knows the
// oldest.
struct ArrivalLoss {
  double share = 0;
  std::function<bool(int)> lossy;
  std::mutex mutex;
  std::mt19937 random;
  std::uniform_real_distribution<double> draw{0.0, 1.0};
  QSet<quint64> dropped;
  std::deque<quint64> order;

  // RTCP (payload types 64..95 with rtcp-mux) passes.
  bool drops(GstBuffer* b) {
    quint8 h[12];
    if (gst_buffer_extract(b, 0, h, sizeof h) != sizeof h || (h[0] >> 6) != 2)
      return false;
    const int pt = h[1] & 0x7f;
    if ((pt >= 64 && pt <= 95) || !lossy(pt))
      return false;
    // SSRC and sequence number together name a packet: SSRC 0x12345678 with number 1 gives
    // 0x123456780001.
    const quint64 key = (quint64(rtp::read32(h + 8)) << 16) | rtp::read16(h + 2);
    std::lock_guard lock(mutex);
    // A packet dropped before passes without a draw, so its resend does not use up a random
    // number.
    if (dropped.contains(key) || draw(random) >= share)
      return false;
    dropped.insert(key);
    order.push_back(key);
    // Bounds the memory to the latest 4096 drops; an older one, if it came again, would be drawn
    // for anew.
    if (order.size() > 4096) {
      dropped.remove(order.front());
      order.pop_front();
    }
    return true;
  }
};

} // namespace

void makeLinkLossy(GstElement* pipeline, double share, quint32 seed) {
  if (!pipeline || share <= 0)
    return;
  auto* loss = new Loss;
  loss->share = share;
  loss->random.seed(seed);
  // The pipeline owns it.
  g_object_set_data_full(G_OBJECT(pipeline), "vantik-loss", loss, [](gpointer p) { delete static_cast<Loss*>(p); });
  lossOn(pipeline, loss, "nicesink", "sink");
}

void makeArrivalsLossy(GstElement* pipeline, double share, quint32 seed, std::function<bool(int)> lossy) {
  if (!pipeline || share <= 0 || !lossy)
    return;
  auto* loss = new ArrivalLoss;
  loss->share = share;
  loss->lossy = std::move(lossy);
  loss->random.seed(seed);
  g_object_set_data_full(G_OBJECT(pipeline), "vantik-arrival-loss", loss,
                         [](gpointer p) { delete static_cast<ArrivalLoss*>(p); });
  lossOn(pipeline, loss, "nicesrc", "src");
}

quint64 retransmittedPackets(GstElement* pipeline) {
  if (!pipeline)
    return 0;
  quint64 total = 0;
  GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
    auto* e = GST_ELEMENT(g_value_get_object(&item));
    if (isFactory(e, "rtprtxsend")) {
      guint n = 0;
      // The property is a guint, so it is read into one before being added to the 64-bit total.
      g_object_get(e, "num-rtx-packets", &n, nullptr);
      total += n;
    }
    // Releases the element the iterator put in the value and readies it for the next.
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(it);
  return total;
}

} // namespace sim::media
