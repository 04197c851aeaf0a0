#pragma once

#include "Platform/Media/LiveKit/Gst.h"
#include "Platform/Media/LiveKit/JitterBuffers.h"
#include "Platform/Media/MediaRoom.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

// One WebRTC peer connection with the room server: a pipeline around GStreamer's webrtcbin,
// driven through its action signals and properties (no plugins-bad headers). The publisher
// offers what the client sends; the subscriber answers the server's offers and hands every
// incoming stream to `onIncoming`. Lives on the main thread; every signal arrives there.
class WebRtcPeer : public QObject {
  Q_OBJECT
public:
  enum class Role { publisher, subscriber };
  // GstWebRTCPeerConnectionState.
  enum class State { fresh = 0, connecting = 1, connected = 2, disconnected = 3, failed = 4, closed = 5 };

  struct Options {
    Role role = Role::subscriber;
    QList<media::IceServer> iceServers;
    bool relayOnly = false;
    QStringList localAddresses; // extra addresses to gather on (loopback in tests)
    // Called on a streaming thread for each stream the remote side starts sending, with
    // the section's mid; link the pad there.
    std::function<void(GstPad* pad, const QByteArray& mid, bool video)> onIncoming;
    // Called on the posting thread for each QoS message (something dropped for coming late).
    std::function<void(GstMessage* msg)> onQos;
  };

  explicit WebRtcPeer(Options options, QObject* parent = nullptr);
  ~WebRtcPeer() override;

  bool isValid() const { return webrtc_ != nullptr; }
  GstElement* pipeline() const { return pipeline_.get(); }
  GstElement* webrtc() const { return webrtc_; }
  State state() const { return state_; }
  Role role() const { return options_.role; }
  // Subscriber: its incoming streams' jitter buffers.
  QList<JitterBuffers::Stream> receiveStreams() const;

  // Publisher: a new sending section fed through the returned pad (referenced: the caller
  // links its payloader and unreferences the pad), with the codec it will carry. `track`
  // is the id the section's msid names. Empty track when webrtcbin refuses the pad.
  struct Section {
    GstPad* pad = nullptr;
    QString trackId;
  };
  Section addSendSection(const QByteArray& rtpCaps, const QString& streamId, bool video);

  // Publisher: an offer (localDescription), then the server's answer.
  void createOffer();
  void setRemoteAnswer(const QByteArray& sdp);
  // Subscriber: the server's offer, answered (localDescription).
  void answerOffer(const QByteArray& sdp);
  // A candidate of the server: the JSON text of an RTCIceCandidateInit.
  void addRemoteCandidate(const QByteArray& candidateInit);

  QByteArray localDescription() const { return localSdp_; }
  QByteArray remoteDescription() const { return remoteSdp_; }

  struct Bridge;

Q_SIGNALS:
  void localDescriptionReady(const QString& type, const QByteArray& sdp);
  // The JSON text of an RTCIceCandidateInit.
  void localCandidate(const QByteArray& candidateInit);
  void stateChanged(WebRtcPeer::State state);
  void failed(const QString& why);

private:
  friend struct Bridge;
  void onDescription(const QString& type, const QByteArray& sdp);
  void onState(int state);
  QByteArray midForLine(int line) const;

  Options options_;
  lkgst::Pipeline pipeline_;
  GstElement* webrtc_ = nullptr; // owned by the pipeline
  std::shared_ptr<Bridge> bridge_;
  QByteArray localSdp_;
  QByteArray remoteSdp_;
  QList<QByteArray> earlyCandidates_; // before the remote description
  State state_ = State::fresh;
  QTimer adapting_; // the subscriber's audio waits follow the link
};
