#include "Model/App/AvatarUpload.h"

#include <QMutex>

namespace AvatarUpload {
namespace {
QMutex mutex;
Encoder& installed() {
  static Encoder encoder;
  return encoder;
}
} // namespace

void setEncoder(Encoder encoder) {
  QMutexLocker lock(&mutex);
  installed() = std::move(encoder);
}

std::optional<QByteArray> encode(const QString& path) {
  Encoder encoder;
  {
    QMutexLocker lock(&mutex);
    encoder = installed();
  }
  if (!encoder)
    return std::nullopt;
  return encoder(path);
}

} // namespace AvatarUpload
