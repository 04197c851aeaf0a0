#pragma once

#include "Core/Api/Records/Session.h"
#include "Services/StopToken.h"

#include <QDateTime>
#include <qcoro/qcorotask.h>

#include <optional>

class LumoraAPI;

// A watcher's copy of the user's notification preferences on the server: reused for
// 300 s; a failed request falls back to the last copy, or to the defaults, silently.
class NotificationPrefsCache {
public:
  static constexpr double kFresh = 300;
  // Throws Cancelled once `stop` fired, without touching the cache.
  QCoro::Task<NotificationPrefs> current(LumoraAPI& api, StopToken stop);

private:
  std::optional<NotificationPrefs> prefs_;
  QDateTime at_ = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
};
