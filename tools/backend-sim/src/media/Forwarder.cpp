/*
 * Takes the publisher's RTP packets in forward() and sends a rewritten copy to each sink. A plain
 * track is copied to a snapshot of the sinks, with its numbers unchanged. For a simulcast track,
 * forwardLayered() learns which stream is which layer, keeps one-second arrival counts, lets
 * layerFor() pick each sink's layer and maintains the deltas that keep a sink's numbering
 * continuous. forwardLate() reuses those deltas for resends without changing them. One
 * non-recursive mutex guards sinks and layers, so key frame callbacks are run only after it is
 * released.
 */
#include "media/Forwarder.h"

#include "media/RtpHeader.h"

#include <QDateTime>
#include <QJsonObject>

#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace sim::media {
namespace {

// A layer that sent nothing for this long is taken as stopped (the publisher dropped it).
constexpr qint64 kLayerGoneMs = 1000;
// The window a layer's pictures and bits are counted over.
constexpr qint64 kRateWindowMs = 1000;
// A lower layer below this many pictures a window is no better a choice.
constexpr int kFewPictures = 5;
// The timestamp step put between the last picture of one layer and the first of the next.
constexpr quint32 kSwitchStep = 3000;

// Steady time, so a change of the wall clock neither ages a layer nor revives it; only differences
// between two readings mean anything.
qint64 nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

using rtp::parseHeader;
using rtp::read16;
using rtp::read32;
using rtp::write16;
using rtp::write32;

// The packet starts a VP8 key frame (the first packet of its first partition).
bool startsKeyFrame(const quint8* p, qsizetype n) {
  // In the VP8 payload descriptor, 0x10 marks the start of a partition and the low three bits give
  // its index. Only the start of partition 0 carries the frame header examined below.
  if (n < 1 || !(p[0] & 0x10) || (p[0] & 0x07))
    return false;
  qsizetype i = 1;
  // Skips the optional descriptor fields: a picture id of one or two bytes (its own top bit
  // tells), one byte for 0x40, and one byte shared by 0x20 and 0x10. The bytes 90 80 81 23, for
  // example, put the frame header at i = 4.
  if (p[0] & 0x80) {
    if (n < 2)
      return false;
    const quint8 f = p[1];
    i = 2;
    if (f & 0x80) {
      if (n <= i)
        return false;
      i += (p[i] & 0x80) ? 2 : 1;
    }
    if (f & 0x40)
      ++i;
    if (f & 0x30)
      ++i;
  }
  // The lowest bit of the VP8 frame header is 0 for a key frame. A descriptor that fills the whole
  // packet counts as no key frame.
  return i < n && (p[i] & 0x01) == 0;
}

} // namespace

// Adding a sender twice keeps its first entry, along with its preference and numbering.
void Forwarder::addSink(std::shared_ptr<PeerConnection::Sender> sink) {
  std::lock_guard lock(mutex_);
  for (const Sink& s : std::as_const(sinks_))
    if (s.sender == sink)
      return;
  sinks_.append(Sink{std::move(sink)});
}

// On a plain track, a forward() already past its snapshot may still push to a removed sender; the
// shared pointer in the snapshot keeps it alive until then.
void Forwarder::removeSink(const std::shared_ptr<PeerConnection::Sender>& sink) {
  std::lock_guard lock(mutex_);
  sinks_.removeIf([&](const Sink& s) { return s.sender == sink; });
}

int Forwarder::sinkCount() const {
  std::lock_guard lock(mutex_);
  return int(sinks_.size());
}

// Sorting by quality gives the layer indexes their meaning: layerFor() and starving() both take a
// smaller index for a lower layer.
void Forwarder::setSimulcast(int ridExtension, QList<Layer> layers) {
  std::sort(layers.begin(), layers.end(), [](const Layer& a, const Layer& b) { return a.quality < b.quality; });
  std::lock_guard lock(mutex_);
  // A renegotiation offers the same layers again: their streams stay as they were mapped
  // (the stream ids are no longer in their packets).
  const auto sameLayers = [&] {
    if (layers.size() != layers_.size())
      return false;
    for (qsizetype i = 0; i < layers.size(); ++i)
      if (layers[i].rid != layers_[i].rid)
        return false;
    return true;
  };
  // Sizes and qualities are still replaced here, since only the rids are compared; stream
  // mappings, counts and the sinks' layers stay.
  if (ridExtension == ridExtension_ && sameLayers()) {
    layers_ = std::move(layers);
    return;
  }
  ridExtension_ = ridExtension;
  layers_ = std::move(layers);
  // These three lists run parallel to layers_ and must keep its length, as they are indexed
  // without checks. The sinks lose their layer because old indexes mean nothing now, but keep
  // `started` and their last numbers, so the next key frame continues their stream.
  layerSsrc_ = QList<quint32>(layers_.size(), 0);
  layerSeenMs_ = QList<qint64>(layers_.size(), 0);
  layerArrivals_ = QList<Arrivals>(layers_.size());
  ssrcLayer_.clear();
  for (Sink& s : sinks_)
    s.layer = -1;
}

bool Forwarder::isSimulcast() const {
  std::lock_guard lock(mutex_);
  return ridExtension_ > 0 && !layers_.isEmpty();
}

// Only stores the wish. forwardLayered() reads it at the next packet, and the actual change waits
// for a key frame of the new layer.
void Forwarder::setPreference(const std::shared_ptr<PeerConnection::Sender>& sink, int quality, quint32 width,
                              quint32 height) {
  std::lock_guard lock(mutex_);
  for (Sink& s : sinks_)
    if (s.sender == sink) {
      s.quality = quality;
      s.width = width;
      s.height = height;
    }
}

int Forwarder::forwardedQuality(const std::shared_ptr<PeerConnection::Sender>& sink) const {
  std::lock_guard lock(mutex_);
  for (const Sink& s : sinks_)
    if (s.sender == sink && s.layer >= 0 && s.layer < layers_.size())
      return layers_[s.layer].quality;
  return -1;
}

// Pictures and bytes are as of the last simulcast packet, because forwardLayered() is what trims
// the window. A layer without a stream yet reports -1 for its age.
QJsonArray Forwarder::describeLayers() const {
  std::lock_guard lock(mutex_);
  const qint64 now = clock_ ? clock_() : nowMs();
  QJsonArray out;
  for (int i = 0; i < layers_.size(); ++i) {
    int subscribers = 0;
    for (const Sink& s : sinks_)
      subscribers += s.layer == i ? 1 : 0;
    const quint32 ssrc = layerSsrc_.value(i);
    out.append(QJsonObject{{QStringLiteral("rid"), QString::fromLatin1(layers_[i].rid)},
                           {QStringLiteral("size"), QJsonArray{int(layers_[i].width), int(layers_[i].height)}},
                           {QStringLiteral("ssrc"), double(ssrc)},
                           {QStringLiteral("seen_ms_ago"), ssrc ? double(now - layerSeenMs_[i]) : -1.0},
                           {QStringLiteral("pictures"), layerArrivals_[i].pictures},
                           {QStringLiteral("bytes"), double(layerArrivals_[i].bytes)},
                           {QStringLiteral("starving"), starving(i, now)},
                           {QStringLiteral("key_frames_asked"), keyFramesAsked_.value(ssrc)},
                           {QStringLiteral("subscribers"), subscribers}});
  }
  return out;
}

// A view size takes precedence over the quality. With layers of 320x180, 640x360 and 1280x720, a
// 500x280 view wants index 1, and a view larger than all of them keeps the top one. Without a
// size, it wants the highest layer not above the quality asked for, or the lowest if all are
// above. Returns -1 when no layer is arriving.
int Forwarder::layerFor(const Sink& s, qint64 now) const {
  int wanted = int(layers_.size()) - 1;
  if (s.width && s.height) {
    // The smallest layer that covers the view.
    for (int i = 0; i < layers_.size(); ++i)
      if (layers_[i].width >= s.width && layers_[i].height >= s.height) {
        wanted = i;
        break;
      }
  } else {
    while (wanted > 0 && layers_[wanted].quality > s.quality)
      --wanted;
  }
  const auto arriving = [&](int i) { return layerSsrc_[i] && now - layerSeenMs_[i] < kLayerGoneMs; };
  const auto running = [&](int i) { return arriving(i) && !starving(i, now); };
  // The wanted layer or the nearest below it that runs, else the nearest above; when every
  // layer starves, any that arrives.
  for (const auto& usable : {std::function<bool(int)>(running), std::function<bool(int)>(arriving)}) {
    for (int i = wanted; i >= 0; --i)
      if (usable(i))
        return i;
    for (int i = wanted + 1; i < layers_.size(); ++i)
      if (usable(i))
        return i;
  }
  return -1;
}

// Starving: a layer below it, running at a useful rate, brings more than twice its pictures
// or more bits. Judged only once the layer has been seen for a whole window.
bool Forwarder::starving(int layer, qint64 now) const {
  // If a lower layer shows 30 pictures, this one starves at 14 (28 < 30) but not at 15. The lowest
  // layer has none below it and so never starves.
  const Arrivals& a = layerArrivals_[layer];
  if (!a.firstMs || now - a.firstMs < kRateWindowMs)
    return false;
  for (int below = 0; below < layer; ++below) {
    const Arrivals& b = layerArrivals_[below];
    if (!layerSsrc_[below] || now - layerSeenMs_[below] >= kLayerGoneMs || b.pictures < kFewPictures)
      continue;
    if (a.pictures * 2 < b.pictures || a.bytes < b.bytes)
      return true;
  }
  return false;
}

// firstMs is set once and survives trimming, so it tells how long the layer has been known, not
// how old the oldest kept packet is.
void Forwarder::Arrivals::add(qint64 ms, qsizetype size, bool endsPicture) {
  if (!firstMs)
    firstMs = ms;
  packets.push_back(Packet{ms, size, endsPicture});
  bytes += size;
  pictures += endsPicture ? 1 : 0;
}

// The totals are adjusted with each packet removed, so they stay the sums over the deque without a
// recount. A packet exactly at `ms` is kept.
void Forwarder::Arrivals::dropBefore(qint64 ms) {
  while (!packets.empty() && packets.front().ms < ms) {
    bytes -= packets.front().bytes;
    pictures -= packets.front().endsPicture ? 1 : 0;
    packets.pop_front();
  }
}

void Forwarder::setClock(std::function<qint64()> nowMs) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(nowMs);
}

void Forwarder::forward(GstBuffer* packet) {
  GstMapInfo map;
  if (!gst_buffer_map(packet, &map, GST_MAP_READ))
    return;
  forward(map.data, qsizetype(map.size));
  gst_buffer_unmap(packet, &map);
}

// Copies the fixed header with its CSRCs, then the payload, leaving out what lies between. With
// size 1200, csrcEnd 12 and payloadStart 20, the copy has 1192 bytes. The publisher's data is
// never written to, as other sinks are served from it too.
bool Forwarder::push(PeerConnection::Sender& sink, const quint8* data, qsizetype size, qsizetype csrcEnd,
                     qsizetype payloadStart, quint16 seq, quint32 ts) {
  const qsizetype outSize = csrcEnd + (size - payloadStart);
  GstBuffer* out = gst_buffer_new_allocate(nullptr, gsize(outSize), nullptr);
  GstMapInfo map;
  gst_buffer_map(out, &map, GST_MAP_WRITE);
  std::memcpy(map.data, data, size_t(csrcEnd));
  std::memcpy(map.data + csrcEnd, data + payloadStart, size_t(size - payloadStart));
  // With the extension bytes gone, a bit left set would make the receiver read the start of the
  // payload as an extension header.
  map.data[0] &= ~0x10; // no extension
  write16(map.data + 2, seq);
  write32(map.data + 4, ts);
  write32(map.data + 8, sink.ssrc);
  gst_buffer_unmap(out, &map);
  return sink.push(out);
}

void Forwarder::forward(const quint8* data, qsizetype size) {
  if (size < 12 || (data[0] >> 6) != 2)
    return;
  // Counted before the full header parse, so received() includes packets that parseHeader() then
  // turns down.
  ++received_;
  payloadType_.store(data[1] & 0x7f);
  qsizetype csrcEnd = 0;
  qsizetype payloadStart = 0;
  if (!parseHeader(data, size, csrcEnd, payloadStart))
    return;
  QList<Sink> sinks;
  QList<quint32> keyFrames;
  bool layered = false;
  {
    // The layered path pushes under the lock because it updates each sink's numbering as it goes;
    // the plain path has no such state and pushes from its copy after the lock is released.
    std::lock_guard lock(mutex_);
    layered = ridExtension_ > 0 && !layers_.isEmpty();
    if (layered)
      forwardLayered(data, size, csrcEnd, payloadStart, keyFrames);
    else
      sinks = sinks_;
  }
  // This has to wait until the lock is gone, as requestLayerKeyFrames() takes the same mutex.
  if (layered) {
    requestLayerKeyFrames(keyFrames);
    return;
  }
  for (const Sink& sink : sinks)
    if (push(*sink.sender, data, size, csrcEnd, payloadStart, read16(data + 2), read32(data + 4)))
      ++forwarded_;
}

void Forwarder::forwardLate(GstBuffer* packet) {
  GstMapInfo map;
  if (!gst_buffer_map(packet, &map, GST_MAP_READ))
    return;
  forwardLate(map.data, qsizetype(map.size));
  gst_buffer_unmap(packet, &map);
}

void Forwarder::forwardLate(const quint8* data, qsizetype size) {
  qsizetype csrcEnd = 0;
  qsizetype payloadStart = 0;
  if (!parseHeader(data, size, csrcEnd, payloadStart))
    return;
  // Resends are counted here and not in received_, and they leave arrival counts and lastSeq
  // alone, so an old packet cannot set a sink's numbering back.
  ++recovered_;
  const quint16 seq = read16(data + 2);
  const quint32 ts = read32(data + 4);
  std::lock_guard lock(mutex_);
  const bool layered = ridExtension_ > 0 && !layers_.isEmpty();
  // A late packet does not introduce a stream: if its SSRC has not been mapped by
  // forwardLayered(), it is dropped.
  const int layer = layered ? ssrcLayer_.value(read32(data + 8), -1) : -1;
  if (layered && layer < 0)
    return;
  // The signed 16-bit difference below orders numbers across the wrap: with switchSeq 65534, seq 1
  // gives 3 and goes out, while 65530 gives -4 and is skipped.
  for (const Sink& s : std::as_const(sinks_)) {
    if (!layered) {
      if (push(*s.sender, data, size, csrcEnd, payloadStart, seq, ts))
        ++forwarded_;
      continue;
    }
    // Only to those on its layer, and not from before they took it: its number, carried on,
    // would fall among the previous layer's.
    if (!s.started || s.layer != layer || qint16(seq - s.switchSeq) < 0)
      continue;
    if (push(*s.sender, data, size, csrcEnd, payloadStart, quint16(seq + s.seqDelta), ts + s.tsDelta))
      ++forwarded_;
  }
}

// Runs with mutex_ held by forward(). Streams that need a key frame are only collected in
// keyFramesWanted, for the caller to request after unlocking.
void Forwarder::forwardLayered(const quint8* data, qsizetype size, qsizetype csrcEnd, qsizetype payloadStart,
                               QList<quint32>& keyFramesWanted) {
  const quint32 ssrc = read32(data + 8);
  int layer = ssrcLayer_.value(ssrc, -1);
  if (layer < 0) {
    // libwebrtc names the layer only in a stream's first packets.
    const QByteArray rid = rtp::extension(data, csrcEnd, payloadStart, ridExtension_);
    for (int i = 0; i < layers_.size() && !rid.isEmpty(); ++i)
      if (layers_[i].rid == rid)
        layer = i;
    if (layer < 0)
      return;
    // The mapping is remembered because later packets may come without the rid. A new SSRC with
    // the same rid takes over as the layer's stream, the one key frames are asked of.
    ssrcLayer_.insert(ssrc, layer);
    layerSsrc_[layer] = ssrc;
  }
  const qint64 now = clock_ ? clock_() : nowMs();
  layerSeenMs_[layer] = now;
  // The marker bit ends a picture.
  layerArrivals_[layer].add(now, size - payloadStart, (data[1] & 0x80) != 0);
  // All layers are trimmed, not just this one, so that the counts of a layer gone quiet fall too
  // and starving() compares equal windows.
  for (Arrivals& a : layerArrivals_)
    a.dropBefore(now - kRateWindowMs);
  const bool keyFrame = startsKeyFrame(data + payloadStart, size - payloadStart);
  const quint16 seq = read16(data + 2);
  const quint32 ts = read32(data + 4);
  for (Sink& s : sinks_) {
    const int target = layerFor(s, now);
    // A sink stays on its present layer until the target layer delivers a key frame, so the
    // picture does not stop during the wait. Packets of a layer that is neither its present one
    // nor its target are skipped.
    if (s.layer != layer) {
      if (target != layer)
        continue;
      if (!keyFrame) {
        if (!keyFramesWanted.contains(ssrc))
          keyFramesWanted.append(ssrc);
        continue;
      }
      // Chooses the deltas so that the new layer follows on. After lastSeq 1000 and lastTs 90000,
      // a key frame with seq 50 gets delta 951 and leaves as 1001, with timestamp 93000. The
      // unsigned arithmetic wraps as RTP numbers do. A sink's first layer keeps deltas of 0.
      if (s.started) {
        s.seqDelta = quint16(s.lastSeq + 1 - seq);
        s.tsDelta = s.lastTs + kSwitchStep - ts;
      }
      s.layer = layer;
      s.started = true;
      s.switchSeq = seq;
    }
    // Recorded whether or not the push succeeds, so a refused packet leaves a gap in the numbers
    // instead of having its number reused.
    s.lastSeq = quint16(seq + s.seqDelta);
    s.lastTs = ts + s.tsDelta;
    if (push(*s.sender, data, size, csrcEnd, payloadStart, s.lastSeq, s.lastTs))
      ++forwarded_;
  }
}

void Forwarder::setKeyFrameRequester(std::function<void()> f) {
  std::lock_guard lock(mutex_);
  keyFrame_ = std::move(f);
}

void Forwarder::setLayerKeyFrameRequester(std::function<void(quint32)> f) {
  std::lock_guard lock(mutex_);
  layerKeyFrame_ = std::move(f);
}

// Limits requests per stream: for calls at 1000, 1200 and 1300 ms, the first and third go out. It
// reads the real steady clock, not the one given to setClock().
void Forwarder::requestLayerKeyFrames(const QList<quint32>& ssrcs) {
  if (ssrcs.isEmpty())
    return;
  const qint64 now = nowMs();
  QList<quint32> ask;
  std::function<void(quint32)> f;
  {
    std::lock_guard lock(mutex_);
    f = layerKeyFrame_;
    for (quint32 ssrc : ssrcs) {
      qint64& last = keyFrameAskedMs_[ssrc];
      if (last && now - last < 300)
        continue;
      last = now;
      ++keyFramesAsked_[ssrc];
      ask.append(ssrc);
    }
  }
  // Called on a copy and without the lock, so the callback may call back into this object.
  if (f)
    for (quint32 ssrc : ask)
      f(ssrc);
}

// On a simulcast track, asks once for each stream that some sink is receiving. If no layer has a
// stream yet, it falls through to the requester for the whole track.
void Forwarder::requestKeyFrame() {
  QList<quint32> layered;
  {
    std::lock_guard lock(mutex_);
    if (ridExtension_ > 0 && !layers_.isEmpty()) {
      for (const Sink& s : std::as_const(sinks_))
        if (s.layer >= 0 && layerSsrc_[s.layer] && !layered.contains(layerSsrc_[s.layer]))
          layered.append(layerSsrc_[s.layer]);
      // Nothing forwarded yet: the first layer to start with a key frame is taken.
      if (layered.isEmpty())
        for (quint32 ssrc : std::as_const(layerSsrc_))
          if (ssrc)
            layered.append(ssrc);
    }
  }
  if (!layered.isEmpty()) {
    requestLayerKeyFrames(layered);
    return;
  }
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  qint64 last = lastKeyFrameMs_.load();
  // When two threads get here together, the exchange succeeds for one of them and the other
  // returns, so one request goes out.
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
