/*
 * Each addSender call puts one appsrc into the pipeline and links it to a sink pad requested from
 * webrtcbin, so a packet given to push() goes straight from the caller into the connection. A
 * random SSRC is written into the caps that both appsrc and the transceiver get, and is left in
 * the Sender for whoever builds the packets. Key frame requests travel the other way, as upstream
 * events that a pad probe turns into a callback. setSenderActive only changes the transceiver's
 * direction and leaves the elements linked.
 */
#include "media/PeerConnection.h"

#include <QRandomGenerator>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

// The sending sections of a peer connection: an appsrc per section, linked to webrtcbin, and
// the key frame requests that come back up from the remote receiver.
namespace sim::media {

namespace {
// Values of GstWebRTCRTPTransceiverDirection, passed as plain ints through the varargs of
// g_object_set.
constexpr int kSendOnly = 2;
constexpr int kInactive = 1;
} // namespace

PeerConnection::Sender::~Sender() {
  if (transceiver)
    g_object_unref(transceiver);
  if (src)
    gst_object_unref(src);
}

bool PeerConnection::Sender::push(GstBuffer* buffer) {
  return gst_app_src_push_buffer(GST_APP_SRC(src), buffer) == GST_FLOW_OK;
}

namespace {
struct KeyFrameProbe {
  // Weak, because the probe lives with the appsrc's pad while the Sender holds a reference to that
  // appsrc: a strong pointer would close a cycle.
  std::weak_ptr<PeerConnection::Sender> sender;
};

GstPadProbeReturn onUpstreamEvent(GstPad*, GstPadProbeInfo* info, gpointer data) {
  GstEvent* ev = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(ev) != GST_EVENT_CUSTOM_UPSTREAM || !gst_event_has_name(ev, "GstForceKeyUnit"))
    return GST_PAD_PROBE_OK;
  // The lock keeps the Sender alive during the callback. Once it is gone the event is still
  // dropped, without effect.
  if (auto s = static_cast<KeyFrameProbe*>(data)->sender.lock(); s && s->onKeyFrameRequest)
    s->onKeyFrameRequest();
  return GST_PAD_PROBE_DROP;
}
} // namespace

std::shared_ptr<PeerConnection::Sender> PeerConnection::addSender(const QByteArray& rtpCaps, const QByteArray& msid) {
  if (!webrtc_)
    return nullptr;
  auto sender = std::make_shared<Sender>();
  // Setting the lowest bit keeps the SSRC from being 0.
  sender->ssrc = QRandomGenerator::global()->generate() | 1u;
  GstCaps* caps = gst_caps_from_string(rtpCaps.constData());
  if (!caps)
    return nullptr;
  gst_caps_set_simple(caps, "ssrc", G_TYPE_UINT, sender->ssrc, nullptr);
  GstElement* src = gst_element_factory_make("appsrc", nullptr);
  // Pushing does not wait: once 500 buffers are queued, the oldest make room for new ones.
  g_object_set(src, "caps", caps, "format", GST_FORMAT_TIME, "is-live", TRUE, "do-timestamp", TRUE, "block", FALSE,
               "max-buffers", guint64(500), "leaky-type", 2 /* downstream: drop the oldest */, nullptr);
  gst_bin_add(GST_BIN(pipeline_), src);
  // The bin owns the element; this extra reference is the Sender's own, given back in its
  // destructor.
  sender->src = GST_ELEMENT(gst_object_ref(src));
  GstPadTemplate* templ = gst_element_get_pad_template(webrtc_, "sink_%u");
  GstPad* sinkPad = gst_element_request_pad(webrtc_, templ, nullptr, caps);
  if (!sinkPad) {
    gst_caps_unref(caps);
    return nullptr;
  }
  g_object_set(sinkPad, "msid", msid.constData(), nullptr);
  // g_object_get returns a new reference, which passes to the Sender.
  GObject* trans = nullptr;
  g_object_get(sinkPad, "transceiver", &trans, nullptr);
  sender->transceiver = trans;
  if (trans) {
    g_object_set(trans, "direction", kSendOnly, "codec-preferences", caps, nullptr);
    // Keeps what was sent, to send again when the subscriber reports it missing.
    if (rtpCaps.contains("media=video"))
      g_object_set(trans, "do-nack", TRUE, nullptr);
  }
  GstPad* srcPad = gst_element_get_static_pad(src, "src");
  gst_pad_link(srcPad, sinkPad);
  gst_pad_add_probe(srcPad, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, onUpstreamEvent, new KeyFrameProbe{sender},
                    [](gpointer p) { delete static_cast<KeyFrameProbe*>(p); });
  gst_object_unref(srcPad);
  gst_object_unref(sinkPad);
  gst_caps_unref(caps);
  // An element added later does not follow the pipeline's state by itself. This comes last, when
  // the pads are already linked.
  gst_element_sync_state_with_parent(src);
  return sender;
}

void PeerConnection::setSenderActive(const std::shared_ptr<Sender>& sender, bool active) {
  if (sender && sender->transceiver)
    g_object_set(sender->transceiver, "direction", active ? kSendOnly : kInactive, nullptr);
}

} // namespace sim::media
