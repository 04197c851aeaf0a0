#pragma once

#include "media/NackTracker.h"
#include "media/Sdp.h"

#include <QtGlobal>

#include <functional>
#include <memory>
#include <mutex>

typedef struct _GstElement GstElement;
typedef struct _GstBuffer GstBuffer;

namespace sim::media {

// The receiving side of a publisher connection, as packets arrive (before webrtcbin's jitter
// buffer, which at latency 0 would drop every late packet): gaps in a video stream are asked
// for again with RTCP generic NACK, and what comes late (resent plainly, or in RTX unwrapped)
// goes to `late` instead of on through the pipeline. RTX packets never go on: the pipeline
// knows no RTX format.
struct ReceiveRepair {
  using LateSink = std::function<void(quint32 ssrc, GstBuffer* packet)>;

  void setResends(sdp::Resends r);
  quint64 asked() const;
  quint64 unrecovered() const;
  bool isVideo(int payloadType) const;

  LateSink late;
  std::function<qint64()> clock; // steady ms; tests put their own

  // Installs it on the jitter buffers of `pipeline`, which keeps it.
  static void install(GstElement* pipeline, std::shared_ptr<ReceiveRepair> repair);

  enum class Verdict { pass, drop };
  // One packet of the stream of `ssrc` as it arrives; `nack` asks for sequence numbers of it.
  Verdict arrive(GstBuffer* packet, const std::function<void(quint32 ssrc, quint16 seq)>& nack);

private:
  mutable std::mutex mutex_;
  sdp::Resends resends_;
  NackTracker tracker_;
};

// Test tooling: drops a share of the video packets arriving on `pipeline`'s network path, by a
// seed, only the first time each comes: a resend gets through.
void makeArrivalsLossy(GstElement* pipeline, double share, quint32 seed, std::shared_ptr<ReceiveRepair> video);

} // namespace sim::media
