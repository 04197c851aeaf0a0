#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>

// The few things the room server reads from and changes in SDP text.
namespace sim::media::sdp {

struct Media {
  QByteArray kind; // "audio", "video", "application"
  QByteArray mid;
  QByteArray direction; // "sendrecv", "sendonly", "recvonly", "inactive"
  QByteArray msidStream;
  QByteArray msidTrack;
  int port = 9;
  bool bundleOnly = false; // port 0 but carried on the bundle's transport
  QList<int> payloads;
  QHash<int, QByteArray> rtpmap; // payload type -> "opus/48000/2"
  QHash<int, QByteArray> fmtp;
  QList<quint32> ssrcs;
  QHash<QByteArray, int> extmap; // extension URI -> id
  QByteArray ufrag;
};

QList<Media> parse(const QByteArray& sdp);

inline constexpr char kMid[] = "urn:ietf:params:rtp-hdrext:sdes:mid";
inline constexpr char kRid[] = "urn:ietf:params:rtp-hdrext:sdes:rtp-stream-id";
inline constexpr char kRepairedRid[] = "urn:ietf:params:rtp-hdrext:sdes:repaired-rtp-stream-id";
inline constexpr char kTransportCc[] = "http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01";

// Not rejected: a port, or bundled without one.
inline bool isActive(const Media& m) { return m.port != 0 || m.bundleOnly; }

// The payload type of the first codec named `codec` (case-insensitive), or -1.
int payloadFor(const Media& m, QByteArrayView codec);

// The publisher's offer as the room takes it: per media section only its Opus or VP8 codec (no
// retransmission, redundancy or FEC formats), no simulcast and no RTX stream.
QByteArray trimPublisherOffer(const QByteArray& sdp);

// The simulcast layers (RTP stream ids) each section of an offer sends, by mid.
QHash<QByteArray, QList<QByteArray>> simulcastSends(const QByteArray& offer);

// The answer takes every layer the offer's sections send as simulcast (the rid lines and the
// stream id header extension it needs).
QByteArray acceptSimulcast(const QByteArray& answer, const QByteArray& offer);

// Adds the header extension `uri` with the id the offer gave it to each section of an answer
// that the offer had it in.
QByteArray addExtension(const QByteArray& answer, const QByteArray& offer, const QByteArray& uri);

// What a publisher's offer says of resending its video: the video formats, their RTX formats
// (by the payload type they name in "apt") and the RTX stream of each video SSRC.
struct Resends {
  QSet<int> video;
  QHash<int, int> rtx;              // RTX payload type -> the video payload type it carries
  QHash<quint32, quint32> rtxSsrcs; // RTX SSRC -> the SSRC it repairs
  // Header extensions that name a simulcast layer's streams, where the offer names no SSRC:
  // an RTX stream names the layer it repairs.
  int midExtension = 0;
  int ridExtension = 0;
  int repairedRidExtension = 0;
};
Resends resendsOf(const QByteArray& offer);

// The answer takes, for each video format it answers with, generic NACK and the RTX format
// the offer pairs with it (and the repaired stream id extension, where offered): the
// publisher then resends what the room asks for again.
QByteArray acceptRetransmission(const QByteArray& answer, const QByteArray& offer);

// Stream labels for the sections of an offer the room sends to a subscriber, by mid.
struct Label {
  QByteArray mid;
  QByteArray stream; // "<participant sid>|<track sid>"
  QByteArray track;  // the track sid
  quint32 ssrc = 0;
};
QByteArray labelOffer(const QByteArray& sdp, const QList<Label>& labels);

} // namespace sim::media::sdp
