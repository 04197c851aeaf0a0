/*
 * Decodes picture bytes with Qt's image readers and encodes them again as JPEG; jpeg() builds on
 * decode(), and install() registers it with SendableFile.
 */
#include "DesignSystem/ImageCodec.h"

#include "Services/SendableFile.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

namespace ImageCodec {

QImage decode(const QByteArray& bytes) {
  if (bytes.isEmpty())
    return {};
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Qt leaves the orientation stored in the file unapplied unless asked.
  reader.setAutoTransform(true);
  QImage image = reader.read();
  return image;
}

std::optional<QByteArray> jpeg(const QByteArray& bytes) {
  const QImage image = decode(bytes);
  if (image.isNull())
    return std::nullopt;
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(85);
  // A failed write and an empty output both count as no result.
  if (!writer.write(image) || out.isEmpty())
    return std::nullopt;
  return out;
}

void install() { SendableFile::setJpegEncoder(&ImageCodec::jpeg); }

} // namespace ImageCodec
