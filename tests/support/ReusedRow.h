#pragma once

// For tests of a thread row item the list takes back from its pool for another message.
#include "ViewSupport.h"

#include <QAccessible>
#include <QQuickItem>
#include <QTest>
#include <QWindow>

namespace viewtest {

// A shown row of `list` whose bubble text lies clear of the list's header and composer.
inline QQuickItem* rowWithTextInSight(QQuickItem* list) {
  QQuickItem* content = list->property("contentItem").value<QQuickItem*>();
  for (QQuickItem* row : content ? content->childItems() : QList<QQuickItem*>{}) {
    QQuickItem* text = row->isVisible() ? findShown(row, QStringLiteral("bubbleText")) : nullptr;
    const QRectF inList = text ? text->mapRectToItem(list, QRectF(0, 0, text->width(), text->height())) : QRectF();
    if (text && inList.top() > 80 && inList.bottom() < list->height() - 140)
      return row;
  }
  return nullptr;
}

// A left-button drag from `start` to `end` in small moves, as a hand selects text.
inline void dragAcross(QWindow* window, QPointF start, QPointF end) {
  QTest::mousePress(window, Qt::LeftButton, {}, start.toPoint());
  for (int i = 1; i <= 8; ++i)
    QTest::mouseMove(window, (start + (end - start) * (i / 8.0)).toPoint());
  QTest::mouseRelease(window, Qt::LeftButton, {}, end.toPoint());
}

// What `row`, once the row of message `id` reading `body` with `menu` open, still carries of
// it now that it shows another message: nothing (empty) when it shows that message only, drawn
// plain (no editor), with the menu closed, and reads as that message.
inline QString leftOver(QQuickItem* row, const QString& id, const QString& body, QObject* menu) {
  if (!row || !row->isVisible() || row->property("rowId").toString() == id)
    return QStringLiteral("the row item was not reused");
  const QString now = row->property("body").toString();
  if (now == body)
    return QStringLiteral("the old text");
  if (menu && menu->property("opened").toBool())
    return QStringLiteral("the open menu");
  if (!now.trimmed().isEmpty()) {
    QQuickItem* shown = findShown(row, QStringLiteral("bubbleText"));
    if (!shown || shown->inherits("QQuickTextEdit") || shown->property("text").toString() != now)
      return QStringLiteral("the text is not the new message's, drawn plain");
  }
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(row);
  const QString name = a ? a->text(QAccessible::Name) : QString();
  if (!a || a->role() != QAccessible::ListItem || !name.contains(now) || name.contains(body))
    return QStringLiteral("reads as: ") + name;
  return {};
}

} // namespace viewtest
