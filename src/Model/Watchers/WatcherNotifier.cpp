/*
 * Decides whether a watcher may notify and passes the notification on. The local setting is asked
 * first, which saves the request when notifications are off.
 */
#include "Model/Watchers/WatcherNotifier.h"

#include "Core/Api/LumoraAPI.h"
#include "Model/Watchers/NotificationRules.h"
#include "Services/Clock.h"

QCoro::Task<std::optional<NotificationPrefs>> WatcherNotifier::permission(StopToken stop) {
  if (!inputs_.notificationsAllowed())
    co_return std::nullopt;
  auto asking = prefs_.current(*inputs_.api, stop);
  const NotificationPrefs prefs = co_await std::move(asking);
  // The stop is checked again because the wait may have outlasted the watcher's run; the quiet
  // hours use the time after the wait.
  if (stop.stopRequested() || prefs.disableAll || prefs.pushScope == QStringLiteral("none") ||
      NotificationRules::inQuietHours(prefs, Clock::shared().now()))
    co_return std::nullopt;
  co_return prefs;
}

void WatcherNotifier::post(const NotificationPrefs& prefs, const QString& title, const std::optional<QString>& subtitle,
                           const QString& body, const Notifier::UserInfo& arguments) {
  const bool silent = !(prefs.playSound && inputs_.soundAllowed());
  inputs_.notifier->show(title, subtitle, body, silent, arguments);
}
