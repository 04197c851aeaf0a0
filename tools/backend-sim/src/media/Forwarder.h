#pragma once

#include "media/PeerConnection.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QList>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace sim::media {

// The RTP of one published track, forwarded to every subscriber's sender without decoding:
// each copy gets the subscriber section's SSRC and loses the publisher's header extensions
// (their ids belong to the publisher's negotiation). Called on streaming threads.
//
// A simulcast track arrives as one stream per layer, told apart by the RTP stream id header
// extension. Each subscriber gets one layer: the one it asked for, or the highest that fits,
// among those running. A layer runs while its pictures and bits over the last second keep up
// with the layers below it; one that starves (the publisher's link cannot carry it) is left
// for a lower one. It moves to another layer on that layer's key frame, with sequence
// numbers and timestamps carried on so that its decoder sees one stream.
class Forwarder {
public:
  struct Layer {
    QByteArray rid;
    int quality = 0; // livekit.VideoQuality
    quint32 width = 0;
    quint32 height = 0;
  };

  void addSink(std::shared_ptr<PeerConnection::Sender> sink);
  void removeSink(const std::shared_ptr<PeerConnection::Sender>& sink);
  int sinkCount() const;

  // The layers of a simulcast track (any order) and the id of the stream id extension.
  void setSimulcast(int ridExtension, QList<Layer> layers);
  bool isSimulcast() const;
  // What a subscriber asked for: a size it shows the track at (0 by 0: none), else a quality.
  void setPreference(const std::shared_ptr<PeerConnection::Sender>& sink, int quality, quint32 width, quint32 height);
  // The quality of the layer a subscriber gets now, or -1.
  int forwardedQuality(const std::shared_ptr<PeerConnection::Sender>& sink) const;

  // One packet from the publisher (not taken).
  void forward(GstBuffer* packet);
  // The same for packets in plain memory (the generated test participant).
  void forward(const quint8* data, qsizetype size);
  // A packet that came after newer ones of its stream (a resend the room asked for): it goes
  // out with the numbers its place in the stream maps to, to those forwarded its layer since
  // before it.
  void forwardLate(GstBuffer* packet);
  void forwardLate(const quint8* data, qsizetype size);

  // Asks the publisher for a key frame; at most one request per 300 ms (per layer).
  void requestKeyFrame();
  void setKeyFrameRequester(std::function<void()> f);
  void setLayerKeyFrameRequester(std::function<void(quint32 ssrc)> f);

  // The steady time in ms that layer choices read; tests put their own.
  void setClock(std::function<qint64()> nowMs);

  quint64 received() const { return received_.load(); }
  quint64 forwarded() const { return forwarded_.load(); }
  quint64 recovered() const { return recovered_.load(); }
  // What the layer choices read, for the room's description: per layer its stream, when it was
  // last seen, its pictures and bytes over the last window, the key frames asked of it, and
  // which subscribers get it.
  QJsonArray describeLayers() const;
  // The payload type of the last packet, or -1 before the first one.
  int payloadType() const { return payloadType_.load(); }

private:
  struct Sink {
    std::shared_ptr<PeerConnection::Sender> sender;
    int quality = 2; // high
    quint32 width = 0;
    quint32 height = 0;
    int layer = -1; // index into layers_
    bool started = false;
    quint16 seqDelta = 0;
    quint32 tsDelta = 0;
    quint16 lastSeq = 0;
    quint32 lastTs = 0;
    quint16 switchSeq = 0; // the publisher's number of the key frame it took its layer at
  };

  void forwardLayered(const quint8* data, qsizetype size, qsizetype csrcEnd, qsizetype payloadStart,
                      QList<quint32>& keyFramesWanted);
  // What arrived of one layer within the last window.
  struct Arrivals {
    struct Packet {
      qint64 ms = 0;
      qsizetype bytes = 0;
      bool endsPicture = false;
    };
    std::deque<Packet> packets;
    qint64 firstMs = 0;
    qsizetype bytes = 0;
    int pictures = 0;
    void add(qint64 ms, qsizetype size, bool endsPicture);
    void dropBefore(qint64 ms);
  };

  int layerFor(const Sink& s, qint64 nowMs) const;
  bool starving(int layer, qint64 nowMs) const;
  bool push(PeerConnection::Sender& sink, const quint8* data, qsizetype size, qsizetype csrcEnd, qsizetype payloadStart,
            quint16 seq, quint32 ts);
  void requestLayerKeyFrames(const QList<quint32>& ssrcs);

  mutable std::mutex mutex_;
  QList<Sink> sinks_;
  std::function<void()> keyFrame_;
  std::function<void(quint32)> layerKeyFrame_;
  int ridExtension_ = 0;
  QList<Layer> layers_; // lowest first
  QList<quint32> layerSsrc_;
  QList<qint64> layerSeenMs_;
  QList<Arrivals> layerArrivals_;
  std::function<qint64()> clock_;
  QHash<quint32, int> ssrcLayer_;
  QHash<quint32, qint64> keyFrameAskedMs_;
  QHash<quint32, int> keyFramesAsked_;
  std::atomic<qint64> lastKeyFrameMs_{0};
  std::atomic<quint64> received_{0};
  std::atomic<quint64> forwarded_{0};
  std::atomic<quint64> recovered_{0};
  std::atomic<int> payloadType_{-1};
};

} // namespace sim::media
