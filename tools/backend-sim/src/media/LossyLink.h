#pragma once

#include <QtGlobal>

#include <functional>

typedef struct _GstElement GstElement;

namespace sim::media {

// A lossy link for tests, in user space: of what a peer connection's pipeline sends on its
// ICE transport, a share of the SRTP and SRTCP packets never leaves (the handshakes do). The
// drops follow `seed`, so a run repeats. Set before the transport exists.
void makeLinkLossy(GstElement* pipeline, double share, quint32 seed);

// The same for what arrives: a share of the RTP packets whose payload type `lossy` picks, each
// only the first time it comes (a resend gets through). SRTP leaves the header readable.
void makeArrivalsLossy(GstElement* pipeline, double share, quint32 seed, std::function<bool(int payloadType)> lossy);

// Packets the pipeline sent again on a receiver's request (its RTX streams).
quint64 retransmittedPackets(GstElement* pipeline);

} // namespace sim::media
