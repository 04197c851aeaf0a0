/*
 * parseHeader() checks an RTP packet's version and bounds and yields the two offsets between which
 * extension() then walks the header extensions; call it first, as extension() trusts them.
 */
#include "media/RtpHeader.h"

namespace sim::media::rtp {

bool parseHeader(const quint8* d, qsizetype size, qsizetype& csrcEnd, qsizetype& payloadStart) {
  if (size < 12 || (d[0] >> 6) != 2)
    return false;
  csrcEnd = 12 + 4 * (d[0] & 0x0f);
  if (size < csrcEnd)
    return false;
  payloadStart = csrcEnd;
  if (d[0] & 0x10) {
    if (size < csrcEnd + 4)
      return false;
    // The length field counts 32-bit words after the 4-byte extension header: a 2 puts the payload
    // 12 bytes after csrcEnd.
    payloadStart = csrcEnd + 4 + 4 * ((qsizetype(d[csrcEnd + 2]) << 8) | d[csrcEnd + 3]);
    if (size < payloadStart)
      return false;
  }
  return true;
}

QByteArray extension(const quint8* d, qsizetype csrcEnd, qsizetype payloadStart, int id) {
  if (id <= 0 || csrcEnd + 4 > payloadStart)
    return {};
  const int profile = read16(d + csrcEnd);
  qsizetype i = csrcEnd + 4;
  while (i < payloadStart) {
    int eid = 0;
    qsizetype len = 0;
    if (profile == 0xBEDE) {
      if (d[i] == 0) {
        ++i;
        continue;
      }
      eid = d[i] >> 4;
      // One-byte form: 0x32 is id 3 with 3 bytes, the length being stored less one.
      len = (d[i] & 0x0f) + 1;
      if (eid == 15)
        break;
      ++i;
    } else if ((profile & 0xfff0) == 0x1000 && i + 1 < payloadStart) {
      eid = d[i];
      len = d[i + 1];
      i += 2;
      if (eid == 0)
        continue;
    } else {
      break;
    }
    if (i + len > payloadStart)
      break;
    if (eid == id)
      return QByteArray(reinterpret_cast<const char*>(d + i), len);
    i += len;
  }
  return {};
}

} // namespace sim::media::rtp
