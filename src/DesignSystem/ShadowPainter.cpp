/*
 * Draws a soft rounded shadow and keeps it as an image, so that repaints need no new blur.
 * render() draws a black shape inset by the blur, softens its alpha with blurAlpha(), then tints
 * the result; paint() calls it when the cached image doesn't match the item's size in device
 * pixels. Setters and size changes drop the cache, which makes the next paint render again.
 */
#include "DesignSystem/ShadowPainter.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One box-blur pass of `r` pixels over an alpha plane of `w` × `h`, along x or y.
void boxPass(std::vector<int>& alpha, int w, int h, int r, bool horizontal, std::vector<int>& line) {
  const int lines = horizontal ? h : w;
  const int length = horizontal ? w : h;
  const size_t step = horizontal ? 1 : size_t(w);
  const int window = 2 * r + 1;
  for (int l = 0; l < lines; ++l) {
    int* first = alpha.data() + (horizontal ? size_t(l) * size_t(w) : size_t(l));
    // The output overwrites the plane, so the sums read from this copy of the unblurred line.
    for (int i = 0; i < length; ++i)
      line[size_t(i)] = first[size_t(i) * step];
    int sum = 0;
    for (int i = -r; i <= r; ++i)
      sum += line[size_t(std::clamp(i, 0, length - 1))];
    for (int i = 0; i < length; ++i) {
      first[size_t(i) * step] = sum / window;
      sum += line[size_t(std::min(i + r + 1, length - 1))] - line[size_t(std::max(i - r, 0))];
    }
  }
}

// Blurs the alpha of a premultiplied image with three box passes each way, leaving black of that
// alpha. The passes run on a plain plane: pixel access through QImage costs more than the sums.
void blurAlpha(QImage& image, int r) {
  if (r <= 0)
    return;
  const int w = image.width();
  const int h = image.height();
  std::vector<int> alpha(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x)
      alpha[size_t(y) * size_t(w) + size_t(x)] = qAlpha(row[x]);
  }
  std::vector<int> line(size_t(std::max(w, h)));
  for (int pass = 0; pass < 3; ++pass) {
    boxPass(alpha, w, h, r, true, line);
    boxPass(alpha, w, h, r, false, line);
  }
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x)
      row[x] = qRgba(0, 0, 0, alpha[size_t(y) * size_t(w) + size_t(x)]);
  }
}

} // namespace

ShadowPainter::ShadowPainter(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setAcceptedMouseButtons(Qt::NoButton);
}

void ShadowPainter::setColor(const QColor& color) {
  if (color == color_)
    return;
  color_ = color;
  emit changed();
  invalidate();
}

void ShadowPainter::setCornerRadius(double radius) {
  // The + 1 is needed because qFuzzyCompare is relative and doesn't work against zero, which the
  // radius may be.
  if (qFuzzyCompare(radius + 1, cornerRadius_ + 1))
    return;
  cornerRadius_ = radius;
  emit changed();
  invalidate();
}

void ShadowPainter::setBlur(double blur) {
  if (qFuzzyCompare(blur + 1, blur_ + 1))
    return;
  blur_ = blur;
  emit changed();
  invalidate();
}

void ShadowPainter::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size())
    invalidate();
}

void ShadowPainter::invalidate() {
  cached_ = QImage();
  update();
}

QImage ShadowPainter::render(QSize size, double cornerRadius, double blur, const QColor& color) {
  if (size.isEmpty())
    return {};
  // Wide blurs are computed on a smaller picture and scaled up; the result is smooth anyway.
  const int scale = blur > 24 ? 4 : blur > 8 ? 2 : 1;
  // Integer division can reach zero for a thin item, and boxPass needs at least one pixel each
  // way.
  const QSize small(std::max(1, size.width() / scale), std::max(1, size.height() / scale));
  // Blur and corner radius shrink with the picture: a blur of 30 gives scale 4, b = 7.5 and a box
  // radius of 3.
  const double b = blur / scale;
  QImage image(small, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const QRectF shape = QRectF(QPointF(0, 0), QSizeF(small)).adjusted(b, b, -b, -b);
    const double r = std::min(cornerRadius / scale, std::min(shape.width(), shape.height()) / 2);
    // An item no wider or no taller than twice the blur leaves no shape to draw, and the shadow
    // stays transparent.
    if (shape.width() > 0 && shape.height() > 0)
      p.drawRoundedRect(shape, r, r);
  }
  // Three box passes approximate a Gaussian whose spread is about half the blur.
  blurAlpha(image, std::max(0, int(std::lround(b / 3.0))));
  QImage tinted(small, QImage::Format_ARGB32_Premultiplied);
  tinted.fill(Qt::transparent);
  {
    QPainter p(&tinted);
    p.drawImage(0, 0, image);
    // SourceIn scales the colour by the alpha of the mask, so a translucent colour thins the
    // shadow further.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(tinted.rect(), color);
  }
  if (scale == 1)
    return tinted;
  return tinted.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void ShadowPainter::paint(QPainter* painter) {
  const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
  // An invalidated cache has size 0 by 0, and a new pixel ratio shows up as a new pixel size, so
  // this one test catches both.
  if (cached_.size() != pixels)
    cached_ = render(pixels, cornerRadius_ * dpr, blur_ * dpr, color_);
  if (!cached_.isNull())
    painter->drawImage(QRectF(0, 0, width(), height()), cached_);
}
