#pragma once

#include "Core/Api/Records/Session.h"
#include "Model/Watchers/NotificationPrefsCache.h"
#include "Model/Watchers/WatcherInputs.h"
#include "Services/Notifier.h"
#include "Services/StopToken.h"

#include <qcoro/qcorotask.h>

#include <optional>

// A watcher's way to the desktop notifications: posts only where the platform, the user's
// settings and the server's preferences (its own copy of them) allow it.
class WatcherNotifier {
public:
  explicit WatcherNotifier(const WatcherInputs& inputs) : inputs_(inputs) {}

  // The server's preferences when a notification may be posted now, else none (also once
  // `stop` fired).
  QCoro::Task<std::optional<NotificationPrefs>> permission(StopToken stop);
  // Silent unless both the server's preferences and the user's setting allow the sound.
  void post(const NotificationPrefs& prefs, const QString& title, const std::optional<QString>& subtitle,
            const QString& body, const Notifier::UserInfo& arguments);

private:
  const WatcherInputs& inputs_;
  NotificationPrefsCache prefs_;
};
