/*
 * Runs one WebRTC connection on a GStreamer pipeline around webrtcbin. Negotiation is a chain of
 * promises: answerOffer() sets the remote offer, applies codec preferences, creates the answer and
 * sets it locally, while createOffer() joins at the creation step and applyAnswer() closes that
 * exchange. These callbacks run off the owner's thread, so Bridge posts their results back to it
 * and drops them once the connection is gone. Received packets skip that queue and go from a pad
 * probe straight to rtpSink on the streaming thread.
 */
#include "media/PeerConnection.h"

#include "media/LossyLink.h"
#include "media/ReceiveRepair.h"
#include "media/RtpHeader.h"
#include "media/Sdp.h"

#include <QDebug>
#include <QMetaObject>
#include <QPointer>
#include <QRandomGenerator>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>

namespace sim::media {
namespace {

// GstWebRTCSessionDescription by its public layout; its GType comes from the loaded plugin.
struct SessionDescription {
  // Field order and sizes have to match GStreamer's struct: boxed values from webrtcbin are cast
  // to this type, and webrtcbin reads the ones made here.
  int type;
  GstSDPMessage* sdp;
};
constexpr int kOffer = 1;
constexpr int kAnswer = 3;
constexpr int kMaxBundle = 3;

// Gives 0 until the WebRTC library has registered the type, so a webrtcbin must have been created
// first.
GType descriptionType() { return g_type_from_name("GstWebRTCSessionDescription"); }

// Returns null for text that doesn't parse. Otherwise the result owns the parsed message, and the
// caller hands it to freeDescription().
SessionDescription* newDescription(int type, const QByteArray& text) {
  GstSDPMessage* msg = nullptr;
  if (gst_sdp_message_new_from_text(text.constData(), &msg) != GST_SDP_OK || !msg)
    return nullptr;
  // Allocated with GLib because GStreamer's own boxed free function releases it.
  auto* d = g_new0(SessionDescription, 1);
  d->type = type;
  d->sdp = msg;
  return d;
}

void freeDescription(SessionDescription* d) {
  if (d)
    g_boxed_free(descriptionType(), d);
}

// An empty string means success, and a reply without an "error" field counts as one. The promise
// callbacks run once the promise is settled, so the wait returns at once there.
QString replyError(GstPromise* promise) {
  if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED)
    return QStringLiteral("no reply");
  // The reply belongs to the promise and isn't freed here, while the error read from it is a copy
  // and is.
  const GstStructure* reply = gst_promise_get_reply(promise);
  if (reply && gst_structure_has_field(reply, "error")) {
    GError* err = nullptr;
    gst_structure_get(reply, "error", G_TYPE_ERROR, &err, nullptr);
    const QString why = err ? QString::fromUtf8(err->message) : QStringLiteral("error");
    g_clear_error(&err);
    return why;
  }
  return {};
}

// The value of header extension `id` of an RTP packet, or empty.
QByteArray midInPacket(GstBuffer* buffer, int id) {
  // The id is 0 until setMidExtension() gives one, and then there is nothing to look for.
  if (id <= 0)
    return {};
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
    return {};
  qsizetype csrcEnd = 0;
  qsizetype payloadStart = 0;
  QByteArray out;
  if (rtp::parseHeader(map.data, qsizetype(map.size), csrcEnd, payloadStart))
    out = rtp::extension(map.data, csrcEnd, payloadStart, id);
  gst_buffer_unmap(buffer, &map);
  return out;
}

// The SSRC is bytes 8 to 11 of the RTP header, high byte first: 00 00 01 02 gives 258. A buffer
// shorter than 12 bytes gives 0, which the caller takes as unknown.
quint32 ssrcOf(GstBuffer* buffer) {
  quint8 h[12];
  if (gst_buffer_extract(buffer, 0, h, sizeof h) != sizeof h)
    return 0;
  return (quint32(h[8]) << 24) | (quint32(h[9]) << 16) | (quint32(h[10]) << 8) | h[11];
}

} // namespace

// The part of a connection that webrtcbin's threads may touch. It is shared, so a promise still
// pending can outlive the PeerConnection. The mutex guards the maps, the preferences and the
// remote offer; the sink and the answer extensions are set in the constructor before the pipeline
// starts.
struct PeerConnection::Bridge : std::enable_shared_from_this<Bridge> {
  PeerConnection* pc = nullptr; // touched on the owner's thread only
  QPointer<QObject> context;
  RtpSink rtpSink;
  GstElement* pipeline = nullptr;
  GstElement* webrtc = nullptr;
  std::mutex mutex;
  QHash<QByteArray, GstPad*> srcPads;        // mid -> webrtcbin source pad (referenced)
  QHash<quint32, GstPad*> ssrcPads;          // SSRC -> the same, one per simulcast layer
  QHash<quint32, QByteArray> ssrcMid;        // SSRC -> the section it was placed in
  QHash<QByteArray, QByteArray> preferences; // for the answer being made
  QByteArray remoteOffer;                    // the offer being answered
  QList<QByteArray> answerExtensions;
  std::atomic<int> midExtension{0};

  // Queues f on the thread of the context object and keeps the Bridge alive until it has run. The
  // check of pc is made there, at run time, because the connection may be destroyed while the call
  // waits in the queue.
  template <class F> void post(F f) {
    auto self = shared_from_this();
    if (!context)
      return;
    QMetaObject::invokeMethod(
        context.data(),
        [self, f = std::move(f)]() mutable {
          if (self->pc)
            f(self->pc);
        },
        Qt::QueuedConnection);
  }

  // GLib carries only a raw pointer, so each promise gets its own shared_ptr on the heap, and
  // release() deletes it when the promise is done with it.
  static std::shared_ptr<Bridge>* hold(Bridge* b) { return new std::shared_ptr<Bridge>(b->shared_from_this()); }
  static void release(gpointer p) { delete static_cast<std::shared_ptr<Bridge>*>(p); }
  static Bridge* of(gpointer p) { return static_cast<std::shared_ptr<Bridge>*>(p)->get(); }

  static void onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data) {
    auto* b = static_cast<Bridge*>(data);
    // Copied now, since the string belongs to the signal, while midForLine() has to wait for the
    // owner's thread, where the local description is kept.
    const QByteArray c(candidate);
    b->post([mline, c](PeerConnection* pc) { Q_EMIT pc->localCandidate(int(mline), pc->midForLine(int(mline)), c); });
  }

  static void onConnectionState(GObject* obj, GParamSpec*, gpointer data) {
    auto* b = static_cast<Bridge*>(data);
    int state = 0;
    g_object_get(obj, "connection-state", &state, nullptr);
    b->post([state](PeerConnection* pc) { pc->onConnectionState(state); });
  }

  static void onDataChannel(GstElement*, GObject* channel, gpointer data) {
    auto* b = static_cast<Bridge*>(data);
    // The signal's own reference ends with the callback. This one goes to channels_ and is given
    // back in the destructor.
    g_object_ref(channel);
    b->post([channel](PeerConnection* pc) { pc->channels_.append(channel); });
  }

  // State of the probe on one source pad. The Bridge is held weakly so a probe can't prolong its
  // life, and the mid is kept once found so later packets skip the search.
  struct PadProbe {
    std::weak_ptr<Bridge> bridge;
    GstPad* pad = nullptr;
    QByteArray mid;
  };

  static GstPadProbeReturn onRtp(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto* probe = static_cast<PadProbe*>(data);
    auto b = probe->bridge.lock();
    if (!b)
      return GST_PAD_PROBE_OK;
    if (probe->mid.isEmpty()) {
      // The packet's own extension is tried first and the transceiver's mid second. If both are
      // empty the packet isn't delivered, and the next one tries again.
      probe->mid = midInPacket(GST_PAD_PROBE_INFO_BUFFER(info), b->midExtension.load());
      if (probe->mid.isEmpty()) {
        GObject* trans = nullptr;
        g_object_get(pad, "transceiver", &trans, nullptr);
        if (trans) {
          probe->mid = midOf(trans);
          g_object_unref(trans);
        }
      }
      if (!probe->mid.isEmpty()) {
        std::lock_guard lock(b->mutex);
        // Simulcast layers share a mid, so here the latest pad replaces the earlier one. Three
        // layers of one section leave one entry in srcPads and three in ssrcPads.
        if (GstPad* old = b->srcPads.value(probe->mid))
          gst_object_unref(old);
        // The map holds its own reference, so the pad stays valid for a key frame request even
        // after webrtcbin has removed it.
        b->srcPads.insert(probe->mid, GST_PAD(gst_object_ref(pad)));
        if (const quint32 ssrc = ssrcOf(GST_PAD_PROBE_INFO_BUFFER(info))) {
          if (GstPad* old = b->ssrcPads.value(ssrc))
            gst_object_unref(old);
          b->ssrcPads.insert(ssrc, GST_PAD(gst_object_ref(pad)));
          b->ssrcMid.insert(ssrc, probe->mid);
        }
      }
    }
    // Called without the mutex, so the sink may itself ask for a key frame, which takes that
    // mutex. The buffer is only lent for the call.
    if (b->rtpSink && !probe->mid.isEmpty())
      b->rtpSink(probe->mid, GST_PAD_PROBE_INFO_BUFFER(info));
    return GST_PAD_PROBE_OK;
  }

  static void onPadAdded(GstElement*, GstPad* pad, gpointer data) {
    auto* b = static_cast<Bridge*>(data);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
      return;
    // A source pad with no peer would fail its stream with a not-linked error, so the packets end
    // in a fakesink after the probe has seen them. It neither waits for the clock nor for a first
    // buffer, and keeps no last sample.
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", FALSE, "async", FALSE, "enable-last-sample", FALSE, nullptr);
    gst_bin_add(GST_BIN(b->pipeline), sink);
    // An element added to a running pipeline doesn't follow its state by itself and has to be
    // brought up before data arrives.
    gst_element_sync_state_with_parent(sink);
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    auto* probe = new PadProbe{b->weak_from_this(), pad, {}};
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onRtp, probe,
                      [](gpointer p) { delete static_cast<PadProbe*>(p); });
  }

  static GstBusSyncReply onBus(GstBus*, GstMessage* msg, gpointer data) {
    // Runs on whichever thread posted the message. Errors are logged and every message is dropped,
    // so nothing piles up on a bus that no loop reads.
    if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
      GError* err = nullptr;
      gst_message_parse_error(msg, &err, nullptr);
      qWarning().noquote() << "media: pipeline error:" << (err ? err->message : "?");
      g_clear_error(&err);
    }
    // A dropped message is ours to release; kept, it holds its source and the pipeline.
    gst_message_unref(msg);
    return GST_BUS_DROP;
  }

  // Must run between setting the remote offer, which ties transceivers to mids, and creating the
  // answer, which reads the preferences.
  void applyPreferences() {
    QHash<QByteArray, QByteArray> prefs;
    {
      std::lock_guard lock(mutex);
      // Taken out as they are read, so one offer's preferences don't carry over to the next.
      prefs = std::exchange(preferences, {});
    }
    if (prefs.isEmpty())
      return;
    GArray* all = nullptr;
    g_signal_emit_by_name(webrtc, "get-transceivers", &all);
    if (!all)
      return;
    for (guint i = 0; i < all->len; ++i) {
      GObject* trans = g_array_index(all, GObject*, i);
      const QByteArray caps = prefs.value(midOf(trans));
      if (caps.isEmpty())
        continue;
      if (GstCaps* c = gst_caps_from_string(caps.constData())) {
        g_object_set(trans, "codec-preferences", c, nullptr);
        gst_caps_unref(c);
      }
    }
    g_array_unref(all);
  }

  // Promise continuations run on webrtcbin's own thread.
  static void onRemoteOfferSet(GstPromise* promise, gpointer data) {
    Bridge* b = of(data);
    const QString err = replyError(promise);
    gst_promise_unref(promise);
    // A failure ends the chain here: no answer is created, and the owner hears of it through
    // negotiationFailed.
    if (!err.isEmpty()) {
      b->post([err](PeerConnection* pc) { Q_EMIT pc->negotiationFailed(err); });
      return;
    }
    b->applyPreferences();
    // The next promise needs a hold of its own, because the one behind data is released with the
    // current promise.
    GstPromise* next = gst_promise_new_with_change_func(onDescriptionCreated, hold(b), release);
    g_signal_emit_by_name(b->webrtc, "create-answer", nullptr, next);
  }

  // Ends both create-answer and create-offer; the field present in the reply tells which one it
  // was.
  static void onDescriptionCreated(GstPromise* promise, gpointer data) {
    Bridge* b = of(data);
    const QString err = replyError(promise);
    if (!err.isEmpty()) {
      gst_promise_unref(promise);
      b->post([err](PeerConnection* pc) { Q_EMIT pc->negotiationFailed(err); });
      return;
    }
    const GstStructure* reply = gst_promise_get_reply(promise);
    const char* field = gst_structure_has_field(reply, "answer") ? "answer" : "offer";
    // Borrowed from the reply, so the promise can't be released until the local description has
    // been set.
    auto* desc = static_cast<SessionDescription*>(g_value_get_boxed(gst_structure_get_value(reply, field)));
    gchar* text = gst_sdp_message_as_text(desc->sdp);
    QByteArray sdp(text);
    g_free(text);
    SessionDescription* extended = nullptr;
    // The extensions go into the description before it is set locally, so that webrtcbin works
    // with the same text the client is sent.
    if (qstrcmp(field, "answer") == 0 && !b->answerExtensions.isEmpty()) {
      QByteArray offer;
      {
        std::lock_guard lock(b->mutex);
        offer = b->remoteOffer;
      }
      for (const QByteArray& uri : std::as_const(b->answerExtensions))
        sdp = sdp::addExtension(sdp, offer, uri);
      extended = newDescription(kAnswer, sdp);
    }
    g_signal_emit_by_name(b->webrtc, "set-local-description", extended ? extended : desc, nullptr);
    freeDescription(extended);
    gst_promise_unref(promise);
    const QString type = QString::fromLatin1(field);
    b->post([type, sdp](PeerConnection* pc) { pc->onLocalDescription(type, sdp); });
  }

  // Only a failure is reported; an accepted answer needs no further step here.
  static void onRemoteAnswerSet(GstPromise* promise, gpointer data) {
    Bridge* b = of(data);
    const QString err = replyError(promise);
    gst_promise_unref(promise);
    if (!err.isEmpty())
      b->post([err](PeerConnection* pc) { Q_EMIT pc->negotiationFailed(err); });
  }
};

PeerConnection::PeerConnection(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), bridge_(std::make_shared<Bridge>()) {
  bridge_->pc = this;
  // With a parent, calls are queued on the parent and are dropped if it is destroyed first.
  bridge_->context = parent ? parent : this;
  bridge_->rtpSink = options_.rtpSink;
  bridge_->answerExtensions = options_.answerExtensions;
  pipeline_ = gst_pipeline_new(options_.name.toUtf8().constData());
  webrtc_ = gst_element_factory_make("webrtcbin", nullptr);
  if (!pipeline_ || !webrtc_) {
    qWarning() << "media: webrtcbin is missing (gstreamer1.0-plugins-bad, gstreamer1.0-nice)";
    if (webrtc_)
      gst_object_unref(webrtc_);
    // A null webrtc_ marks the connection as unusable: the negotiation methods then return at
    // once. The pipeline, if there is one, is left to the destructor.
    webrtc_ = nullptr;
    return;
  }
  // All sections share one transport, and zero latency keeps the jitter buffer from delaying
  // packets.
  g_object_set(webrtc_, "bundle-policy", kMaxBundle, "latency", 0u, nullptr);
  makeLinkLossy(pipeline_, options_.sendLoss, options_.lossSeed);
  // Repair exists only when there is a sink for late packets. Without one, the nacked and
  // unrecovered counts stay 0, and the arrival loss option has no effect.
  if (options_.lateRtpSink) {
    repair_ = std::make_shared<ReceiveRepair>();
    std::weak_ptr<Bridge> weak = bridge_;
    repair_->late = [weak, sink = options_.lateRtpSink](quint32 ssrc, GstBuffer* packet) {
      QByteArray mid;
      if (auto b = weak.lock()) {
        std::lock_guard lock(b->mutex);
        // ssrcMid is filled when a pad's mid is first found, so a repaired packet of a stream not
        // placed yet has no section and is dropped.
        mid = b->ssrcMid.value(ssrc);
      }
      if (!mid.isEmpty())
        sink(mid, packet);
    };
    ReceiveRepair::install(pipeline_, repair_);
    makeArrivalsLossy(pipeline_, options_.arrivalLoss, options_.lossSeed,
                      [repair = repair_](int pt) { return repair->isVideo(pt); });
  }
  // The pipeline takes over webrtcbin here, which is why the destructor releases only the
  // pipeline.
  gst_bin_add(GST_BIN(pipeline_), webrtc_);
  bridge_->pipeline = pipeline_;
  bridge_->webrtc = webrtc_;

  GObject* ice = nullptr;
  g_object_get(webrtc_, "ice-agent", &ice, nullptr);
  if (ice) {
    g_object_set(ice, "ice-tcp", FALSE, nullptr);
    // Naming addresses limits gathering to them; with an empty list the ICE agent uses the
    // interfaces it finds.
    for (const QString& a : options_.localAddresses) {
      gboolean ok = FALSE;
      g_signal_emit_by_name(ice, "add-local-ip-address", a.toUtf8().constData(), &ok);
      if (!ok)
        qWarning() << "media: cannot gather on" << a;
    }
    g_object_unref(ice);
  }

  // A raw pointer is enough for the signals, as the destructor disconnects them while bridge_ is
  // still held.
  Bridge* b = bridge_.get();
  g_signal_connect(webrtc_, "on-ice-candidate", G_CALLBACK(Bridge::onIceCandidate), b);
  g_signal_connect(webrtc_, "notify::connection-state", G_CALLBACK(Bridge::onConnectionState), b);
  g_signal_connect(webrtc_, "on-data-channel", G_CALLBACK(Bridge::onDataChannel), b);
  g_signal_connect(webrtc_, "pad-added", G_CALLBACK(Bridge::onPadAdded), b);
  GstBus* bus = gst_element_get_bus(pipeline_);
  gst_bus_set_sync_handler(bus, Bridge::onBus, nullptr, nullptr);
  gst_object_unref(bus);
  // Started last, so that no callback can come before its handler and the Bridge's pointers are in
  // place.
  gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

PeerConnection::~PeerConnection() {
  // The order matters: calls already queued turn into no-ops, then the signals are cut, then the
  // NULL state stops the streaming threads and their probes. Only after that are the channels and
  // pads given back.
  bridge_->pc = nullptr;
  if (webrtc_)
    g_signal_handlers_disconnect_by_data(webrtc_, bridge_.get());
  if (pipeline_) {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
  }
  for (GObject* c : channels_)
    g_object_unref(c);
  // A pending promise can still hold the Bridge, so the maps are emptied under the lock.
  std::lock_guard lock(bridge_->mutex);
  for (GstPad* p : std::as_const(bridge_->srcPads))
    gst_object_unref(p);
  bridge_->srcPads.clear();
  for (GstPad* p : std::as_const(bridge_->ssrcPads))
    gst_object_unref(p);
  bridge_->ssrcPads.clear();
}

// The namespace is spelled out because the bare name would find this method and not the free
// function.
quint64 PeerConnection::retransmittedPackets() const { return media::retransmittedPackets(pipeline_); }

void PeerConnection::setResends(sdp::Resends resends) {
  if (repair_)
    repair_->setResends(std::move(resends));
}

quint64 PeerConnection::nackedPackets() const { return repair_ ? repair_->asked() : 0; }

quint64 PeerConnection::unrecoveredPackets() const { return repair_ ? repair_->unrecovered() : 0; }

// Preferences map a mid to a caps string. They are stored before the offer is handed over, because
// the continuation that reads them runs on another thread.
void PeerConnection::answerOffer(const QByteArray& sdp, const QHash<QByteArray, QByteArray>& preferences) {
  if (!webrtc_)
    return;
  {
    std::lock_guard lock(bridge_->mutex);
    bridge_->preferences = preferences;
  }
  SessionDescription* desc = newDescription(kOffer, sdp);
  if (!desc) {
    Q_EMIT negotiationFailed(QStringLiteral("unreadable offer"));
    return;
  }
  remoteSdp_ = sdp;
  {
    std::lock_guard lock(bridge_->mutex);
    // A second copy of the offer for webrtcbin's thread, which must not read remoteSdp_.
    bridge_->remoteOffer = sdp;
  }
  GstPromise* p =
      gst_promise_new_with_change_func(Bridge::onRemoteOfferSet, Bridge::hold(bridge_.get()), Bridge::release);
  g_signal_emit_by_name(webrtc_, "set-remote-description", desc, p);
  // webrtcbin works on its own copy, so this one can go before the promise is answered.
  freeDescription(desc);
}

void PeerConnection::createOffer() {
  if (!webrtc_)
    return;
  GstPromise* p =
      gst_promise_new_with_change_func(Bridge::onDescriptionCreated, Bridge::hold(bridge_.get()), Bridge::release);
  g_signal_emit_by_name(webrtc_, "create-offer", nullptr, p);
}

void PeerConnection::applyAnswer(const QByteArray& sdp) {
  if (!webrtc_)
    return;
  SessionDescription* desc = newDescription(kAnswer, sdp);
  if (!desc) {
    Q_EMIT negotiationFailed(QStringLiteral("unreadable answer"));
    return;
  }
  remoteSdp_ = sdp;
  GstPromise* p =
      gst_promise_new_with_change_func(Bridge::onRemoteAnswerSet, Bridge::hold(bridge_.get()), Bridge::release);
  g_signal_emit_by_name(webrtc_, "set-remote-description", desc, p);
  freeDescription(desc);
}

void PeerConnection::addRemoteCandidate(int mlineIndex, const QByteArray& candidate) {
  // An empty candidate only marks the end of the list, and a negative index would turn into a huge
  // unsigned one.
  if (!webrtc_ || mlineIndex < 0 || candidate.isEmpty())
    return;
  g_signal_emit_by_name(webrtc_, "add-ice-candidate", guint(mlineIndex), candidate.constData());
}

void PeerConnection::createDataChannel(const QString& label, bool reliable) {
  if (!webrtc_)
    return;
  // The unreliable kind is unordered with zero retransmits: a lost message is not sent again and
  // holds up none of those behind it.
  GstStructure* opts = reliable ? gst_structure_new("options", "ordered", G_TYPE_BOOLEAN, TRUE, nullptr)
                                : gst_structure_new("options", "ordered", G_TYPE_BOOLEAN, FALSE, "max-retransmits",
                                                    G_TYPE_INT, 0, nullptr);
  GObject* channel = nullptr;
  g_signal_emit_by_name(webrtc_, "create-data-channel", label.toUtf8().constData(), opts, &channel);
  gst_structure_free(opts);
  if (channel)
    channels_.append(channel);
}

// Empty until the transceiver has been given a mid. The property comes back as a fresh string,
// which has to be freed.
QByteArray PeerConnection::midOf(GObject* transceiver) {
  if (!transceiver)
    return {};
  gchar* mid = nullptr;
  g_object_get(transceiver, "mid", &mid, nullptr);
  const QByteArray out(mid ? mid : "");
  g_free(mid);
  return out;
}

void PeerConnection::setMidExtension(int id) { bridge_->midExtension.store(id); }

namespace {
void requestKeyFrameOn(PeerConnection::Bridge* b, const QByteArray& mid, quint32 ssrc = 0);
}

void PeerConnection::requestKeyFrame(const QByteArray& mid) { requestKeyFrameOn(bridge_.get(), mid); }

// The returned function may outlive the connection, and then does nothing. It touches only the
// Bridge, under its mutex, so it isn't bound to the owner's thread.
std::function<void()> PeerConnection::keyFrameRequester(const QByteArray& mid) const {
  std::weak_ptr<Bridge> weak = bridge_;
  return [weak, mid] {
    if (auto b = weak.lock())
      requestKeyFrameOn(b.get(), mid);
  };
}

// Choosing by SSRC reaches one simulcast layer, where a mid would reach only the pad placed last.
std::function<void(quint32)> PeerConnection::streamKeyFrameRequester() const {
  std::weak_ptr<Bridge> weak = bridge_;
  return [weak](quint32 ssrc) {
    if (auto b = weak.lock())
      requestKeyFrameOn(b.get(), {}, ssrc);
  };
}

namespace {
// A non-zero ssrc wins over mid. A stream whose first packet hasn't arrived has no pad here, and
// the request is dropped.
void requestKeyFrameOn(PeerConnection::Bridge* b, const QByteArray& mid, quint32 ssrc) {
  GstPad* pad = nullptr;
  {
    std::lock_guard lock(b->mutex);
    pad = ssrc ? b->ssrcPads.value(ssrc) : b->srcPads.value(mid);
    // Referenced under the lock and used outside it, so the pad survives being replaced and the
    // event doesn't run with the mutex held.
    if (pad)
      gst_object_ref(pad);
  }
  if (!pad)
    return;
  // Sent upstream, this event makes webrtcbin's RTP session ask the remote sender for a key frame
  // over RTCP.
  GstStructure* s = gst_structure_new("GstForceKeyUnit", "all-headers", G_TYPE_BOOLEAN, TRUE, nullptr);
  gst_pad_send_event(pad, gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM, s));
  gst_object_unref(pad);
}
} // namespace

QByteArray PeerConnection::midForLine(int mlineIndex) const {
  int i = 0;
  // The counter is one ahead of the index: inside the first section it is 1, so index 0 matches
  // there. An a=mid line before any section can't match, and trimming removes the carriage return.
  for (const QByteArray& l : localSdp_.split('\n')) {
    if (l.startsWith("m="))
      ++i;
    else if (i == mlineIndex + 1 && l.startsWith("a=mid:"))
      return l.mid(6).trimmed();
  }
  return {};
}

int PeerConnection::lineForMid(const QByteArray& mid) const {
  int i = -1;
  // The remote description is preferred when there is one. Counting starts at -1, so with sections
  // "a" and "b" the mid "b" gives 1, and an unknown mid gives -1.
  const QByteArray& sdp = remoteSdp_.isEmpty() ? localSdp_ : remoteSdp_;
  for (const QByteArray& l : sdp.split('\n')) {
    if (l.startsWith("m="))
      ++i;
    else if (l.startsWith("a=mid:") && l.mid(6).trimmed() == mid)
      return i;
  }
  return -1;
}

void PeerConnection::onLocalDescription(const QString& type, const QByteArray& sdp) {
  // Stored before the signal, so that slots can already use midForLine().
  localSdp_ = sdp;
  Q_EMIT localDescriptionReady(type, sdp);
}

void PeerConnection::onConnectionState(int state) {
  // The state is read after the notification, so two quick changes can both report the later
  // value; the second is ignored.
  if (state == state_)
    return;
  state_ = state;
  // In GStreamer's enum 2 is connected, 3 disconnected, 4 failed and 5 closed. Going from 3 to 4
  // emits disconnected() twice, so its receivers must cope with a repeat.
  if (state == 2)
    Q_EMIT connected();
  else if (state == 3 || state == 4 || state == 5)
    Q_EMIT disconnected();
}

} // namespace sim::media
