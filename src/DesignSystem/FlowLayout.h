#pragma once

#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <optional>

class MirroringWatch;

// Lines up children like words in a paragraph from the leading edge, starting a new line when
// the next child would pass the width; `spacing` separates children and lines alike. Children
// keep their own (ideal) sizes; invisible children take no place. Without a width of its own
// the layout breaks lines at 300.
//
//   FlowLayout { width: parent.width; spacing: 6; Repeater { model: tags; Chip { ... } } }
class FlowLayout : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
public:
  explicit FlowLayout(QQuickItem* parent = nullptr);

  double spacing() const { return spacing_; }
  void setSpacing(double spacing);

  // The size the layout needs for children of `sizes`; `width` open means 300.
  static QSizeF measure(const QList<QSizeF>& sizes, std::optional<double> width, double spacing);
  // Top-leading corners within `bounds` (left to right; the item mirrors them itself).
  static QList<QPointF> place(const QList<QSizeF>& sizes, const QRectF& bounds, double spacing);
  static constexpr double openWidth = 300;

protected:
  void itemChange(ItemChange change, const ItemChangeData& data) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void updatePolish() override;
  void componentComplete() override;

Q_SIGNALS:
  void spacingChanged();

private:
  QList<QQuickItem*> laidOut() const;

  double spacing_ = 0;
  MirroringWatch* mirroring_;
};
