#pragma once

#include "livekit_rtc.pb.h"

#include <QByteArray>
#include <QString>

#include <cstring>
#include <memory>

// LiveKit's signalling messages through nanopb: the fixed-size fields filled from Qt strings,
// and the messages encoded to and decoded from the bytes of one WebSocket frame.
namespace sim::media::signal {

template <size_t N> void set(char (&dst)[N], const QByteArray& utf8) {
  // Cut at a character boundary so the field stays valid UTF-8.
  qsizetype n = qMin<qsizetype>(utf8.size(), qsizetype(N) - 1);
  while (n > 0 && n < utf8.size() && (quint8(utf8[n]) & 0xC0) == 0x80)
    --n;
  std::memcpy(dst, utf8.constData(), size_t(n));
  dst[n] = '\0';
}
template <size_t N> void set(char (&dst)[N], const QString& s) { set(dst, s.toUtf8()); }
template <size_t N> QString str(const char (&src)[N]) { return QString::fromUtf8(src, qstrnlen(src, N)); }
template <size_t N> QByteArray bytes(const char (&src)[N]) { return QByteArray(src, qstrnlen(src, N)); }

std::unique_ptr<livekit_SignalResponse> response(pb_size_t which);
QByteArray encode(const livekit_SignalResponse& message);
// Null when the bytes are not a SignalRequest this server can read.
std::unique_ptr<livekit_SignalRequest> decodeRequest(const QByteArray& bytes);

// The JoinRequest inside a "join_request" query value (base64url of a WrappedJoinRequest whose
// request may be gzipped). Null when unreadable.
std::unique_ptr<livekit_JoinRequest> decodeJoinRequest(const QByteArray& queryValue);

// Test helpers: the other direction.
QByteArray encodeRequest(const livekit_SignalRequest& message);
std::unique_ptr<livekit_SignalResponse> decodeResponse(const QByteArray& bytes);

} // namespace sim::media::signal
