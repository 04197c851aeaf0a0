#pragma once

// The row delegates of a thread's list, for tests that look at what it built.
#include <QList>
#include <QQuickItem>
#include <QString>

namespace viewtest {

// The row delegates the list has built (shown or waiting in its pool for reuse).
inline QList<QQuickItem*> rowItems(QQuickItem* list) {
  QQuickItem* content = list ? list->property("contentItem").value<QQuickItem*>() : nullptr;
  QList<QQuickItem*> out;
  if (content)
    for (QQuickItem* child : content->childItems())
      if (child->property("side").isValid())
        out << child;
  return out;
}

inline QQuickItem* shownRow(QQuickItem* list, const QString& id) {
  for (QQuickItem* row : rowItems(list))
    if (row->isVisible() && row->property("rowId").toString() == id)
      return row;
  return nullptr;
}

} // namespace viewtest
