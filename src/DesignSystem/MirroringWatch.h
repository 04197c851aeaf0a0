#pragma once

#include <QObject>
#include <QQmlProperty>

class QQuickItem;

// Follows whether an item created from QML is laid out right to left: its effective
// LayoutMirroring, inherited from the window root or re-applied inside a popup. Painted items
// that flip with the direction (symbols, gradients, the flow layout) own one.
class MirroringWatch : public QObject {
  Q_OBJECT
public:
  explicit MirroringWatch(QQuickItem* item);
  // Call once the item's QML context exists (componentComplete).
  void start();
  bool mirrored() const;

Q_SIGNALS:
  void changed();

private Q_SLOTS:
  void relay() { Q_EMIT changed(); }

private:
  QQuickItem* item_;
  QQmlProperty enabled_;
};
