#pragma once

#include <QAccessible>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

// Helpers for view tests: offscreen software rendering, the app's QML modules, screenshots.
namespace viewtest {

// Software rendering and the Basic controls style; call before the application object exists.
void prepareProcess();
// The app's QML modules (qrc:/qt/qml, and the reader's web engine module on disk) on the engine's import path.
void prepareEngine(QQmlEngine& engine);
// <build>/screenshots/<name>.png; the folder is made on demand.
QString screenshotPath(const QString& name);
// Renders the window's frame and writes it under screenshotPath(name); the frame comes back.
QImage screenshot(QQuickWindow& window, const QString& name);
// Lets bindings, polish and the render loop settle.
void settle(QQuickWindow& window);
// The first visible item below `root` whose object name is `name` (or begins with `prefix`).
QQuickItem* findShown(QQuickItem* root, const QString& name);
QQuickItem* findShownPrefix(QQuickItem* root, const QString& prefix);
// Presses Tab (Shift+Tab when `backwards`) `presses` times and names the item that holds the
// keyboard focus after each press (its object name, else its class): the window's tab order.
QStringList tabWalk(QQuickWindow& window, int presses, bool backwards = false);
// The columns "text" and "shownName" and two rows of hostile server texts: a megabyte, and a
// name with a right-to-left override; each with its name as a line shows it, cut to a line's
// worth inside `open` ... U+2069 with the override taken out.
void hostileTextRows(QChar open = QChar(0x2068));

// The middle of `item` in its window's coordinates.
QPoint centreOf(const QQuickItem* item);
// A click in the middle of `item`, in its window, as a person makes it.
void clickCentre(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton);

// Every node of the accessibility tree below `root`, itself included, visible or not, down to
// 60 levels.
void forEachAccessible(QAccessibleInterface* root, const std::function<void(QAccessibleInterface*)>& visit);

// What a screen reader meets below `root`: the visible controls of `roles` that have no name
// ("<role> <object name>/<class>"), how many visible controls of `roles` there were, and the
// names of the visible list items, so a walk that reached nothing cannot pass.
struct AccessibleWalk {
  QStringList unnamed;
  int controls = 0;
  QStringList rows;
};
AccessibleWalk walkAccessible(QAccessibleInterface* root, const QList<QAccessible::Role>& roles);

// Collects every warning (QML errors, unknown symbols, binding loops) while it lives.
class WarningTrap {
public:
  WarningTrap();
  ~WarningTrap();
  QStringList warnings() const;
};

} // namespace viewtest
