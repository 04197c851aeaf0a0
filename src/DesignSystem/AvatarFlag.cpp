/*
 * Shows a short text as a cached image instead of drawing glyphs. A new text or font is measured
 * by textSize() for the implicit size, and updatePaintNode() later takes the picture from image()
 * and hands it to ShapeTextures. Measuring and painting share one process-wide cache, locked
 * because the scene graph may call updatePaintNode() on its render thread.
 */
#include "DesignSystem/AvatarFlag.h"

#include "DesignSystem/ShapeTextures.h"

#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QQuickWindow>
#include <QTextLayout>
#include <QtMath>

#include <atomic>
#include <cmath>
#include <limits>

namespace {

// A few hundred countries at a handful of sizes at most: the images stay for the process.
struct Cache {
  // Guards both hashes; `painted` is atomic so that it can be read without the lock.
  QMutex mutex;
  QHash<QString, QImage> images;
  // Keyed by text and font only, while image keys add the device pixel ratio, which does not
  // affect the layout.
  QHash<QString, QSizeF> sizes;
  std::atomic<int> painted{0};
};

Cache& cache() {
  static Cache c;
  return c;
}

QString key(const QString& text, const QFont& font) { return text + u'|' + font.key(); }

// One unwrapped line, as Text lays out plain text.
struct Line {
  QTextLayout layout;
  QSizeF size{0, 0};
  Line(const QString& text, const QFont& font) : layout(text, font) {
    QTextOption option = layout.textOption();
    option.setUseDesignMetrics(true); // as Text measures and places glyphs
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // With the largest float as its width the line never wraps; the size is then taken from
    // maximumWidth(), the natural width of the text, not from this limit.
    if (line.isValid())
      line.setLineWidth(std::numeric_limits<float>::max());
    layout.endLayout();
    if (line.isValid())
      size = QSizeF(layout.maximumWidth(), line.height());
  }
};

} // namespace

AvatarFlag::AvatarFlag(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

void AvatarFlag::setText(const QString& text) {
  if (text == text_)
    return;
  text_ = text;
  resize();
  Q_EMIT textChanged();
}

void AvatarFlag::setFont(const QFont& asked) {
  QFont font = asked;
  // A font sized in pixels reports -1 here and is left alone. Otherwise 11.3 doubles to 22.6,
  // rounds to 23 and becomes 11.5; comparing afterwards makes 11.3 and 11.5 the same font.
  if (font.pointSizeF() > 0) // Text rounds to half points; the flag keeps the size it had as text
    font.setPointSizeF(std::round(font.pointSizeF() * 2) / 2);
  if (font == font_)
    return;
  font_ = font;
  resize();
  Q_EMIT fontChanged();
}

void AvatarFlag::resize() {
  const QSizeF size = textSize(text_, font_);
  setImplicitSize(size.width(), size.height());
  update();
}

QSizeF AvatarFlag::textSize(const QString& text, const QFont& font) {
  if (text.isEmpty())
    return {0, 0};
  Cache& c = cache();
  const QString k = key(text, font);
  {
    QMutexLocker lock(&c.mutex);
    if (const auto it = c.sizes.constFind(k); it != c.sizes.cend())
      return *it;
  }
  // Measured without the lock. Two threads may both measure a new text, but they store equal
  // sizes.
  const QSizeF size = Line(text, font).size;
  QMutexLocker lock(&c.mutex);
  c.sizes.insert(k, size);
  return size;
}

QImage AvatarFlag::image(const QString& text, const QFont& font, double dpr) {
  if (text.isEmpty())
    return {};
  Cache& c = cache();
  const QString k = key(text, font) + u'|' + QString::number(dpr);
  // Held through the painting, so one key is never painted twice. textSize() must not be called
  // from here: it takes the same mutex, which is not recursive.
  QMutexLocker lock(&c.mutex);
  if (const auto it = c.images.constFind(k); it != c.images.cend())
    return *it;
  Line line(text, font);
  // Rounded up so that no partial pixel is cut off: a width of 13.2 at ratio 1.5 is 19.8, hence 20
  // pixels.
  QImage image(qCeil(line.size.width() * dpr), qCeil(line.size.height() * dpr), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the image is copied into the cache.
    QPainter painter(&image);
    line.layout.draw(&painter, QPointF(0, 0));
  }
  c.images.insert(k, image);
  c.sizes.insert(key(text, font), line.size);
  ++c.painted;
  return image;
}

int AvatarFlag::painted() { return cache().painted; }

void AvatarFlag::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  // The picture depends on the window's pixel ratio, so a new ratio or window needs another image;
  // the implicit size stays.
  if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange)
    update();
}

QSGNode* AvatarFlag::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  // The old node belongs to this function, so it is deleted whenever null is returned.
  if (text_.isEmpty() || !window()) {
    delete old;
    return nullptr;
  }
  const double dpr = window()->effectiveDevicePixelRatio();
  const QImage flag = image(text_, font_, dpr);
  if (flag.isNull()) {
    delete old;
    return nullptr;
  }
  const QString k = QStringLiteral("flag|") + key(text_, font_) + u'|' + QString::number(dpr);
  // The texture has the image's pixels, while the rectangle is in item units: 20 pixels at ratio
  // 1.5 cover about 13.33.
  return ShapeTextures::node(window(), old, k, flag.size(), QRectF(QPointF(0, 0), flag.deviceIndependentSize()),
                             [&](QPainter& painter, QSize pixels) {
                               // Source mode copies the pixels with their alpha instead of
                               // blending them with what the target held.
                               painter.setCompositionMode(QPainter::CompositionMode_Source);
                               painter.drawImage(QRectF(QPointF(0, 0), QSizeF(pixels)), flag);
                             });
}
