/*
 * Puts the API client behind the credentials interface, so code that needs connect or subscribe
 * credentials can depend on the interface alone.
 */
#pragma once

#include "Core/Api/LumoraAPI.h"
#include "Core/Realtime/RealtimeCredentialsSource.h"

// The realtime credentials from the backend's token operations.
class ApiRealtimeCredentials final : public RealtimeCredentialsSource {
public:
  explicit ApiRealtimeCredentials(LumoraAPI& api) : api_(api) {}

  QCoro::Task<RealtimeConnect> realtimeConnect(QString workspaceId, QString intent, StopToken stop) override;
  QCoro::Task<RealtimeSubscribe> realtimeInboxSubscribe(QString workspaceId, StopToken stop) override;
  QCoro::Task<RealtimeSubscribe> realtimePresenceSubscribe(QString workspaceId, StopToken stop) override;
  QCoro::Task<RealtimeSubscribe> realtimeUserSubscribe(QString workspaceId, StopToken stop) override;
  QCoro::Task<RealtimeSubscribe> realtimeVisitorsSubscribe(QString workspaceId, StopToken stop) override;

private:
  // Held by reference and not owned: the client must outlive this object and any call made through
  // it.
  LumoraAPI& api_;
};
