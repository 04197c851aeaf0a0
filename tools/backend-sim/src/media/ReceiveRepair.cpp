#include "media/ReceiveRepair.h"

#include <gst/gst.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <random>

#include <QSet>

namespace sim::media {
namespace {

// How long the room's RTCP may take to carry a NACK: only one early RTCP packet is allowed
// between regular ones, so a NACK may wait for the next regular one.
constexpr guint kNackDeadlineMs = guint(NackTracker::kMaxAgeMs);

quint16 read16(const quint8* d) { return quint16((d[0] << 8) | d[1]); }
quint32 read32(const quint8* d) { return (quint32(d[0]) << 24) | (quint32(d[1]) << 16) | (quint32(d[2]) << 8) | d[3]; }

qint64 steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The payload's bounds of an RTP packet (after CSRCs and extension, before padding).
bool payloadOf(const quint8* d, qsizetype size, qsizetype& start, qsizetype& end) {
  if (size < 12 || (d[0] >> 6) != 2)
    return false;
  start = 12 + 4 * (d[0] & 0x0f);
  if ((d[0] & 0x10) && size >= start + 4)
    start += 4 + 4 * ((qsizetype(d[start + 2]) << 8) | d[start + 3]);
  end = size;
  if (d[0] & 0x20)
    end -= size > 0 ? d[size - 1] : 0;
  return start <= end;
}

// The original packet an RTX packet (RFC 4588) carries: its sequence number first in the payload.
GstBuffer* unwrap(const quint8* d, qsizetype start, qsizetype end, int payloadType, quint32 ssrc) {
  if (end - start < 2)
    return nullptr; // padding only
  const qsizetype size = start + (end - start - 2);
  GstBuffer* out = gst_buffer_new_allocate(nullptr, gsize(size), nullptr);
  GstMapInfo map;
  gst_buffer_map(out, &map, GST_MAP_WRITE);
  std::memcpy(map.data, d, size_t(start));
  std::memcpy(map.data + start, d + start + 2, size_t(end - start - 2));
  map.data[0] &= ~0x20; // the padding was the RTX packet's
  map.data[1] = quint8((d[1] & 0x80) | payloadType);
  map.data[2] = d[start];
  map.data[3] = d[start + 1];
  for (int i = 0; i < 4; ++i)
    map.data[8 + i] = quint8(ssrc >> (24 - 8 * i));
  gst_buffer_unmap(out, &map);
  return out;
}

void sendNack(GstPad* pad, quint32 ssrc, quint16 seq) {
  // rtpsession turns it into a generic NACK in its next (early) RTCP packet.
  GstStructure* s = gst_structure_new("GstRTPRetransmissionRequest", "ssrc", G_TYPE_UINT, guint(ssrc), "seqnum",
                                      G_TYPE_UINT, guint(seq), "delay", G_TYPE_UINT, 0u, "deadline", G_TYPE_UINT,
                                      kNackDeadlineMs, "avg-rtt", G_TYPE_UINT, 0u, nullptr);
  gst_pad_push_event(pad, gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM, s));
}

GstPadProbeReturn onArrival(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  auto* repair = static_cast<std::shared_ptr<ReceiveRepair>*>(data)->get();
  const auto verdict =
      repair->arrive(GST_PAD_PROBE_INFO_BUFFER(info), [pad](quint32 ssrc, quint16 seq) { sendNack(pad, ssrc, seq); });
  return verdict == ReceiveRepair::Verdict::drop ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

bool isFactory(GstElement* e, const char* name) {
  GstElementFactory* f = gst_element_get_factory(e);
  return f && g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(f)), name) == 0;
}

void onJitterBuffer(GstBin*, GstBin*, GstElement* element, gpointer data) {
  if (!isFactory(element, "rtpjitterbuffer"))
    return;
  GstPad* pad = gst_element_get_static_pad(element, "sink");
  if (!pad)
    return;
  auto* held = new std::shared_ptr<ReceiveRepair>(*static_cast<std::shared_ptr<ReceiveRepair>*>(data));
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onArrival, held,
                    [](gpointer p) { delete static_cast<std::shared_ptr<ReceiveRepair>*>(p); });
  gst_object_unref(pad);
}

} // namespace

void ReceiveRepair::setResends(sdp::Resends r) {
  std::lock_guard lock(mutex_);
  resends_ = std::move(r);
}

quint64 ReceiveRepair::asked() const {
  std::lock_guard lock(mutex_);
  return tracker_.asked();
}

quint64 ReceiveRepair::unrecovered() const {
  std::lock_guard lock(mutex_);
  return tracker_.unrecovered();
}

bool ReceiveRepair::isVideo(int payloadType) const {
  std::lock_guard lock(mutex_);
  return resends_.video.contains(payloadType);
}

ReceiveRepair::Verdict ReceiveRepair::arrive(GstBuffer* packet, const std::function<void(quint32, quint16)>& nack) {
  GstMapInfo map;
  if (!gst_buffer_map(packet, &map, GST_MAP_READ))
    return Verdict::pass;
  const quint8* d = map.data;
  qsizetype start = 0;
  qsizetype end = 0;
  if (!payloadOf(d, qsizetype(map.size), start, end)) {
    gst_buffer_unmap(packet, &map);
    return Verdict::pass;
  }
  const int pt = d[1] & 0x7f;
  const quint32 ssrc = read32(d + 8);
  const qint64 now = clock ? clock() : steadyMs();
  Verdict verdict = Verdict::pass;
  GstBuffer* late = nullptr;
  quint32 lateSsrc = ssrc;
  QList<quint16> asks;
  {
    std::lock_guard lock(mutex_);
    if (const auto rtx = resends_.rtx.constFind(pt); rtx != resends_.rtx.cend()) {
      verdict = Verdict::drop;
      lateSsrc = resends_.rtxSsrcs.value(ssrc);
      if (lateSsrc && end - start >= 2 &&
          tracker_.arrive(lateSsrc, read16(d + start), now) == NackTracker::Arrival::late)
        late = unwrap(d, start, end, rtx.value(), lateSsrc);
    } else if (resends_.video.contains(pt)) {
      switch (tracker_.arrive(ssrc, read16(d + 2), now)) {
      case NackTracker::Arrival::next:
        break;
      case NackTracker::Arrival::late:
        late = gst_buffer_ref(packet);
        verdict = Verdict::drop;
        break;
      case NackTracker::Arrival::duplicate:
        verdict = Verdict::drop;
        break;
      }
      asks = tracker_.due(ssrc, now);
    }
  }
  gst_buffer_unmap(packet, &map);
  for (quint16 seq : std::as_const(asks))
    nack(ssrc, seq);
  if (late) {
    if (this->late)
      this->late(lateSsrc, late);
    gst_buffer_unref(late);
  }
  return verdict;
}

void ReceiveRepair::install(GstElement* pipeline, std::shared_ptr<ReceiveRepair> repair) {
  auto* held = new std::shared_ptr<ReceiveRepair>(std::move(repair));
  g_object_set_data_full(G_OBJECT(pipeline), "vantik-repair", held,
                         [](gpointer p) { delete static_cast<std::shared_ptr<ReceiveRepair>*>(p); });
  g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(onJitterBuffer), held);
}

namespace {

struct ArrivalLoss {
  double share = 0;
  std::shared_ptr<ReceiveRepair> video;
  std::mutex mutex;
  std::mt19937 random;
  std::uniform_real_distribution<double> draw{0.0, 1.0};
  QSet<quint64> dropped;
  std::deque<quint64> order;

  // SRTP leaves the RTP header readable. RTCP (payload types 64..95 with rtcp-mux) passes.
  bool drops(GstBuffer* b) {
    quint8 h[12];
    if (gst_buffer_extract(b, 0, h, sizeof h) != sizeof h || (h[0] >> 6) != 2)
      return false;
    const int pt = h[1] & 0x7f;
    if ((pt >= 64 && pt <= 95) || !video->isVideo(pt))
      return false;
    const quint64 key = (quint64(read32(h + 8)) << 16) | read16(h + 2);
    std::lock_guard lock(mutex);
    if (dropped.contains(key) || draw(random) >= share)
      return false;
    dropped.insert(key);
    order.push_back(key);
    if (order.size() > 4096) {
      dropped.remove(order.front());
      order.pop_front();
    }
    return true;
  }
};

GstPadProbeReturn onReceived(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* loss = static_cast<ArrivalLoss*>(data);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER)
    return loss->drops(GST_PAD_PROBE_INFO_BUFFER(info)) ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
  GstBufferList* list = gst_buffer_list_make_writable(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
  GST_PAD_PROBE_INFO_DATA(info) = list;
  for (guint i = gst_buffer_list_length(list); i-- > 0;)
    if (loss->drops(gst_buffer_list_get(list, i)))
      gst_buffer_list_remove(list, i, 1);
  return gst_buffer_list_length(list) ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
}

void onNiceSource(GstBin*, GstBin*, GstElement* element, gpointer data) {
  if (!isFactory(element, "nicesrc"))
    return;
  if (GstPad* pad = gst_element_get_static_pad(element, "src")) {
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), onReceived,
                      data, nullptr);
    gst_object_unref(pad);
  }
}

} // namespace

void makeArrivalsLossy(GstElement* pipeline, double share, quint32 seed, std::shared_ptr<ReceiveRepair> video) {
  if (!pipeline || share <= 0 || !video)
    return;
  auto* loss = new ArrivalLoss;
  loss->share = share;
  loss->video = std::move(video);
  loss->random.seed(seed);
  g_object_set_data_full(G_OBJECT(pipeline), "vantik-arrival-loss", loss,
                         [](gpointer p) { delete static_cast<ArrivalLoss*>(p); });
  g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(onNiceSource), loss);
}

} // namespace sim::media
