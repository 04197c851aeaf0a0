/*
 * Draws two small QML items as vectors: a glyph outline filled with one colour, and four solid
 * rectangles. The setters ignore an unchanged value; otherwise they store it, emit the signal and
 * ask for a repaint. The glyph's kind and side also set the implicit size, but painting reads the
 * item's actual width and height, so an explicit size from the caller scales the drawing.
 */
#include "DesignSystem/AvatarShapes.h"

#include <QPainter>

namespace {
AvatarGlyph toGlyph(AvatarGlyphView::Glyph g) {
  return g == AvatarGlyphView::Workspace ? AvatarGlyph::workspace : AvatarGlyph::person;
}
} // namespace

AvatarGlyphView::AvatarGlyphView(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  // Gives the item its implicit size from the default glyph and side, before any property is set.
  resize();
}

void AvatarGlyphView::resize() {
  const double g = AvatarGlyphPath::glyphSide(toGlyph(glyph_), side_);
  setImplicitSize(g, g);
}

void AvatarGlyphView::setGlyph(Glyph glyph) {
  if (glyph == glyph_)
    return;
  glyph_ = glyph;
  resize();
  Q_EMIT glyphChanged();
  update();
}

void AvatarGlyphView::setSide(double side) {
  if (qFuzzyCompare(side, side_))
    return;
  side_ = side;
  resize();
  Q_EMIT sideChanged();
  update();
}

void AvatarGlyphView::setInk(const QColor& ink) {
  if (ink == ink_)
    return;
  ink_ = ink;
  Q_EMIT inkChanged();
  update();
}

void AvatarGlyphView::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillPath(AvatarGlyphPath::path(toGlyph(glyph_), QRectF(0, 0, width(), height())), ink_);
}

WindowsLogo::WindowsLogo(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void WindowsLogo::setColor(const QColor& color) {
  if (color == color_)
    return;
  color_ = color;
  Q_EMIT colorChanged();
  update();
}

// The gap is taken from the width alone, for both directions, and lies on each side of the centre
// lines: a 100 x 100 rectangle has panes of 44 x 44 starting at 0 and 56, so 12 apart.
QList<QRectF> WindowsLogo::panes(const QRectF& rect) {
  const double w = rect.width(), h = rect.height();
  const double gap = 0.06 * w;
  const QSizeF pane(w / 2 - gap, h / 2 - gap);
  const QPointF o = rect.topLeft();
  return {QRectF(o, pane), QRectF(o + QPointF(w / 2 + gap, 0), pane), QRectF(o + QPointF(0, h / 2 + gap), pane),
          QRectF(o + QPointF(w / 2 + gap, h / 2 + gap), pane)};
}

void WindowsLogo::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing);
  for (const QRectF& r : panes(QRectF(0, 0, width(), height())))
    painter->fillRect(r, color_);
}
