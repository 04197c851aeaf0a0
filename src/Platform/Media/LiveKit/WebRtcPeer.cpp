#include "Platform/Media/LiveKit/WebRtcPeer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <gst/sdp/sdp.h>

#include <mutex>

namespace {

// GstWebRTCSessionDescription by its public layout; its boxed type comes from the plugin.
struct Description {
  int type;
  GstSDPMessage* sdp;
};
constexpr int kOffer = 1;
constexpr int kAnswer = 3;
constexpr int kMaxBundle = 3;
// How often the subscriber looks for packets that came too late for their jitter buffer.
constexpr int kAdaptMs = 250;
constexpr int kSendOnly = 2;

GType descriptionType() { return g_type_from_name("GstWebRTCSessionDescription"); }

Description* newDescription(int type, const QByteArray& text) {
  GstSDPMessage* msg = nullptr;
  if (gst_sdp_message_new_from_text(text.constData(), &msg) != GST_SDP_OK || !msg)
    return nullptr;
  auto* d = static_cast<Description*>(g_malloc0(sizeof(Description)));
  d->type = type;
  d->sdp = msg;
  return d;
}

void freeDescription(Description* d) {
  if (d)
    g_boxed_free(descriptionType(), d);
}

QString replyError(GstPromise* promise) {
  if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED)
    return QStringLiteral("webrtcbin did not answer");
  const GstStructure* reply = gst_promise_get_reply(promise);
  if (reply && gst_structure_has_field(reply, "error")) {
    GError* err = nullptr;
    gst_structure_get(reply, "error", G_TYPE_ERROR, &err, nullptr);
    return err ? lkgst::takeError(err) : QStringLiteral("webrtcbin failed");
  }
  return {};
}

QByteArray midOf(GObject* transceiver) {
  if (!transceiver)
    return {};
  gchar* mid = nullptr;
  g_object_get(transceiver, "mid", &mid, nullptr);
  QByteArray out(mid ? mid : "");
  g_free(mid);
  return out;
}

// "turn:host:port?transport=udp" with its credentials as webrtcbin takes it:
// "turn://user:credential@host:port?transport=udp".
QByteArray turnUri(const QString& url, const QString& user, const QString& credential) {
  const qsizetype colon = url.indexOf(QLatin1Char(':'));
  if (colon < 0)
    return {};
  const QString scheme = url.left(colon).toLower();
  QString rest = url.mid(colon + 1);
  while (rest.startsWith(QLatin1Char('/')))
    rest.remove(0, 1);
  const QByteArray auth = QUrl::toPercentEncoding(user) + ':' + QUrl::toPercentEncoding(credential) + '@';
  return scheme.toUtf8() + "://" + auth + rest.toUtf8();
}

} // namespace

struct WebRtcPeer::Bridge : std::enable_shared_from_this<Bridge> {
  WebRtcPeer* owner = nullptr; // main thread only
  QPointer<QObject> context;
  GstElement* webrtc = nullptr;
  std::function<void(GstPad*, const QByteArray&, bool)> onIncoming;
  std::function<void(GstMessage*)> onQos;
  std::shared_ptr<JitterBuffers> jitter; // subscriber

  template <class F> void post(F f) {
    auto self = shared_from_this();
    lkgst::post(context, [self, f = std::move(f)]() mutable {
      if (self->owner)
        f(*self->owner);
    });
  }
  void fail(const QString& why) {
    post([why](WebRtcPeer& p) { Q_EMIT p.failed(why); });
  }

  static std::shared_ptr<Bridge>* hold(Bridge* b) { return new std::shared_ptr<Bridge>(b->shared_from_this()); }
  static void release(gpointer p) { delete static_cast<std::shared_ptr<Bridge>*>(p); }
  static Bridge* of(gpointer p) { return static_cast<std::shared_ptr<Bridge>*>(p)->get(); }

  static void onIceCandidate(GstElement*, guint line, gchar* candidate, gpointer data) {
    auto* b = static_cast<Bridge*>(data);
    const QByteArray c(candidate ? candidate : "");
    b->post([line, c](WebRtcPeer& p) {
      QJsonObject init{{QStringLiteral("candidate"), QString::fromLatin1(c)},
                       {QStringLiteral("sdpMLineIndex"), int(line)}};
      const QByteArray mid = p.midForLine(int(line));
      if (!mid.isEmpty())
        init.insert(QStringLiteral("sdpMid"), QString::fromLatin1(mid));
      Q_EMIT p.localCandidate(QJsonDocument(init).toJson(QJsonDocument::Compact));
    });
  }

  static void onConnectionState(GObject* obj, GParamSpec*, gpointer data) {
    int state = 0;
    g_object_get(obj, "connection-state", &state, nullptr);
    static_cast<Bridge*>(data)->post([state](WebRtcPeer& p) { p.onState(state); });
  }

  static void onNewTransceiver(GstElement*, GObject* transceiver, gpointer) {
    // Lost video packets are asked for again; audio conceals instead.
    g_object_set(transceiver, "do-nack", TRUE, nullptr);
  }

  static void onDataChannel(GstElement*, GObject*, gpointer) {
    // The room's data channels: the client sends and reads nothing on them.
  }

  static void onPadAdded(GstElement*, GstPad* pad, gpointer data) {
    auto* b = static_cast<Bridge*>(data);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC || !b->onIncoming)
      return;
    GObject* transceiver = nullptr;
    g_object_get(pad, "transceiver", &transceiver, nullptr);
    const QByteArray mid = midOf(transceiver);
    if (transceiver)
      g_object_unref(transceiver);
    bool video = false;
    if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
      const GstStructure* s = gst_caps_get_structure(caps, 0);
      const gchar* media = s ? gst_structure_get_string(s, "media") : nullptr;
      video = media && g_str_equal(media, "video");
      gst_caps_unref(caps);
    }
    if (b->jitter)
      b->jitter->setKind(pad, video);
    b->onIncoming(pad, mid, video);
  }

  static GstBusSyncReply onBus(GstBus*, GstMessage* msg, gpointer data) {
    auto* b = static_cast<Bridge*>(data);
    switch (GST_MESSAGE_TYPE(msg)) {
    case GST_MESSAGE_ERROR: {
      GError* err = nullptr;
      gchar* debug = nullptr;
      gst_message_parse_error(msg, &err, &debug);
      g_free(debug);
      const QString source = QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(msg)));
      const QString why = lkgst::takeError(err);
      b->post([source, why](WebRtcPeer& p) {
        // A capture or playback branch that fails is reported by its owner; only
        // webrtcbin's own failure ends the connection.
        if (source.startsWith(QLatin1String("webrtcbin")) || source.startsWith(QLatin1String("nice")) ||
            source.startsWith(QLatin1String("dtls")))
          Q_EMIT p.failed(why);
      });
      break;
    }
    case GST_MESSAGE_QOS:
      if (b->onQos)
        b->onQos(msg);
      break;
    case GST_MESSAGE_LATENCY:
      b->post([](WebRtcPeer& p) {
        if (p.pipeline())
          gst_bin_recalculate_latency(GST_BIN(p.pipeline()));
      });
      break;
    default:
      break;
    }
    // A dropped message is ours to release; kept, it would hold its source (and with it the
    // whole pipeline's threads and sockets) alive.
    gst_message_unref(msg);
    return GST_BUS_DROP;
  }

  // Promise continuations run on webrtcbin's own thread.
  static void onRemoteOfferSet(GstPromise* promise, gpointer data) {
    Bridge* b = of(data);
    const QString err = replyError(promise);
    gst_promise_unref(promise);
    if (!err.isEmpty()) {
      b->fail(err);
      return;
    }
    GstPromise* next = gst_promise_new_with_change_func(onDescriptionCreated, hold(b), release);
    g_signal_emit_by_name(b->webrtc, "create-answer", nullptr, next);
  }

  static void onDescriptionCreated(GstPromise* promise, gpointer data) {
    Bridge* b = of(data);
    const QString err = replyError(promise);
    if (!err.isEmpty()) {
      gst_promise_unref(promise);
      b->fail(err);
      return;
    }
    const GstStructure* reply = gst_promise_get_reply(promise);
    const char* field = gst_structure_has_field(reply, "answer") ? "answer" : "offer";
    auto* desc = static_cast<Description*>(g_value_get_boxed(gst_structure_get_value(reply, field)));
    g_signal_emit_by_name(b->webrtc, "set-local-description", desc, nullptr);
    gchar* text = gst_sdp_message_as_text(desc->sdp);
    const QByteArray sdp(text);
    g_free(text);
    gst_promise_unref(promise);
    const QString type = QString::fromLatin1(field);
    b->post([type, sdp](WebRtcPeer& p) { p.onDescription(type, sdp); });
  }

  static void onRemoteAnswerSet(GstPromise* promise, gpointer data) {
    Bridge* b = of(data);
    const QString err = replyError(promise);
    gst_promise_unref(promise);
    if (!err.isEmpty())
      b->fail(err);
  }
};

WebRtcPeer::WebRtcPeer(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), bridge_(std::make_shared<Bridge>()) {
  lkgst::ensureInitialised();
  bridge_->owner = this;
  bridge_->context = this;
  bridge_->onIncoming = options_.onIncoming;
  bridge_->onQos = options_.onQos;
  const bool publisher = options_.role == Role::publisher;
  pipeline_.reset(gst_pipeline_new(publisher ? "lk-publisher" : "lk-subscriber"));
  GstElement* webrtc = lkgst::make("webrtcbin");
  if (!pipeline_ || !webrtc) {
    if (webrtc)
      gst_object_unref(webrtc);
    return;
  }
  webrtc_ = webrtc;
  bridge_->webrtc = webrtc;
  g_object_set(webrtc, "bundle-policy", kMaxBundle, nullptr);
  if (!publisher) {
    // webrtcbin's 200 ms default for every stream is heard as a late voice; each stream's
    // jitter buffer gets its own wait (JitterBuffers).
    g_object_set(webrtc, "latency", JitterBuffers::kAudioStartMs, nullptr);
    bridge_->jitter = std::make_shared<JitterBuffers>(webrtc);
    adapting_.setInterval(kAdaptMs);
    QObject::connect(&adapting_, &QTimer::timeout, this, [jitter = bridge_->jitter] { jitter->adapt(); });
    adapting_.start();
  }
  // ICE servers as the call gives them; relay-only keeps media off direct paths.
  bool stunSet = false;
  for (const media::IceServer& server : std::as_const(options_.iceServers)) {
    for (const QString& url : server.urls) {
      if (url.startsWith(QLatin1String("stun:"), Qt::CaseInsensitive) && !stunSet) {
        QString rest = url.mid(5);
        while (rest.startsWith(QLatin1Char('/')))
          rest.remove(0, 1);
        g_object_set(webrtc, "stun-server", (QByteArrayLiteral("stun://") + rest.toUtf8()).constData(), nullptr);
        stunSet = true;
      } else if (url.startsWith(QLatin1String("turn"), Qt::CaseInsensitive)) {
        const QByteArray uri = turnUri(url, server.username, server.credential);
        gboolean ok = FALSE;
        if (!uri.isEmpty())
          g_signal_emit_by_name(webrtc, "add-turn-server", uri.constData(), &ok);
      }
    }
  }
  g_object_set(webrtc, "ice-transport-policy", options_.relayOnly ? 1 : 0, nullptr);
  gst_bin_add(GST_BIN(pipeline_.get()), webrtc);

  if (!options_.localAddresses.isEmpty()) {
    GObject* ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (ice) {
      for (const QString& a : std::as_const(options_.localAddresses)) {
        gboolean ok = FALSE;
        g_signal_emit_by_name(ice, "add-local-ip-address", a.toUtf8().constData(), &ok);
      }
      g_object_unref(ice);
    }
  }

  Bridge* b = bridge_.get();
  g_signal_connect(webrtc, "on-ice-candidate", G_CALLBACK(Bridge::onIceCandidate), b);
  g_signal_connect(webrtc, "notify::connection-state", G_CALLBACK(Bridge::onConnectionState), b);
  g_signal_connect(webrtc, "on-data-channel", G_CALLBACK(Bridge::onDataChannel), b);
  if (!publisher) {
    g_signal_connect(webrtc, "on-new-transceiver", G_CALLBACK(Bridge::onNewTransceiver), b);
    g_signal_connect(webrtc, "pad-added", G_CALLBACK(Bridge::onPadAdded), b);
  }
  GstBus* bus = gst_element_get_bus(pipeline_.get());
  gst_bus_set_sync_handler(bus, Bridge::onBus, b, nullptr);
  gst_object_unref(bus);
  gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING);
}

WebRtcPeer::~WebRtcPeer() {
  bridge_->owner = nullptr;
  if (webrtc_)
    g_signal_handlers_disconnect_by_data(webrtc_, bridge_.get());
  if (pipeline_) {
    GstBus* bus = gst_element_get_bus(pipeline_.get());
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
  }
  pipeline_.reset();
}

QList<JitterBuffers::Stream> WebRtcPeer::receiveStreams() const {
  return bridge_->jitter ? bridge_->jitter->streams() : QList<JitterBuffers::Stream>{};
}

WebRtcPeer::Section WebRtcPeer::addSendSection(const QByteArray& rtpCaps, const QString& streamId, bool video) {
  Section out;
  if (!webrtc_)
    return out;
  GstPad* pad = gst_element_request_pad_simple(webrtc_, "sink_%u");
  if (!pad)
    return out;
  g_object_set(pad, "msid", streamId.toUtf8().constData(), nullptr);
  GObject* transceiver = nullptr;
  g_object_get(pad, "transceiver", &transceiver, nullptr);
  if (transceiver) {
    g_object_set(transceiver, "direction", kSendOnly, nullptr);
    if (video)
      g_object_set(transceiver, "do-nack", TRUE, nullptr);
    if (GstCaps* caps = gst_caps_from_string(rtpCaps.constData())) {
      g_object_set(transceiver, "codec-preferences", caps, nullptr);
      gst_caps_unref(caps);
    }
    // The section's msid names the transceiver as its track: the track's client id.
    gchar* name = gst_object_get_name(GST_OBJECT(transceiver));
    out.trackId = QString::fromUtf8(name ? name : "");
    g_free(name);
    g_object_unref(transceiver);
  }
  out.pad = pad;
  return out;
}

void WebRtcPeer::createOffer() {
  if (!webrtc_)
    return;
  GstPromise* p =
      gst_promise_new_with_change_func(Bridge::onDescriptionCreated, Bridge::hold(bridge_.get()), Bridge::release);
  g_signal_emit_by_name(webrtc_, "create-offer", nullptr, p);
}

void WebRtcPeer::setRemoteAnswer(const QByteArray& sdp) {
  if (!webrtc_)
    return;
  Description* desc = newDescription(kAnswer, sdp);
  if (!desc) {
    Q_EMIT failed(QStringLiteral("the room's answer could not be read"));
    return;
  }
  remoteSdp_ = sdp;
  GstPromise* p =
      gst_promise_new_with_change_func(Bridge::onRemoteAnswerSet, Bridge::hold(bridge_.get()), Bridge::release);
  g_signal_emit_by_name(webrtc_, "set-remote-description", desc, p);
  freeDescription(desc);
  for (const QByteArray& c : std::exchange(earlyCandidates_, {}))
    addRemoteCandidate(c);
}

void WebRtcPeer::answerOffer(const QByteArray& sdp) {
  if (!webrtc_)
    return;
  Description* desc = newDescription(kOffer, sdp);
  if (!desc) {
    Q_EMIT failed(QStringLiteral("the room's offer could not be read"));
    return;
  }
  remoteSdp_ = sdp;
  GstPromise* p =
      gst_promise_new_with_change_func(Bridge::onRemoteOfferSet, Bridge::hold(bridge_.get()), Bridge::release);
  g_signal_emit_by_name(webrtc_, "set-remote-description", desc, p);
  freeDescription(desc);
  for (const QByteArray& c : std::exchange(earlyCandidates_, {}))
    addRemoteCandidate(c);
}

void WebRtcPeer::addRemoteCandidate(const QByteArray& candidateInit) {
  if (!webrtc_)
    return;
  if (remoteSdp_.isEmpty()) {
    earlyCandidates_.append(candidateInit);
    return;
  }
  const QJsonObject o = QJsonDocument::fromJson(candidateInit).object();
  const QByteArray candidate = o.value(QStringLiteral("candidate")).toString().toUtf8();
  if (candidate.isEmpty())
    return; // the end of the server's candidates
  int line = o.value(QStringLiteral("sdpMLineIndex")).toInt(-1);
  if (line < 0) {
    const QByteArray mid = o.value(QStringLiteral("sdpMid")).toString().toUtf8();
    int i = -1;
    for (const QByteArray& l : remoteSdp_.split('\n')) {
      if (l.startsWith("m="))
        ++i;
      else if (l.startsWith("a=mid:") && l.mid(6).trimmed() == mid) {
        line = i;
        break;
      }
    }
  }
  // Bundled: every section shares the first transport.
  g_signal_emit_by_name(webrtc_, "add-ice-candidate", guint(qMax(line, 0)), candidate.constData());
}

QByteArray WebRtcPeer::midForLine(int line) const {
  int i = -1;
  for (const QByteArray& l : localSdp_.split('\n')) {
    if (l.startsWith("m="))
      ++i;
    else if (i == line && l.startsWith("a=mid:"))
      return l.mid(6).trimmed();
  }
  return {};
}

void WebRtcPeer::onDescription(const QString& type, const QByteArray& sdp) {
  localSdp_ = sdp;
  Q_EMIT localDescriptionReady(type, sdp);
}

void WebRtcPeer::onState(int state) {
  const State s = State(state);
  if (s == state_)
    return;
  state_ = s;
  Q_EMIT stateChanged(s);
}
