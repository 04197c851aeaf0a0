#include "Core/Api/LumoraAPI.h"

#include "Core/Api/JSON.h"

#include <QSysInfo>

// The operator's availability and activity, notification preferences, and the desktop
// engagement calls (campaigns, heartbeat with broadcasts, goodbye).
namespace LumoraPresenceWire {

struct PrefsResponse {
  std::optional<NotificationPrefs> prefs;
  static constexpr auto fields() { return std::tuple{JSON::optional("prefs", &PrefsResponse::prefs)}; }
  VANTIK_RECORD_CODING(PrefsResponse)
};
VANTIK_DEFINE_RECORD_CODING(PrefsResponse)

struct CampaignsResponse {
  std::optional<QList<DesktopCampaign>> campaigns;
  static constexpr auto fields() { return std::tuple{JSON::optional("campaigns", &CampaignsResponse::campaigns)}; }
  VANTIK_RECORD_CODING(CampaignsResponse)
};
VANTIK_DEFINE_RECORD_CODING(CampaignsResponse)

} // namespace LumoraPresenceWire

using namespace LumoraPresenceWire;

QString LumoraAPI::systemDescription() {
  QString name = QSysInfo::prettyProductName();
  if (name.isEmpty() || name == QLatin1String("unknown"))
    name = QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion();
  return name;
}

QCoro::Task<Availability> LumoraAPI::availability(QString locale, StopToken stop) {
  auto pending25 =
      client_.get<Availability>(QStringLiteral("/api/availability"), Query{{QStringLiteral("locale"), locale}}, stop);
  co_return co_await std::move(pending25);
}

QCoro::Task<Availability> LumoraAPI::setForceOffline(bool on, StopToken stop) {
  auto pending26 = client_.send<Availability>(QStringLiteral("PATCH"), QStringLiteral("/api/availability"), {},
                                              Body{{QStringLiteral("force_offline"), on}}, stop);
  co_return co_await std::move(pending26);
}

QCoro::Task<Availability> LumoraAPI::setScheduleEnabled(bool on, StopToken stop) {
  auto pending27 = client_.send<Availability>(QStringLiteral("PATCH"), QStringLiteral("/api/availability"), {},
                                              Body{{QStringLiteral("schedule_enabled"), on}}, stop);
  co_return co_await std::move(pending27);
}

QCoro::Task<void> LumoraAPI::heartbeat(QString workspaceId, bool interacted, StopToken stop) {
  auto pending28 = client_.exchange(ApiClient::Exchange::post(QStringLiteral("/api/operator-activity/heartbeat"),
                                                              Body{{QStringLiteral("workspace_id"), workspaceId},
                                                                   {QStringLiteral("interacted"), interacted}}),
                                    stop);
  co_await std::move(pending28);
}

QCoro::Task<NotificationPrefs> LumoraAPI::notificationPrefs(StopToken stop) {
  auto pending29 = client_.get<PrefsResponse>(QStringLiteral("/api/notifications/prefs"),
                                              Query{{QStringLiteral("platform"), QStringLiteral("web")}}, stop);
  const PrefsResponse answer = co_await std::move(pending29);
  if (answer.prefs)
    co_return *answer.prefs;
  co_return NotificationPrefs{};
}

QCoro::Task<QList<DesktopCampaign>> LumoraAPI::desktopCampaigns(QString workspaceId, QString locale, QString platform,
                                                                StopToken stop) {
  // Campaigns only decorate the window: any failure is an empty list.
  try {
    auto pending30 = client_.send<std::optional<CampaignsResponse>>(QStringLiteral("GET"),
                                                                    QStringLiteral("/api/desktop-app/campaigns"),
                                                                    Query{{QStringLiteral("workspace_id"), workspaceId},
                                                                          {QStringLiteral("locale"), locale},
                                                                          {QStringLiteral("platform"), platform}},
                                                                    std::nullopt, stop);
    const std::optional<CampaignsResponse> answer = co_await std::move(pending30);
    if (answer && answer->campaigns)
      co_return *answer->campaigns;
  } catch (const std::exception&) {
  }
  co_return QList<DesktopCampaign>{};
}

QCoro::Task<DesktopHeartbeat> LumoraAPI::desktopHeartbeat(QString sessionId, std::optional<QString> workspaceId,
                                                          std::optional<QString> version,
                                                          std::optional<qint64> afterSeq, StopToken stop) {
  Body body{{QStringLiteral("session_id"), sessionId},
            {QStringLiteral("version"), version},
            {QStringLiteral("os"), systemDescription()},
            {QStringLiteral("platform"), QStringLiteral("macos")}};
  if (workspaceId)
    body.set(QStringLiteral("workspace_id"), *workspaceId);
  if (afterSeq)
    body.set(QStringLiteral("after_seq"), *afterSeq);
  auto pending31 = client_.send<DesktopHeartbeat>(QStringLiteral("POST"), QStringLiteral("/api/desktop-app/heartbeat"),
                                                  {}, std::move(body), stop);
  co_return co_await std::move(pending31);
}

QCoro::Task<void> LumoraAPI::desktopGoodbye(QString sessionId, StopToken stop) {
  auto pending32 = client_.exchange(ApiClient::Exchange::post(QStringLiteral("/api/desktop-app/goodbye"),
                                                              Body{{QStringLiteral("session_id"), sessionId}}),
                                    stop);
  co_await std::move(pending32);
}
