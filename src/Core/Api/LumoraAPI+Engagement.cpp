/*
 * Fetches campaigns for the window and reports a running session to the service until it says
 * goodbye. The session id given to the heartbeat should be the one given to the goodbye, since it
 * is all that the goodbye sends. The two kinds of call treat trouble differently: the campaign
 * read absorbs it, while the session calls return the client's task and let failures through to
 * the caller.
 */
#include "Core/Api/LumoraAPI.h"

#include "Core/Api/JSON.h"

// The desktop engagement calls: campaigns, the heartbeat with its broadcasts, goodbye.
namespace LumoraEngagementWire {

// Both the answer and its list may be missing; desktopCampaigns() treats either as no campaigns.
struct CampaignsResponse {
  std::optional<QList<DesktopCampaign>> campaigns;
  static constexpr auto fields() { return std::tuple{JSON::optional("campaigns", &CampaignsResponse::campaigns)}; }
  VANTIK_RECORD_CODING(CampaignsResponse)
};
VANTIK_DEFINE_RECORD_CODING(CampaignsResponse)

} // namespace LumoraEngagementWire

using namespace LumoraEngagementWire;

QCoro::Task<QList<DesktopCampaign>> LumoraAPI::desktopCampaigns(QString workspaceId, QString locale, QString platform,
                                                                StopToken stop) {
  // Campaigns only decorate the window: any failure is an empty list.
  try {
    // The optional result type lets a null answer through as no value instead of requiring an
    // object.
    auto reading = client_.send<std::optional<CampaignsResponse>>(QStringLiteral("GET"),
                                                                  QStringLiteral("/api/desktop-app/campaigns"),
                                                                  Query{{QStringLiteral("workspace_id"), workspaceId},
                                                                        {QStringLiteral("locale"), locale},
                                                                        {QStringLiteral("platform"), platform}},
                                                                  std::nullopt, stop);
    const std::optional<CampaignsResponse> answer = co_await std::move(reading);
    if (answer && answer->campaigns)
      co_return *answer->campaigns;
  } catch (const std::exception&) {
  }
  co_return QList<DesktopCampaign>{};
}

QCoro::Task<DesktopHeartbeat> LumoraAPI::desktopHeartbeat(QString sessionId, std::optional<QString> workspaceId,
                                                          std::optional<QString> version,
                                                          std::optional<qint64> afterSeq, StopToken stop) {
  // The os text comes from the running system through systemDescription(), while the platform is a
  // fixed value.
  Body body{{QStringLiteral("session_id"), sessionId},
            {QStringLiteral("version"), version},
            {QStringLiteral("os"), systemDescription()},
            {QStringLiteral("platform"), QStringLiteral("macos")}};
  // The workspace and the sequence number enter the body only when the caller has them. The test
  // is for presence, so an afterSeq of 0 is still sent.
  if (workspaceId)
    body.set(QStringLiteral("workspace_id"), *workspaceId);
  if (afterSeq)
    body.set(QStringLiteral("after_seq"), *afterSeq);
  return client_.send<DesktopHeartbeat>(QStringLiteral("POST"), QStringLiteral("/api/desktop-app/heartbeat"), {},
                                        std::move(body), stop);
}

// Returns the client's task directly, so the caller must await it to learn whether the goodbye
// failed.
QCoro::Task<void> LumoraAPI::desktopGoodbye(QString sessionId, StopToken stop) {
  return client_.perform(ApiClient::Exchange::post(QStringLiteral("/api/desktop-app/goodbye"),
                                                   Body{{QStringLiteral("session_id"), sessionId}}),
                         stop);
}
