#pragma once

#include "media/PeerConnection.h"

#include <QList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace sim::media {

// The RTP of one published track, forwarded to every subscriber's sender without decoding:
// each copy gets the subscriber section's SSRC and loses the publisher's header extensions
// (their ids belong to the publisher's negotiation). Called on streaming threads.
class Forwarder {
public:
  void addSink(std::shared_ptr<PeerConnection::Sender> sink);
  void removeSink(const std::shared_ptr<PeerConnection::Sender>& sink);
  int sinkCount() const;

  // One packet from the publisher (not taken).
  void forward(GstBuffer* packet);
  // The same for packets in plain memory (the generated test participant).
  void forward(const quint8* data, qsizetype size);

  // Asks the publisher for a key frame; at most one request per 300 ms.
  void requestKeyFrame();
  void setKeyFrameRequester(std::function<void()> f);

  quint64 received() const { return received_.load(); }
  quint64 forwarded() const { return forwarded_.load(); }
  // The payload type of the last packet, or -1 before the first one.
  int payloadType() const { return payloadType_.load(); }

private:
  mutable std::mutex mutex_;
  QList<std::shared_ptr<PeerConnection::Sender>> sinks_;
  std::function<void()> keyFrame_;
  std::atomic<qint64> lastKeyFrameMs_{0};
  std::atomic<quint64> received_{0};
  std::atomic<quint64> forwarded_{0};
  std::atomic<int> payloadType_{-1};
};

} // namespace sim::media
