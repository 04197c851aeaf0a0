/*
 * Serves a byte array as a request body that can be repositioned until its first byte is read.
 */
#include "Core/Api/OneShotBody.h"

#include <algorithm>
#include <cstring>

OneShotBody::OneShotBody(QByteArray data, QObject* parent)
    : QIODevice(parent), data_(std::move(data)), sent_(data_.isEmpty()) {
  open(QIODevice::ReadOnly);
}

bool OneShotBody::seek(qint64 pos) {
  // Qt rewinds only to send the request again.
  if (sent_ || pos < 0 || pos > data_.size())
    return false;
  // The base device tracks its own position, so it and at_ must move together.
  QIODevice::seek(pos);
  at_ = pos;
  return true;
}

qint64 OneShotBody::readData(char* out, qint64 maxSize) {
  const qint64 n = std::min(maxSize, data_.size() - at_);
  if (n <= 0)
    return 0;
  std::memcpy(out, data_.constData() + at_, size_t(n));
  at_ += n;
  sent_ = true;
  return n;
}
