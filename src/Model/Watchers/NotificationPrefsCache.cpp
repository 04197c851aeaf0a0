/*
 * Answers from memory while the copy is under 300 s old and asks the server otherwise; a failed
 * request leaves `at_` as it was, so the next call asks again.
 */
#include "Model/Watchers/NotificationPrefsCache.h"

#include "Core/Api/LumoraAPI.h"
#include "Services/Clock.h"

QCoro::Task<NotificationPrefs> NotificationPrefsCache::current(LumoraAPI& api, StopToken stop) {
  const QDateTime now = Clock::shared().now();
  if (prefs_ && double(at_.msecsTo(now)) / 1000.0 < kFresh)
    co_return NotificationPrefs(*prefs_);
  try {
    auto request = api.notificationPrefs(stop);
    NotificationPrefs fetched = co_await std::move(request);
    // A stopped watcher may be gone already.
    stop.throwIfStopped();
    prefs_ = fetched;
    at_ = Clock::shared().now();
    co_return fetched;
  } catch (const Cancelled&) {
    throw;
  } catch (const std::exception&) {
    // A failure after the stop counts as a stop, not as a reason to use the old copy.
    if (stop.stopRequested())
      throw Cancelled();
  }
  co_return prefs_.value_or(NotificationPrefs{});
}
