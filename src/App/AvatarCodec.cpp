#include "App/AvatarCodec.h"

#include "Model/App/AvatarUpload.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace AvatarCodec {

std::optional<QByteArray> jpeg(const QImage& picture) {
  if (picture.isNull())
    return std::nullopt;
  const int side = std::min(picture.width(), picture.height());
  if (side <= 0)
    return std::nullopt;
  const QImage square = picture.copy((picture.width() - side) / 2, (picture.height() - side) / 2, side, side);
  if (square.isNull())
    return std::nullopt;
  const int out = std::min(side, AvatarUpload::kMaxSide);
  QImage canvas(out, out, QImage::Format_RGB32);
  if (canvas.isNull())
    return std::nullopt;
  canvas.fill(Qt::white);
  {
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QRect(0, 0, out, out), square);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly))
    return std::nullopt;
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(AvatarUpload::kQuality);
  if (!writer.write(canvas))
    return std::nullopt;
  return bytes;
}

std::optional<QByteArray> jpegOfFile(const QString& path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  // Only the centred square is read, at the avatar's size where it is larger: a camera photo
  // whole would pass the reader's allocation limit. A square stays the centred square after
  // the file's orientation is applied.
  if (const QSize size = reader.size(); size.isValid() && !size.isEmpty()) {
    const int side = std::min(size.width(), size.height());
    reader.setClipRect(QRect((size.width() - side) / 2, (size.height() - side) / 2, side, side));
    if (side > AvatarUpload::kMaxSide)
      reader.setScaledSize(QSize(AvatarUpload::kMaxSide, AvatarUpload::kMaxSide));
  }
  const QImage picture = reader.read();
  if (picture.isNull())
    return std::nullopt;
  return jpeg(picture);
}

void install() {
  AvatarUpload::setEncoder([](const QString& path) { return jpegOfFile(path); });
}

} // namespace AvatarCodec
