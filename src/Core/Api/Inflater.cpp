#include "Core/Api/Inflater.h"

#include <zlib.h>

#include <algorithm>

namespace {
// Output is made in steps of this size, so that a bomb is stopped one step past its limit.
constexpr qsizetype stepBytes = 64 * 1024;
} // namespace

struct Inflater::Stream {
  z_stream z{};
  bool ready = false;
  Stream() { ready = inflateInit2(&z, MAX_WBITS + 32) == Z_OK; } // gzip or zlib, by their header
  ~Stream() {
    if (ready)
      inflateEnd(&z);
  }
};

Inflater::Inflater() : z_(std::make_unique<Stream>()) { broken_ = !z_->ready; }

Inflater::~Inflater() = default;

Inflater::Result Inflater::feed(const QByteArray& piece, qint64 allowed, QByteArray& out) {
  if (broken_)
    return Result::broken;
  if (ended_)
    return piece.isEmpty() ? Result::ended : Result::broken; // nothing may follow the stream
  z_stream& z = z_->z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.constData()));
  z.avail_in = uInt(piece.size());
  char buffer[stepBytes];
  do {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = uInt(sizeof buffer);
    const int rc = inflate(&z, Z_NO_FLUSH);
    const qsizetype made = qsizetype(sizeof buffer - z.avail_out);
    produced_ += made;
    if (produced_ > allowed)
      return Result::tooLarge;
    out.append(buffer, made);
    if (rc == Z_STREAM_END) {
      ended_ = true;
      return z.avail_in == 0 ? Result::ended : Result::broken;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      broken_ = true;
      return Result::broken;
    }
    if (rc == Z_BUF_ERROR && made == 0)
      break; // needs more input
  } while (z.avail_in > 0 || z.avail_out == 0);
  return Result::more;
}

bool isInflatable(QByteArrayView contentEncoding) {
  const QByteArray coding = contentEncoding.trimmed().toByteArray().toLower();
  return coding == "gzip" || coding == "x-gzip" || coding == "deflate";
}
