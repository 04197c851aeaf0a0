#pragma once

// Hovers a point over a pin of the visitors map and tells whether the pin's tooltip comes up
// beside it: empty when it does, else what is wrong.
#include <QLineF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace visitors_testing {

inline QString pinTipAway(QQuickWindow* window, QQuickItem* map, QPointF pin) {
  const QPointF at = map->mapToScene(pin);
  QTest::mouseMove(window, at.toPoint());
  auto* tip = map->findChild<QObject*>(QStringLiteral("pinTip"));
  if (!tip)
    return QStringLiteral("no tooltip");
  QQuickItem* content = nullptr;
  const bool shown = QTest::qWaitFor([&] {
    content = tip->property("contentItem").value<QQuickItem*>();
    return tip->property("visible").toBool() && content && content->width() > 0;
  });
  if (!shown)
    return QStringLiteral("the tooltip did not show");
  const QPointF tipAt = content->mapToScene(QPointF(0, 0));
  if (QLineF(tipAt, at).length() < 60)
    return {};
  return QStringLiteral("pin %1,%2 tip %3,%4").arg(at.x()).arg(at.y()).arg(tipAt.x()).arg(tipAt.y());
}

} // namespace visitors_testing
