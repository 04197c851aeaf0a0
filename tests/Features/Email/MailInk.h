#pragma once

#include <QImage>

namespace emailtest {

// Whether a picture holds drawn text: enough pixels off the colour of its far corner.
inline bool inked(const QImage& picture) {
  const QImage part = picture.convertToFormat(QImage::Format_RGB32);
  if (part.width() < 4 || part.height() < 4)
    return false;
  const QRgb background = part.pixel(part.width() - 2, part.height() - 2);
  int ink = 0;
  for (int y = 0; y < part.height(); y += 2)
    for (int x = 0; x < part.width(); x += 2)
      if (part.pixel(x, y) != background && ++ink > 400)
        return true;
  return false;
}

} // namespace emailtest
