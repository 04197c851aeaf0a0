#pragma once

#include "Core/Api/LumoraAPI.h"
#include "Core/Realtime/RealtimeCredentialsSource.h"

// The realtime credentials from the backend's token operations.
class ApiRealtimeCredentials final : public RealtimeCredentialsSource {
public:
  explicit ApiRealtimeCredentials(LumoraAPI& api) : api_(api) {}

  QCoro::Task<RealtimeConnect> realtimeConnect(QString workspaceId, QString intent) override;
  QCoro::Task<RealtimeSubscribe> realtimeInboxSubscribe(QString workspaceId) override;
  QCoro::Task<RealtimeSubscribe> realtimePresenceSubscribe(QString workspaceId) override;
  QCoro::Task<RealtimeSubscribe> realtimeUserSubscribe(QString workspaceId) override;
  QCoro::Task<RealtimeSubscribe> realtimeVisitorsSubscribe(QString workspaceId) override;

private:
  LumoraAPI& api_;
};
