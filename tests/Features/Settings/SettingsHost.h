/*
 * Builds an AppWindow around a SettingsView from inline QML, gives it the test's application model
 * and a settings model of its own, and leaves it exposed and settled for a test to click, read and
 * photograph. The constructor does all the work in a fixed order. If creation fails there is no
 * window and the host converts to false; the accessors that look into the window need it to exist.
 * Items are looked up by objectName along the tree of visual children.
 */
#pragma once

// The settings view as the settings window holds it, over the parts of the test's application
// model and the settings model the application composes from it, in an appearance, rendered
// offscreen.
#include "DesignSystem/AppEnvironment.h"
#include "Model/App/AppModel.h"
#include "Model/App/SectionComposition.h"
#include "Model/Settings/SettingsModel.h"
#include "ViewSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace settings_testing {

// Depth first: each child is tested before its own subtree, and the first match wins. Hidden items
// are found too, which lets a test check that one is hidden. A null root gives null, so one lookup
// can be the root of another.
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

// Unlike find(), it leaves out items that aren't visible, and the root must not be null.
inline void findAll(QQuickItem* root, const QString& name, QList<QQuickItem*>& out) {
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name && child->isVisible())
      out << child;
    findAll(child, name, out);
  }
}

class SettingsHost {
public:
  SettingsHost(QQmlEngine& engine, AppModel& app, bool dark) {
    AppEnvironment::follow(app.preferences());
    QQmlComponent component(&engine);
    component.setData("import QtQuick\n"
                      "import Vantik.DesignSystem\n"
                      "import Vantik.Model\n"
                      "import Vantik.Settings\n"
                      "AppWindow {\n"
                      "  id: w\n"
                      "  property bool dark: false\n"
                      "  property var app\n"
                      "  property SettingsModel settings\n"
                      "  width: 620\n"
                      "  height: view.implicitHeight\n"
                      "  visible: true\n"
                      "  Binding { target: AppPalette; property: \"appearance\";"
                      "            value: w.dark ? AppPalette.Dark : AppPalette.Light }\n"
                      "  SettingsView { id: view; anchors.fill: parent\n"
                      "    preferences: w.app.preferences; session: w.app.session; platform: w.app.platform\n"
                      "    updates: w.app.updates; settings: w.settings }\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/test/SettingsHost.qml")));
    if (component.isError()) {
      qWarning().noquote() << component.errorString();
      return;
    }
    // The inputs are in place before the view exists, so its bindings see a filled model from
    // their first evaluation.
    settings_.setInputs(settingsInputs(app));
    // Initial properties are set before the bindings run. Set afterwards, w.app.preferences and
    // its neighbours would first be read from an undefined app.
    QObject* created = component.createWithInitialProperties(
        {{"dark", dark}, {"app", QVariant::fromValue(&app)}, {"settings", QVariant::fromValue(&settings_)}});
    // The cast gives null for a root that isn't a window. The object then still belongs to this
    // function, which deletes it below.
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
  QQuickItem* view() const { return item(QStringLiteral("settingsView")); }
  QQuickItem* item(const QString& name) const { return find(window_->contentItem(), name); }
  QString pane() const { return view()->property("pane").toString(); }
  // The panes of the visible tabs, in tab order.
  QStringList tabs() const {
    QStringList out;
    collectTabs(window_->contentItem(), out);
    return out;
  }
  QQuickItem* tab(const QString& pane) const { return item(QStringLiteral("tab-") + pane); }
  void settle() { viewtest::settle(*window_); }
  QImage shot(const QString& name) { return viewtest::screenshot(*window_, name); }
  SettingsModel& settings() { return settings_; }

private:
  static void collectTabs(QQuickItem* root, QStringList& out) {
    for (QQuickItem* child : root->childItems()) {
      // The pane's name is what follows the four characters of the prefix: "tab-account" gives
      // "account".
      if (child->objectName().startsWith(QLatin1String("tab-")) && child->isVisible())
        out << child->objectName().mid(4);
      collectTabs(child, out);
    }
  }
  SettingsModel settings_; // outlives the window that shows it
  // Members are destroyed in reverse order of declaration, so the window goes before the model.
  // Swapping the two would leave live bindings on a destroyed model.
  std::unique_ptr<QQuickWindow> window_;
};

} // namespace settings_testing
