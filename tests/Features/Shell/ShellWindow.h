#pragma once

// The main window as the application builds it: an AppWindow whose content is the RootView,
// over the application model of the test, in a language and an appearance, with or without the
// desktop's setting for less motion.
#include "DesignSystem/AppEnvironment.h"
#include "Model/App/AppModel.h"
#include "ViewSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <memory>

namespace shell_testing {

inline QQuickItem* find(QQuickItem* root, const QString& name) {
  if (!root)
    return nullptr;
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name)
      return child;
    if (QQuickItem* found = find(child, name))
      return found;
  }
  return nullptr;
}

// Every visible item of that name below `root`, in tree order.
inline void findAll(QQuickItem* root, const QString& name, QList<QQuickItem*>& out) {
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name)
      out << child;
    findAll(child, name, out);
  }
}

class ShellWindow {
public:
  ShellWindow(QQmlEngine& engine, bool dark, QSize size = {1440, 900}, bool reduceMotion = false) {
    // The application frame has the interface language follow the preferences; so does this.
    if (AppModel* app = AppModel::instance())
      AppEnvironment::follow(app->preferences());
    QQmlComponent component(&engine);
    component.setData("import QtQuick\n"
                      "import Vantik.DesignSystem\n"
                      "import Vantik.Shell\n"
                      "AppWindow {\n"
                      "  id: window\n"
                      "  objectName: \"main\"\n"
                      "  property bool dark: false\n"
                      "  property bool reduceMotion: false\n"
                      "  visible: true\n"
                      "  Binding { target: AppPalette; property: \"appearance\";"
                      "            value: dark ? AppPalette.Dark : AppPalette.Light }\n"
                      "  RootView { objectName: \"root\"; reduceMotion: window.reduceMotion }\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/test/ShellWindow.qml")));
    if (component.isError()) {
      qWarning().noquote() << component.errorString();
      return;
    }
    QObject* created = component.createWithInitialProperties(
        {{"dark", dark}, {"reduceMotion", reduceMotion}, {"width", size.width()}, {"height", size.height()}});
    window_.reset(qobject_cast<QQuickWindow*>(created));
    if (!window_) {
      qWarning().noquote() << component.errorString();
      delete created;
      return;
    }
    if (!QTest::qWaitForWindowExposed(window_.get()))
      qWarning("the window was not exposed");
    viewtest::settle(*window_);
  }

  QQuickWindow* window() const { return window_.get(); }
  explicit operator bool() const { return bool(window_); }
  QQuickItem* item(const QString& name) const { return find(window_->contentItem(), name); }
  // Lets animations finish.
  void settle(int ms = 350) const {
    QTest::qWait(ms);
    viewtest::settle(*window_);
  }
  void click(QQuickItem* item) const { viewtest::clickCentre(item); }

private:
  std::unique_ptr<QQuickWindow> window_;
};

} // namespace shell_testing
