#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>

#include "media/Sdp.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
typedef struct _GstBuffer GstBuffer;
typedef struct _GObject GObject;

namespace sim::media {

struct ReceiveRepair;

// One WebRTC peer connection of the room server: a pipeline around GStreamer's webrtcbin,
// driven through its action signals and properties. Incoming RTP is handed to `rtpSink` on
// GStreamer's streaming threads, untouched; outgoing RTP is pushed into senders (appsrc). Every
// signal of this object is emitted on the thread the object lives on.
class PeerConnection : public QObject {
  Q_OBJECT
public:
  using RtpSink = std::function<void(const QByteArray& mid, GstBuffer* buffer)>;

  struct Options {
    QString name;
    QStringList localAddresses; // empty: every interface
    RtpSink rtpSink;
    // Set: video packets that did not come are asked for again as the others arrive, and those
    // that come late (resent) are handed here instead of to `rtpSink`.
    RtpSink lateRtpSink;
    // Header extensions of a remote offer that our answers take over, before webrtcbin applies
    // them: it answers none of its own accord, and only what it applied does it act on.
    QList<QByteArray> answerExtensions;
    // A lossy link for tests: the share of sent media packets that is dropped, by a seed.
    double sendLoss = 0;
    quint32 lossSeed = 1;
    // The same for the video packets that arrive, the first time each comes (with lateRtpSink).
    double arrivalLoss = 0;
  };

  // A sending section. Pushed packets must carry the section's payload type and `ssrc`.
  struct Sender {
    GstElement* src = nullptr; // appsrc, referenced
    GObject* transceiver = nullptr;
    quint32 ssrc = 0;
    // Called on a streaming thread when the remote side asks for a key frame.
    std::function<void()> onKeyFrameRequest;
    ~Sender();
    bool push(GstBuffer* buffer); // takes the buffer
  };

  explicit PeerConnection(Options options, QObject* parent = nullptr);
  ~PeerConnection() override;

  bool isValid() const { return webrtc_ != nullptr; }

  // Answerer: applies the remote offer and produces an answer (localDescriptionReady). The
  // receiving sections listed in `preferences` (mid -> RTP caps) answer with those formats.
  void answerOffer(const QByteArray& sdp, const QHash<QByteArray, QByteArray>& preferences = {});
  // Offerer: produces an offer (localDescriptionReady), then takes the answer.
  void createOffer();
  void applyAnswer(const QByteArray& sdp);
  void addRemoteCandidate(int mlineIndex, const QByteArray& candidate);
  void createDataChannel(const QString& label, bool reliable);

  std::shared_ptr<Sender> addSender(const QByteArray& rtpCaps, const QByteArray& msid);
  void setSenderActive(const std::shared_ptr<Sender>& sender, bool active);
  static QByteArray midOf(GObject* transceiver);

  // The id of the mid header extension the remote side sends. Incoming streams are placed by
  // it: webrtcbin puts a stream whose SSRC the offer did not name on its first section.
  void setMidExtension(int id);

  // Asks the remote sender of a section for a key frame (any thread).
  void requestKeyFrame(const QByteArray& mid);
  // The same as a call that may outlive this object (it does nothing then).
  std::function<void()> keyFrameRequester(const QByteArray& mid) const;
  // The same for one incoming stream (a simulcast layer), by its SSRC.
  std::function<void(quint32 ssrc)> streamKeyFrameRequester() const;

  // Packets sent again because the remote receiver asked for them.
  quint64 retransmittedPackets() const;
  // Receiving (with lateRtpSink): the video and RTX formats of the remote offer, how many
  // packets were asked for again, and the gaps given up on.
  void setResends(sdp::Resends resends);
  quint64 nackedPackets() const;
  quint64 unrecoveredPackets() const;

  // Data channels the remote side opened or this side created.
  int dataChannelCount() const { return int(channels_.size()); }

  QByteArray localDescription() const { return localSdp_; }
  QByteArray remoteDescription() const { return remoteSdp_; }
  // The mid of a media line of the current local description, or empty.
  QByteArray midForLine(int mlineIndex) const;
  int lineForMid(const QByteArray& mid) const;

  struct Bridge;

Q_SIGNALS:
  void localDescriptionReady(const QString& type, const QByteArray& sdp);
  void localCandidate(int mlineIndex, const QByteArray& mid, const QByteArray& candidate);
  void negotiationFailed(const QString& why);
  void connected();
  void disconnected();

private:
  friend struct Bridge;
  void onLocalDescription(const QString& type, const QByteArray& sdp);
  void onConnectionState(int state);

  Options options_;
  GstElement* pipeline_ = nullptr;
  GstElement* webrtc_ = nullptr;
  std::shared_ptr<Bridge> bridge_;
  std::shared_ptr<ReceiveRepair> repair_;
  QByteArray localSdp_;
  QByteArray remoteSdp_;
  QList<GObject*> channels_;
  int state_ = 0;
};

} // namespace sim::media
