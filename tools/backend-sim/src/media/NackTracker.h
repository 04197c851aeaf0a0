#pragma once

#include <QHash>
#include <QList>

#include <map>

namespace sim::media {

// The sequence numbers missing from what a publisher's video streams brought, as packets are
// forwarded: which to ask for again (RTCP generic NACK) and whether a packet that comes late
// fills a gap. Asks are bounded: a few tries per packet, a bounded window, never for packets
// older than a second (the subscribers' decoders have moved on by then). Not thread-safe.
class NackTracker {
public:
  enum class Arrival {
    next,      // newer than any before: forwarded in order
    late,      // fills a gap: forwarded out of order
    duplicate, // seen already, or too old to be of use
  };

  static constexpr int kTries = 3;
  static constexpr qint64 kRetryMs = 40;
  static constexpr qint64 kMaxAgeMs = 1000;
  static constexpr int kWindow = 512;

  Arrival arrive(quint32 ssrc, quint16 seq, qint64 nowMs);
  // The sequence numbers of `ssrc` to ask for now; each ask counts as a try.
  QList<quint16> due(quint32 ssrc, qint64 nowMs);
  void forget(quint32 ssrc) { streams_.remove(ssrc); }

  quint64 asked() const { return asked_; }
  // Gaps given up on (tries spent or too old) without the packet arriving.
  quint64 unrecovered() const { return unrecovered_; }

private:
  struct Missing {
    qint64 sinceMs = 0;
    qint64 askedMs = 0;
    int tries = 0;
  };
  struct Stream {
    bool started = false;
    quint64 highest = 0;             // extended sequence number
    std::map<quint64, Missing> gaps; // by extended sequence number
  };

  void expire(Stream& s, qint64 nowMs);

  QHash<quint32, Stream> streams_;
  quint64 asked_ = 0;
  quint64 unrecovered_ = 0;
};

} // namespace sim::media
