/*
 * Reads and changes the operator's availability, reports activity and loads notification
 * preferences, each with a single request. Apart from the preferences, the calls return the
 * client's task as it is, so failures pass through. The system description is the one part that
 * needs no network; the desktop heartbeat sends it.
 */
#include "Core/Api/LumoraAPI.h"

#include "Core/Api/JSON.h"

#include <QSysInfo>

// The operator's availability and activity, and the notification preferences.
namespace LumoraPresenceWire {

// The wrapper exists because the preferences sit under a key of their own in the answer.
struct PrefsResponse {
  std::optional<NotificationPrefs> prefs;
  static constexpr auto fields() { return std::tuple{JSON::optional("prefs", &PrefsResponse::prefs)}; }
  VANTIK_RECORD_CODING(PrefsResponse)
};
VANTIK_DEFINE_RECORD_CODING(PrefsResponse)

} // namespace LumoraPresenceWire

using namespace LumoraPresenceWire;

QString LumoraAPI::systemDescription() {
  QString name = QSysInfo::prettyProductName();
  // Qt gives "unknown" when it cannot name the system. The kernel's type and version then stand
  // in, as in "linux 5.15.0".
  if (name.isEmpty() || name == QLatin1String("unknown"))
    name = QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion();
  return name;
}

QCoro::Task<Availability> LumoraAPI::availability(QString locale, StopToken stop) {
  return client_.get<Availability>(QStringLiteral("/api/availability"), Query{{QStringLiteral("locale"), locale}},
                                   stop);
}

QCoro::Task<Availability> LumoraAPI::setForceOffline(bool on, StopToken stop) {
  // The body holds just this one switch, and the answer is a full Availability that the caller can
  // use in place of its earlier one.
  return client_.send<Availability>(QStringLiteral("PATCH"), QStringLiteral("/api/availability"), {},
                                    Body{{QStringLiteral("force_offline"), on}}, stop);
}

QCoro::Task<Availability> LumoraAPI::setScheduleEnabled(bool on, StopToken stop) {
  return client_.send<Availability>(QStringLiteral("PATCH"), QStringLiteral("/api/availability"), {},
                                    Body{{QStringLiteral("schedule_enabled"), on}}, stop);
}

QCoro::Task<void> LumoraAPI::heartbeat(QString workspaceId, bool interacted, StopToken stop) {
  // The interacted flag is sent in both states, so a beat without interaction is still reported.
  return client_.perform(ApiClient::Exchange::post(QStringLiteral("/api/operator-activity/heartbeat"),
                                                   Body{{QStringLiteral("workspace_id"), workspaceId},
                                                        {QStringLiteral("interacted"), interacted}}),
                         stop);
}

QCoro::Task<NotificationPrefs> LumoraAPI::notificationPrefs(StopToken stop) {
  auto reading = client_.get<PrefsResponse>(QStringLiteral("/api/notifications/prefs"),
                                            Query{{QStringLiteral("platform"), QStringLiteral("web")}}, stop);
  const PrefsResponse answer = co_await std::move(reading);
  // An answer without preferences gives default-built ones; a failed request throws instead, so
  // the two cases stay distinct.
  if (answer.prefs)
    co_return *answer.prefs;
  co_return NotificationPrefs{};
}
