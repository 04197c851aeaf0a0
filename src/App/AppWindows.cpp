/*
 * Looks windows up in Qt's top-level list at each call, so no window pointer is kept that could
 * dangle. Showing one runs from the lookup, through a build for a missing settings window, to
 * bringForward, which ignores the null of a failed lookup.
 */
#include "App/AppWindows.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QWindow>

QWindow* AppWindows::find(const QString& objectName) {
  const QWindowList windows = QGuiApplication::topLevelWindows();
  for (QWindow* w : windows)
    if (w->objectName() == objectName)
      return w;
  return nullptr;
}

QWindow* AppWindows::findOrBuild(const QString& objectName) {
  if (QWindow* w = find(objectName))
    return w;
  // The windows other than the main one are built by the main window's engine at their first showing.
  QWindow* main = find(QStringLiteral("main"));
  auto* engine = main ? qobject_cast<QQmlApplicationEngine*>(qmlEngine(main)) : nullptr;
  if (!engine)
    return nullptr;
  const QList<QObject*> roots = engine->rootObjects();
  // A root without a build(QString) method is passed over; the lookup afterwards decides whether a
  // window came of it.
  for (QObject* root : roots)
    if (root->metaObject()->indexOfMethod("build(QString)") >= 0)
      QMetaObject::invokeMethod(root, "build", Q_ARG(QString, objectName));
  return find(objectName);
}

void AppWindows::bringForward(QWindow* window) {
  if (!window)
    return;
  // Qt counts a minimised window as visible, so this test comes first: the isVisible() branch
  // would leave it minimised.
  if (window->visibility() == QWindow::Minimized)
    window->showNormal();
  else if (!window->isVisible())
    window->show();
  window->raise();
  window->requestActivate();
}

void AppWindows::hideAll() {
  const QWindowList windows = QGuiApplication::topLevelWindows();
  for (QWindow* w : windows)
    w->hide();
}

void AppWindows::showMainWindow() { bringForward(find(QStringLiteral("main"))); }

bool AppWindows::hasMainWindow() const {
  const QWindow* main = find(QStringLiteral("main"));
  return main && main->isVisible();
}

void AppWindows::showSettings() { bringForward(findOrBuild(QStringLiteral("settings"))); }
