/*
 * Turns Up, Down and Escape presses on a Quick item into select() and clear() signals without
 * changing the selection itself. The event filter maps the key, decide() works out the outcome
 * from the ids and the current selection, and the filter then emits and scrolls. The owner's
 * answer comes back through setSelected(); until it does, further presses start from the old row.
 */
#include "DesignSystem/ArrowKeyPicking.h"

#include <QKeyEvent>
#include <QQuickItem>

// Rows do not wrap. With ids a, b, c, Down from b gives c, and Down from c gives c again, still
// handled. With no selection Down gives a and Up gives c.
ArrowKeyPicking::Decision ArrowKeyPicking::decide(Key key, const QStringList& ids,
                                                  const std::optional<QString>& selected, bool clearable) {
  if (key == Key::escape) {
    // When there is nothing to clear, Escape stays unhandled, so the item and whatever is around
    // it can still use it.
    if (selected && clearable)
      return {true, std::nullopt, true};
    return {};
  }
  if (ids.isEmpty())
    return {};
  // A selected id that is not in the list gives -1 and is treated like no selection.
  const qsizetype at = selected ? ids.indexOf(*selected) : -1;
  qsizetype target;
  if (key == Key::down)
    target = at < 0 ? 0 : std::min(at + 1, ids.size() - 1);
  else
    target = at < 0 ? ids.size() - 1 : std::max<qsizetype>(at - 1, 0);
  return {true, ids[target], false};
}

// The target is also the QObject parent, so this object dies with it. A target that is not a
// QQuickItem leaves item_ null, and no keys are ever heard.
ArrowKeyPicking::ArrowKeyPicking(QObject* target) : QObject(target), item_(qobject_cast<QQuickItem*>(target)) {
  if (item_) {
    // The list takes keyboard focus (no focus ring is drawn in Qt Quick) and hears its keys
    // before its own key navigation does.
    item_->setActiveFocusOnTab(true);
    item_->installEventFilter(this);
  }
}

void ArrowKeyPicking::setIds(const QStringList& ids) {
  if (ids == ids_)
    return;
  ids_ = ids;
  Q_EMIT idsChanged();
}

void ArrowKeyPicking::setSelected(const QVariant& selected) {
  if (selected == selected_)
    return;
  selected_ = selected;
  Q_EMIT selectedChanged();
}

void ArrowKeyPicking::setClearable(bool clearable) {
  if (clearable == clearable_)
    return;
  clearable_ = clearable;
  Q_EMIT clearableChanged();
}

std::optional<QString> ArrowKeyPicking::selection() const {
  // undefined, null and "" all mean that nothing is selected
  if (!selected_.isValid() || selected_.isNull())
    return std::nullopt;
  const QString id = selected_.toString();
  return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

void ArrowKeyPicking::scrollTo(qsizetype index) {
  // ListView.Contain: the smallest scroll that shows the row.
  constexpr int contain = 4; // QQuickItemView::Contain
  // Looked up by signature first, so an item without this method still gets its selection moved,
  // just without scrolling.
  if (item_ && item_->metaObject()->indexOfMethod("positionViewAtIndex(int,int)") >= 0)
    QMetaObject::invokeMethod(item_, "positionViewAtIndex", Q_ARG(int, int(index)), Q_ARG(int, contain));
}

bool ArrowKeyPicking::eventFilter(QObject* watched, QEvent* event) {
  if (watched != item_ || event->type() != QEvent::KeyPress)
    return false;
  auto* press = static_cast<QKeyEvent*>(event);
  Key key;
  switch (press->key()) {
  case Qt::Key_Up:
    key = Key::up;
    break;
  case Qt::Key_Down:
    key = Key::down;
    break;
  case Qt::Key_Escape:
    key = Key::escape;
    break;
  default:
    return false;
  }
  const Decision d = decide(key, ids_, selection(), clearable_);
  if (!d.handled)
    return false;
  if (d.select) {
    const QString id = *d.select;
    const qsizetype index = ids_.indexOf(id); // before the handler can change the ids
    Q_EMIT select(id);
    scrollTo(index);
  }
  if (d.clear)
    Q_EMIT clear();
  press->accept();
  return true;
}
