#include "media/NackTracker.h"

namespace sim::media {

NackTracker::Arrival NackTracker::arrive(quint32 ssrc, quint16 seq, qint64 nowMs) {
  Stream& s = streams_[ssrc];
  if (!s.started) {
    s.started = true;
    s.highest = (quint64(1) << 32) + seq; // room below for the extended numbers of late packets
    return Arrival::next;
  }
  const qint16 ahead = qint16(seq - quint16(s.highest));
  const quint64 ext = s.highest + quint64(qint64(ahead));
  if (ahead > 0) {
    if (ahead > kWindow) {
      // A jump this far is a restarted stream, not loss.
      unrecovered_ += s.gaps.size();
      s.gaps.clear();
    } else {
      for (quint64 m = s.highest + 1; m < ext; ++m)
        s.gaps.emplace(m, Missing{nowMs, 0, 0});
    }
    s.highest = ext;
    expire(s, nowMs);
    return Arrival::next;
  }
  const auto it = s.gaps.find(ext);
  if (ahead == 0 || it == s.gaps.end())
    return Arrival::duplicate;
  s.gaps.erase(it);
  return Arrival::late;
}

void NackTracker::expire(Stream& s, qint64 nowMs) {
  for (auto it = s.gaps.begin(); it != s.gaps.end();) {
    // A gap whose tries are spent stays open: the resend may still be on its way.
    if (nowMs - it->second.sinceMs <= kMaxAgeMs && s.highest - it->first <= quint64(kWindow))
      break; // ordered by sequence number, hence by age
    ++unrecovered_;
    it = s.gaps.erase(it);
  }
}

QList<quint16> NackTracker::due(quint32 ssrc, qint64 nowMs) {
  QList<quint16> out;
  const auto found = streams_.find(ssrc);
  if (found == streams_.end())
    return out;
  Stream& s = *found;
  expire(s, nowMs);
  for (auto& [ext, m] : s.gaps) {
    if (m.tries >= kTries || (m.tries > 0 && nowMs - m.askedMs < kRetryMs))
      continue;
    ++m.tries;
    m.askedMs = nowMs;
    out.append(quint16(ext));
  }
  asked_ += quint64(out.size());
  return out;
}

} // namespace sim::media
