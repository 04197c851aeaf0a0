/*
 * Relays requests from QML and C++ to the hooks that install stores in one process-wide set. A
 * request whose hook is unset does nothing, except quit, which then ends the application itself.
 * Opening links and marking presence use no hook.
 */
#include "ShellActions.h"

#include "Model/Watchers/PresenceService.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QQmlEngine>
#include <QUrl>

namespace {
// Created on first use, so hooks() can be read before install and then gives an empty set.
ShellActions::Hooks& installed() {
  static ShellActions::Hooks hooks;
  return hooks;
}
} // namespace

ShellActions* ShellActions::instance() {
  static ShellActions* one = new ShellActions;
  return one;
}

ShellActions* ShellActions::create(QQmlEngine*, QJSEngine*) {
  ShellActions* one = instance();
  // An engine would otherwise own the object and delete it at its end, while instance() still
  // hands it out.
  QQmlEngine::setObjectOwnership(one, QQmlEngine::CppOwnership);
  return one;
}

void ShellActions::install(Hooks hooks) {
  // Stored before the signal, so listeners that read hooks() again see the new set.
  installed() = std::move(hooks);
  emit instance()->hooksChanged();
}

const ShellActions::Hooks& ShellActions::hooks() { return installed(); }

void ShellActions::showSettings() {
  if (hooks().showSettings)
    hooks().showSettings();
}

void ShellActions::openCall(const QString& callSessionId, bool answer) {
  if (hooks().openCall)
    hooks().openCall(callSessionId, answer);
}

void ShellActions::checkForUpdates() {
  if (hooks().checkForUpdates)
    hooks().checkForUpdates();
}

void ShellActions::openNotificationSettings() {
  if (hooks().openNotificationSettings)
    hooks().openNotificationSettings();
}

void ShellActions::quit() {
  if (hooks().quit)
    hooks().quit();
  else
    QCoreApplication::quit();
}

void ShellActions::contentShown() {
  if (hooks().contentShown)
    hooks().contentShown();
}

bool ShellActions::openHttps(const QString& link) {
  // The scheme as written: QUrl lower-cases it, and "HTTPS:" is not taken.
  if (!link.startsWith(QLatin1String("https:")))
    return false;
  const QUrl url(link, QUrl::StrictMode);
  // "https:page" passes the prefix test but has no host, so it stops here.
  if (!url.isValid() || url.host().isEmpty())
    return false;
  return QDesktopServices::openUrl(url);
}

void ShellActions::interacted(PresenceService* presence) {
  if (presence)
    presence->interacted = true;
}
