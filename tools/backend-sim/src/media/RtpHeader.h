#pragma once

#include <QByteArray>

// Reading and writing the fixed RTP header and its extensions (RFC 3550, RFC 8285).
namespace sim::media::rtp {

inline quint16 read16(const quint8* d) { return quint16((d[0] << 8) | d[1]); }
inline quint32 read32(const quint8* d) {
  return (quint32(d[0]) << 24) | (quint32(d[1]) << 16) | (quint32(d[2]) << 8) | d[3];
}
inline void write16(quint8* d, quint16 v) {
  d[0] = quint8(v >> 8);
  d[1] = quint8(v);
}
inline void write32(quint8* d, quint32 v) {
  d[0] = quint8(v >> 24);
  d[1] = quint8(v >> 16);
  d[2] = quint8(v >> 8);
  d[3] = quint8(v);
}

// The ends of a packet's CSRC list and of its header extension; false for what is no RTP.
bool parseHeader(const quint8* d, qsizetype size, qsizetype& csrcEnd, qsizetype& payloadStart);

// The value of header extension `id` (one- or two-byte form), or empty.
QByteArray extension(const quint8* d, qsizetype csrcEnd, qsizetype payloadStart, int id);

} // namespace sim::media::rtp
