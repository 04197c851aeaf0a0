#pragma once

#include "media/NackTracker.h"
#include "media/Sdp.h"

#include <QHash>
#include <QList>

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
  using NackSink = std::function<void(quint32 ssrc, const QList<quint16>& seqs)>;
  // One packet as it arrives; `nack` asks for packets of its stream again.
  Verdict arrive(GstBuffer* packet, const NackSink& nack);

  // The RTP session of the connection, whose RTCP path NACKs are sent on at once.
  void setSession(GstElement* session);
  // False when there is no such path (yet).
  bool sendNack(quint32 ssrc, const QList<quint16>& seqs);

  ReceiveRepair() = default;
  ReceiveRepair(const ReceiveRepair&) = delete;
  ReceiveRepair& operator=(const ReceiveRepair&) = delete;
  ~ReceiveRepair();

private:
  mutable std::mutex mutex_;
  sdp::Resends resends_;
  QHash<QByteArray, quint32> layerSsrcs_; // "<mid> <rid>" -> the layer's SSRC
  NackTracker tracker_;
  GstElement* session_ = nullptr; // rtpsession, referenced
};

// An RTCP compound of an empty receiver report and one generic NACK (RFC 4585 6.2.1) from
// `sender` for packets of `media`.
GstBuffer* nackPacket(quint32 sender, quint32 media, const QList<quint16>& seqs);

} // namespace sim::media
