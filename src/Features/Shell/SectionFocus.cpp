#include "SectionFocus.h"

#include <QQuickItem>
#include <QQuickWindow>

bool SectionFocus::adrift(QQuickWindow* window) {
  if (!window)
    return false;
  // When the focused control goes, the keyboard falls back to a scope around it (the window's
  // root, a loader): nothing a person can type into or press.
  const QQuickItem* focused = window->activeFocusItem();
  if (!focused)
    return true;
  // An open popup or dialog holds the keyboard even on its own panel, which takes no Tab.
  for (const QQuickItem* up = focused; up; up = up->parentItem())
    if (up->inherits("QQuickPopupItem"))
      return false;
  return !focused->activeFocusOnTab();
}

QQuickItem* SectionFocus::entry(QQuickItem* pane) {
  if (!pane)
    return nullptr;
  QQuickItem* first = nullptr;
  QQuickItem* list = nullptr;
  // The chain is a ring over the whole window: walk it once, keeping the pane's own controls.
  QQuickItem* const start = pane->nextItemInFocusChain(true);
  QQuickItem* item = start;
  for (int guard = 0; item && guard < 10000; ++guard) {
    if (pane->isAncestorOf(item)) {
      if (item->inherits("QQuickTextInput"))
        return item;
      if (!list && item->inherits("QQuickItemView"))
        list = item;
      if (!first)
        first = item;
    }
    item = item->nextItemInFocusChain(true);
    if (item == start)
      break;
  }
  return list ? list : first;
}

bool SectionFocus::enter(QQuickItem* pane) {
  QQuickItem* target = entry(pane);
  if (!target)
    return false;
  target->forceActiveFocus(Qt::OtherFocusReason);
  return true;
}
