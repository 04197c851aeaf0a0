#include "App/AppWindows.h"

#include <QGuiApplication>
#include <QWindow>

QWindow* AppWindows::find(const QString& objectName) {
  const QWindowList windows = QGuiApplication::topLevelWindows();
  for (QWindow* w : windows)
    if (w->objectName() == objectName)
      return w;
  return nullptr;
}

void AppWindows::bringForward(QWindow* window) {
  if (!window)
    return;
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

void AppWindows::showSettings() { bringForward(find(QStringLiteral("settings"))); }
