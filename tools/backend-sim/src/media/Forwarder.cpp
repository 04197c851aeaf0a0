#include "media/Forwarder.h"

#include <QDateTime>

#include <gst/gst.h>

#include <cstring>

namespace sim::media {

void Forwarder::addSink(std::shared_ptr<PeerConnection::Sender> sink) {
  std::lock_guard lock(mutex_);
  if (!sinks_.contains(sink))
    sinks_.append(std::move(sink));
}

void Forwarder::removeSink(const std::shared_ptr<PeerConnection::Sender>& sink) {
  std::lock_guard lock(mutex_);
  sinks_.removeAll(sink);
}

int Forwarder::sinkCount() const {
  std::lock_guard lock(mutex_);
  return int(sinks_.size());
}

void Forwarder::forward(GstBuffer* packet) {
  GstMapInfo map;
  if (!gst_buffer_map(packet, &map, GST_MAP_READ))
    return;
  forward(map.data, qsizetype(map.size));
  gst_buffer_unmap(packet, &map);
}

void Forwarder::forward(const quint8* data, qsizetype size) {
  if (size < 12 || (data[0] >> 6) != 2)
    return;
  ++received_;
  payloadType_.store(data[1] & 0x7f);
  const qsizetype csrcEnd = 12 + 4 * (data[0] & 0x0f);
  if (size < csrcEnd)
    return;
  qsizetype payloadStart = csrcEnd;
  if (data[0] & 0x10) {
    if (size < csrcEnd + 4)
      return;
    const qsizetype words = (qsizetype(data[csrcEnd + 2]) << 8) | data[csrcEnd + 3];
    payloadStart = csrcEnd + 4 + 4 * words;
    if (size < payloadStart)
      return;
  }
  QList<std::shared_ptr<PeerConnection::Sender>> sinks;
  {
    std::lock_guard lock(mutex_);
    sinks = sinks_;
  }
  const qsizetype outSize = csrcEnd + (size - payloadStart);
  for (const auto& sink : sinks) {
    GstBuffer* out = gst_buffer_new_allocate(nullptr, gsize(outSize), nullptr);
    GstMapInfo map;
    gst_buffer_map(out, &map, GST_MAP_WRITE);
    std::memcpy(map.data, data, size_t(csrcEnd));
    std::memcpy(map.data + csrcEnd, data + payloadStart, size_t(size - payloadStart));
    map.data[0] &= ~0x10; // no extension
    const quint32 ssrc = sink->ssrc;
    map.data[8] = quint8(ssrc >> 24);
    map.data[9] = quint8(ssrc >> 16);
    map.data[10] = quint8(ssrc >> 8);
    map.data[11] = quint8(ssrc);
    gst_buffer_unmap(out, &map);
    if (sink->push(out))
      ++forwarded_;
  }
}

void Forwarder::setKeyFrameRequester(std::function<void()> f) {
  std::lock_guard lock(mutex_);
  keyFrame_ = std::move(f);
}

void Forwarder::requestKeyFrame() {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  qint64 last = lastKeyFrameMs_.load();
  if (now - last < 300 || !lastKeyFrameMs_.compare_exchange_strong(last, now))
    return;
  std::function<void()> f;
  {
    std::lock_guard lock(mutex_);
    f = keyFrame_;
  }
  if (f)
    f();
}

} // namespace sim::media
