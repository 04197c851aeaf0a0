#pragma once

// What still moves in a window: every Behavior, transition and animation declared in the app's
// own views that would animate, every pulse's frame timer and every turning busy wheel. Qt's
// own controls (a scroll bar's fade) are theirs and left alone.
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlListReference>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>

namespace motion_testing {

// Declared in one of the app's QML modules.
inline bool ours(QObject* o) {
  QQmlContext* context = qmlContext(o);
  return context && context->baseUrl().toString().startsWith(QLatin1String("qrc:/qt/qml/Vantik/"));
}

inline bool anyGlides(QObject* holder);

// An animation that changes its property over time rather than at once.
inline bool glides(QObject* animation) {
  if (animation->inherits("QQuickSpringAnimation") || animation->inherits("QQuickSmoothedAnimation"))
    return true;
  if (animation->inherits("QQuickPauseAnimation"))
    return false;
  if (animation->inherits("QQuickAnimationGroup"))
    return anyGlides(animation);
  const QVariant duration = animation->property("duration");
  return duration.isValid() && duration.toInt() > 0;
}

// A Behavior's animation, or any of a transition's or a group's.
inline bool anyGlides(QObject* holder) {
  if (auto* one = holder->property("animation").value<QObject*>())
    return glides(one);
  const QQmlListReference list(holder, "animations");
  for (qsizetype i = 0; i < list.count(); ++i)
    if (glides(list.at(i)))
      return true;
  return false;
}

// A QML type's class name without the engine's numbering ("Banner_QMLTYPE_12" is "Banner").
inline QString typeName(QObject* o) {
  static const QRegularExpression numbering(QStringLiteral("_QML(TYPE)?_\\d+.*$"));
  return QString::fromLatin1(o->metaObject()->className()).remove(numbering);
}

inline QString describe(QObject* o) {
  QString text = typeName(o);
  if (!o->objectName().isEmpty())
    text += QStringLiteral(" \"%1\"").arg(o->objectName());
  if (QQmlContext* context = qmlContext(o))
    text += QStringLiteral(" in ") + context->baseUrl().fileName();
  if (QObject* parent = o->parent())
    text += QStringLiteral(" on ") + typeName(parent);
  return text;
}

inline void walk(QObject* o, QSet<QObject*>& seen, QStringList& moving) {
  if (!o || seen.contains(o))
    return;
  seen.insert(o);
  if (o->inherits("QQuickBehavior") || o->inherits("QQuickTransition")) {
    qmlExecuteDeferred(o); // both build their animations when first needed
    if (ours(o) && o->property("enabled").toBool() && anyGlides(o))
      moving << describe(o);
  } else if (o->inherits("QQuickAbstractAnimation")) {
    if (ours(o) && o->property("running").toBool() && glides(o))
      moving << describe(o);
  } else if (o->inherits("QQmlTimer")) {
    // A timer that ticks at frame rate drives a pulse.
    if (ours(o) && o->property("running").toBool() && o->property("repeat").toBool() &&
        o->property("interval").toInt() <= 100)
      moving << describe(o) + QStringLiteral(" (ticking)");
  } else if (o->inherits("QQuickBasicBusyIndicator")) {
    // The controls' wheel turns whenever it is on screen.
    auto* wheel = static_cast<QQuickItem*>(o);
    QQuickItem* control = wheel;
    while (control->parentItem() && !control->inherits("QQuickBusyIndicator"))
      control = control->parentItem();
    if (wheel->isVisible() && wheel->opacity() > 0)
      moving << describe(control) + QStringLiteral(" (turning)");
  }
  for (QObject* child : o->children())
    walk(child, seen, moving);
  if (auto* item = qobject_cast<QQuickItem*>(o)) {
    for (QQuickItem* child : item->childItems())
      walk(child, seen, moving);
    // An item's anchors are no child of it, and a Behavior on a margin lives there.
    walk(item->property("anchors").value<QObject*>(), seen, moving);
  }
}

inline QStringList moving(QQuickWindow* window) {
  QSet<QObject*> seen;
  QStringList out;
  walk(window->contentItem(), seen, out);
  out.removeDuplicates();
  return out;
}

} // namespace motion_testing
