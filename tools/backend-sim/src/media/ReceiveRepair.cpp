/*
 * Sorts the packets that enter a pipeline's jitter buffers: each goes on, is handed to `late` or
 * is dropped. install() listens for elements added at any depth, keeps the rtpsession for sending
 * NACKs and puts the onArrival probe on every rtpjitterbuffer's sink pad. From there arrive()
 * feeds sequence numbers to the tracker, whose verdict places the packet and whose due list
 * becomes a NACK, pushed by sendNack() or, if that fails, requested from the session by event.
 * Streaming threads share the maps, the tracker and the session under one mutex, which is released
 * before a packet or NACK leaves.
 */
#include "media/ReceiveRepair.h"

#include "media/RtpHeader.h"

#include <gst/gst.h>

#include <chrono>
#include <cstring>

#include <QDebug>
#include <QSet>

namespace sim::media {
namespace {

// How long the room's RTCP may take to carry a NACK: only one early RTCP packet is allowed
// between regular ones, so a NACK may wait for the next regular one.
constexpr guint kNackDeadlineMs = guint(NackTracker::kMaxAgeMs);

using rtp::read16;
using rtp::read32;

qint64 steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The payload's bounds of an RTP packet (after CSRCs and extension, before padding).
bool payloadOf(const quint8* d, qsizetype size, qsizetype& csrcEnd, qsizetype& start, qsizetype& end) {
  // Success means at least a full 12-byte header, so the read of the last byte below stays in the
  // packet.
  if (!rtp::parseHeader(d, size, csrcEnd, start))
    return false;
  end = size;
  // With the padding bit set, the last byte counts the padding including itself: 100 bytes ending
  // in a 4 have their payload end at 96.
  if (d[0] & 0x20)
    end -= d[size - 1];
  // A padding count larger than the payload makes the packet invalid.
  return start <= end;
}

// The original packet an RTX packet (RFC 4588) carries: its sequence number first in the payload.
GstBuffer* unwrap(const quint8* d, qsizetype start, qsizetype end, int payloadType, quint32 ssrc) {
  if (end - start < 2)
    return nullptr; // padding only
  // The copy is the RTX packet without its padding and the two bytes of the original sequence
  // number: with start 20 and end 100 it has 98 bytes.
  const qsizetype size = start + (end - start - 2);
  GstBuffer* out = gst_buffer_new_allocate(nullptr, gsize(size), nullptr);
  GstMapInfo map;
  gst_buffer_map(out, &map, GST_MAP_WRITE);
  // Header, CSRCs and extensions are taken over whole; the bytes changed below turn them into the
  // original's. The timestamp stays, as RTX carries the original one.
  std::memcpy(map.data, d, size_t(start));
  std::memcpy(map.data + start, d + start + 2, size_t(end - start - 2));
  map.data[0] &= ~0x20; // the padding was the RTX packet's
  // The top bit is the marker, which RTX keeps; the other seven become the video payload type.
  map.data[1] = quint8((d[1] & 0x80) | payloadType);
  map.data[2] = d[start];
  map.data[3] = d[start + 1];
  for (int i = 0; i < 4; ++i)
    map.data[8 + i] = quint8(ssrc >> (24 - 8 * i));
  gst_buffer_unmap(out, &map);
  return out;
}

// A layer by its section and stream id; both sides of a pair name the same.
QByteArray layerKey(const quint8* d, qsizetype csrcEnd, qsizetype start, int midExtension, const QByteArray& rid) {
  return rtp::extension(d, csrcEnd, start, midExtension) + ' ' + rid;
}

} // namespace

GstBuffer* nackPacket(quint32 sender, quint32 media, const QList<quint16>& seqs) {
  QList<std::pair<quint16, quint16>> fci; // the first number lost and a mask of the 16 after it
  // Packs the numbers in the order given. For 100, 101, 105 and 120 the first entry is 100 with
  // mask 0x0011 (bit 0 for 101, bit 4 for 105); 120 is 20 away, beyond the 16 bits, and starts a
  // second entry.
  for (quint16 seq : seqs) {
    // The subtraction wraps at 16 bits, so 2 after 65535 is a distance of 3. A repeated number
    // gives 0 and opens an entry of its own.
    const quint16 after = fci.isEmpty() ? 0 : quint16(seq - fci.last().first);
    if (after >= 1 && after <= 16)
      fci.last().second |= quint16(1u << (after - 1));
    else
      fci.append({seq, 0});
  }
  const gsize size = 8 + 12 + 4 * gsize(fci.size());
  GstBuffer* out = gst_buffer_new_allocate(nullptr, size, nullptr);
  GstMapInfo map;
  gst_buffer_map(out, &map, GST_MAP_WRITE);
  quint8* d = map.data;
  d[0] = 0x80; // RR, no report blocks
  d[1] = 201;
  // RTCP lengths count 32-bit words less one: this report has 8 bytes, so 1.
  rtp::write16(d + 2, 1);
  rtp::write32(d + 4, sender);
  d[8] = 0x81; // transport feedback, generic NACK
  d[9] = 205;
  // The NACK has 12 bytes plus 4 per entry, which is 3 + n words, less one.
  rtp::write16(d + 10, quint16(2 + fci.size()));
  rtp::write32(d + 12, sender);
  rtp::write32(d + 16, media);
  for (qsizetype i = 0; i < fci.size(); ++i) {
    rtp::write16(d + 20 + 4 * i, fci[i].first);
    rtp::write16(d + 22 + 4 * i, fci[i].second);
  }
  gst_buffer_unmap(out, &map);
  return out;
}

namespace {

// What rtpsession makes of the request: a NACK in its next RTCP packet, which may wait for
// the next regular one (only one early packet is allowed between them).
void requestNack(GstPad* pad, quint32 ssrc, quint16 seq) {
  GstStructure* s = gst_structure_new("GstRTPRetransmissionRequest", "ssrc", G_TYPE_UINT, guint(ssrc), "seqnum",
                                      G_TYPE_UINT, guint(seq), "delay", G_TYPE_UINT, 0u, "deadline", G_TYPE_UINT,
                                      kNackDeadlineMs, "avg-rtt", G_TYPE_UINT, 0u, nullptr);
  // Pushed on a sink pad, the event travels upstream, from the jitter buffer towards the session.
  gst_pad_push_event(pad, gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM, s));
}

GstPadProbeReturn onArrival(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  auto* repair = static_cast<std::shared_ptr<ReceiveRepair>*>(data)->get();
  const auto verdict =
      repair->arrive(GST_PAD_PROBE_INFO_BUFFER(info), [repair, pad](quint32 ssrc, const QList<quint16>& seqs) {
        // The event names a single sequence number, so the fallback sends one for each.
        if (!repair->sendNack(ssrc, seqs))
          for (quint16 seq : seqs)
            requestNack(pad, ssrc, seq);
      });
  return verdict == ReceiveRepair::Verdict::drop ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

bool isFactory(GstElement* e, const char* name) {
  // Compares the factory's name, since an element's own name is chosen freely or numbered.
  GstElementFactory* f = gst_element_get_factory(e);
  return f && g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(f)), name) == 0;
}

void onJitterBuffer(GstBin*, GstBin*, GstElement* element, gpointer data) {
  auto* repair = static_cast<std::shared_ptr<ReceiveRepair>*>(data)->get();
  if (isFactory(element, "rtpsession"))
    repair->setSession(element);
  if (!isFactory(element, "rtpjitterbuffer"))
    return;
  GstPad* pad = gst_element_get_static_pad(element, "sink");
  if (!pad)
    return;
  // Each probe holds its own shared pointer, so the repair state outlives the last pad that still
  // calls it.
  auto* held = new std::shared_ptr<ReceiveRepair>(*static_cast<std::shared_ptr<ReceiveRepair>*>(data));
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onArrival, held,
                    [](gpointer p) { delete static_cast<std::shared_ptr<ReceiveRepair>*>(p); });
  gst_object_unref(pad);
}

} // namespace

ReceiveRepair::~ReceiveRepair() {
  if (session_)
    gst_object_unref(session_);
}

void ReceiveRepair::setSession(GstElement* session) {
  std::lock_guard lock(mutex_);
  if (session_)
    gst_object_unref(session_);
  session_ = GST_ELEMENT(gst_object_ref(session));
}

bool ReceiveRepair::sendNack(quint32 ssrc, const QList<quint16>& seqs) {
  // The reference is taken under the lock and used outside it: the push may run other elements'
  // code, and setSession may replace the session meanwhile.
  GstElement* session = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (session_)
      session = GST_ELEMENT(gst_object_ref(session_));
  }
  if (!session)
    return false;
  // Sent at once on the session's RTCP path, as its own reports go (with its SSRC).
  bool sent = false;
  GObject* internal = nullptr;
  g_object_get(session, "internal-session", &internal, nullptr);
  // Stays 0 when the session has no SSRC to give; then nothing is sent and the caller takes its
  // other way.
  guint sender = 0;
  if (internal) {
    g_object_get(internal, "internal-ssrc", &sender, nullptr);
    g_object_unref(internal);
  }
  GstPad* pad = gst_element_get_static_pad(session, "send_rtcp_src");
  // Without caps the session has not started its RTCP stream on this pad. gst_pad_push takes the
  // packet over even when it fails.
  if (pad && sender && gst_pad_has_current_caps(pad))
    sent = gst_pad_push(pad, nackPacket(sender, ssrc, seqs)) == GST_FLOW_OK;
  if (pad)
    gst_object_unref(pad);
  gst_object_unref(session);
  return sent;
}

void ReceiveRepair::setResends(sdp::Resends r) {
  // Replaces the RTX pairs learned from packets too; the layers' SSRCs and the tracker's state
  // stay.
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

ReceiveRepair::Verdict ReceiveRepair::arrive(GstBuffer* packet, const NackSink& nack) {
  GstMapInfo map;
  // What cannot be mapped or is no valid RTP goes on untouched.
  if (!gst_buffer_map(packet, &map, GST_MAP_READ))
    return Verdict::pass;
  const quint8* d = map.data;
  qsizetype csrcEnd = 0;
  qsizetype start = 0;
  qsizetype end = 0;
  if (!payloadOf(d, qsizetype(map.size), csrcEnd, start, end)) {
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
      // Holds for the whole RTX branch, even when the stream it repairs is still unknown.
      verdict = Verdict::drop;
      lateSsrc = resends_.rtxSsrcs.value(ssrc);
      if (!lateSsrc) {
        // A simulcast layer's RTX stream names the layer in its first packets.
        const QByteArray rid = rtp::extension(d, csrcEnd, start, resends_.repairedRidExtension);
        // Found only if a video packet of the same mid and rid came before and left its SSRC in
        // layerSsrcs_. The pair is then remembered by SSRC, so later RTX packets need no
        // extension.
        lateSsrc = rid.isEmpty() ? 0 : layerSsrcs_.value(layerKey(d, csrcEnd, start, resends_.midExtension, rid));
        if (lateSsrc)
          resends_.rtxSsrcs.insert(ssrc, lateSsrc);
      }
      // The tracker is asked about the original's stream and number, not the RTX packet's. Only an
      // original it calls late is unwrapped and handed over.
      if (lateSsrc && end - start >= 2 &&
          tracker_.arrive(lateSsrc, read16(d + start), now) == NackTracker::Arrival::late)
        late = unwrap(d, start, end, rtx.value(), lateSsrc);
    } else if (resends_.video.contains(pt)) {
      // Noted whenever a packet carries its rid, so that RTX packets naming the same layer can be
      // matched to this SSRC.
      if (const QByteArray rid = rtp::extension(d, csrcEnd, start, resends_.ridExtension); !rid.isEmpty())
        layerSsrcs_.insert(layerKey(d, csrcEnd, start, resends_.midExtension, rid), ssrc);
      switch (tracker_.arrive(ssrc, read16(d + 2), now)) {
      case NackTracker::Arrival::next:
        break;
      case NackTracker::Arrival::late:
        // A second reference, because the probe drops the packet and with it the pipeline's own.
        late = gst_buffer_ref(packet);
        verdict = Verdict::drop;
        break;
      case NackTracker::Arrival::duplicate:
        verdict = Verdict::drop;
        break;
      }
      // Asked on every video packet, after its own number is counted; no timer runs here, so a
      // stream that falls silent asks for nothing.
      asks = tracker_.due(ssrc, now);
    }
  }
  // Mapping and lock are both gone before the callbacks run, so these may call back into this
  // object.
  gst_buffer_unmap(packet, &map);
  if (!asks.isEmpty())
    nack(ssrc, asks);
  if (late) {
    if (this->late)
      this->late(lateSsrc, late);
    // The sink only borrows the buffer during the call and must take its own reference to keep it.
    gst_buffer_unref(late);
  }
  return verdict;
}

void ReceiveRepair::install(GstElement* pipeline, std::shared_ptr<ReceiveRepair> repair) {
  // The pipeline owns this pointer and frees it when it is finalized, so the signal handler can
  // use the same address for as long as the pipeline can emit.
  auto* held = new std::shared_ptr<ReceiveRepair>(std::move(repair));
  g_object_set_data_full(G_OBJECT(pipeline), "vantik-repair", held,
                         [](gpointer p) { delete static_cast<std::shared_ptr<ReceiveRepair>*>(p); });
  // Elements already in the pipeline are not reported, so this must run before the session and its
  // jitter buffers are created.
  g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(onJitterBuffer), held);
}

} // namespace sim::media
