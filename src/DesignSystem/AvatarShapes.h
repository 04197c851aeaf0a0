#pragma once

#include "DesignSystem/AvatarGlyphPath.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The person or workspace glyph for a disc or tile of `side`: its implicit size is the glyph's
// square (side x 0.58 to 0.68), filled with `ink`, centred where the caller puts it.
//
//   AvatarGlyphView { anchors.centerIn: disc; glyph: AvatarGlyphView.Person; side: 40; ink: AppPalette.text3 }
class AvatarGlyphView : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(Glyph glyph READ glyph WRITE setGlyph NOTIFY glyphChanged)
  Q_PROPERTY(double side READ side WRITE setSide NOTIFY sideChanged)
  Q_PROPERTY(QColor ink READ ink WRITE setInk NOTIFY inkChanged)
public:
  enum Glyph { Person, Workspace };
  Q_ENUM(Glyph)

  explicit AvatarGlyphView(QQuickItem* parent = nullptr);
  Glyph glyph() const { return glyph_; }
  void setGlyph(Glyph glyph);
  double side() const { return side_; }
  void setSide(double side);
  QColor ink() const { return ink_; }
  void setInk(const QColor& ink);
  void paint(QPainter* painter) override;

Q_SIGNALS:
  void glyphChanged();
  void sideChanged();
  void inkChanged();

private:
  void resize();
  Glyph glyph_ = Person;
  double side_ = 24;
  QColor ink_ = Qt::black;
};

// The four panes of the Windows logo filling the item (drawn in a square frame by callers).
class WindowsLogo : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
  explicit WindowsLogo(QQuickItem* parent = nullptr);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  void paint(QPainter* painter) override;
  // The four panes for a rectangle: each (w/2 - gap) x (h/2 - gap), gap = 0.06 w.
  static QList<QRectF> panes(const QRectF& rect);

Q_SIGNALS:
  void colorChanged();

private:
  QColor color_ = Qt::white;
};
