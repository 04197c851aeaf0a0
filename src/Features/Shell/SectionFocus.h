#pragma once

#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

// Where the keyboard goes when a section comes on screen and nothing holds it (a section
// shortcut, or the focused control went with the last section): the section's first search
// field, else its first list, else its first control in the tab order.
class SectionFocus : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

public:
  using QObject::QObject;

  // True when no control of the window has the keyboard (no item, or only a scope) and no
  // popup holds it.
  Q_INVOKABLE static bool adrift(QQuickWindow* window);
  // The control of `pane` that takes the keyboard (none when it has no control).
  Q_INVOKABLE static QQuickItem* entry(QQuickItem* pane);
  // Gives the entry the keyboard; false when the pane has none.
  Q_INVOKABLE static bool enter(QQuickItem* pane);
};
