/*
 * Turns LiveKit signalling messages into bytes and back through nanopb, and unpacks the join
 * request a client sends as a query value. The public functions mostly pair a message type with
 * its nanopb field table and pass both to encodeAs or decodeAs. Failure comes back as an empty
 * array or a null pointer, and no state is kept between calls.
 */
#include "media/Signal.h"

#include <pb_decode.h>
#include <pb_encode.h>

#include <QDebug>

#include <zlib.h>

namespace sim::media::signal {
namespace {

template <class T> QByteArray encodeAs(const T& msg, const pb_msgdesc_t* fields) {
  // The size is worked out first because nanopb writes into a fixed buffer and cannot grow it. An
  // empty result is not proof of failure: a message with nothing set also encodes to zero bytes.
  size_t size = 0;
  if (!pb_get_encoded_size(&size, fields, &msg))
    return {};
  QByteArray out(qsizetype(size), Qt::Uninitialized);
  pb_ostream_t os = pb_ostream_from_buffer(reinterpret_cast<pb_byte_t*>(out.data()), size);
  if (!pb_encode(&os, fields, &msg)) {
    qWarning() << "media: cannot encode:" << PB_GET_ERROR(&os);
    return {};
  }
  return out;
}

template <class T> std::unique_ptr<T> decodeAs(const QByteArray& bytes, const pb_msgdesc_t* fields) {
  auto msg = std::make_unique<T>();
  pb_istream_t is = pb_istream_from_buffer(reinterpret_cast<const pb_byte_t*>(bytes.constData()), size_t(bytes.size()));
  if (!pb_decode(&is, fields, msg.get())) {
    qWarning() << "media: cannot decode:" << PB_GET_ERROR(&is);
    return nullptr;
  }
  return msg;
}

std::optional<QByteArray> gunzip(const QByteArray& in) {
  z_stream z{};
  // Adding 16 makes zlib expect a gzip header and trailer; MAX_WBITS alone would expect the zlib
  // wrapper and refuse gzip data.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
    return std::nullopt;
  QByteArray out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
  z.avail_in = uInt(in.size());
  char chunk[16384];
  int rc = Z_OK;
  // Truncated input also ends the loop: with no input left inflate returns Z_BUF_ERROR, which the
  // check for Z_STREAM_END below turns into a failure.
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof(chunk);
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(chunk, qsizetype(sizeof(chunk) - z.avail_out));
    // The limit is 1048576 bytes, or 64 full chunks of 16384. Since it is checked after each
    // chunk, the output overshoots by one chunk at most.
    if (out.size() > (1 << 20))
      rc = Z_DATA_ERROR; // far beyond any join request
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END)
    return std::nullopt;
  return out;
}

} // namespace

// The struct starts zeroed, so the caller fills in just the member that `which` selects.
std::unique_ptr<livekit_SignalResponse> response(pb_size_t which) {
  auto r = std::make_unique<livekit_SignalResponse>();
  r->which_message = which;
  return r;
}

QByteArray encode(const livekit_SignalResponse& m) { return encodeAs(m, livekit_SignalResponse_fields); }

std::unique_ptr<livekit_SignalRequest> decodeRequest(const QByteArray& bytes) {
  return decodeAs<livekit_SignalRequest>(bytes, livekit_SignalRequest_fields);
}

QByteArray encodeRequest(const livekit_SignalRequest& m) { return encodeAs(m, livekit_SignalRequest_fields); }

std::unique_ptr<livekit_SignalResponse> decodeResponse(const QByteArray& bytes) {
  return decodeAs<livekit_SignalResponse>(bytes, livekit_SignalResponse_fields);
}

std::unique_ptr<livekit_JoinRequest> decodeJoinRequest(const QByteArray& value) {
  const auto raw = QByteArray::fromBase64Encoding(value, QByteArray::Base64UrlEncoding);
  const auto plain =
      raw ? std::optional<QByteArray>(*raw) : std::optional<QByteArray>(QByteArray::fromBase64Encoding(value).decoded);
  // Zero bytes are a valid protobuf message with every field at its default, so an empty value has
  // to be refused before decoding.
  if (!plain || plain->isEmpty())
    return nullptr;
  auto wrapped = decodeAs<livekit_WrappedJoinRequest>(*plain, livekit_WrappedJoinRequest_fields);
  if (!wrapped)
    return nullptr;
  QByteArray inner(reinterpret_cast<const char*>(wrapped->join_request.bytes), qsizetype(wrapped->join_request.size));
  if (wrapped->compression == livekit_WrappedJoinRequest_Compression_GZIP) {
    const auto unpacked = gunzip(inner);
    if (!unpacked)
      return nullptr;
    inner = *unpacked;
  }
  return decodeAs<livekit_JoinRequest>(inner, livekit_JoinRequest_fields);
}

} // namespace sim::media::signal
