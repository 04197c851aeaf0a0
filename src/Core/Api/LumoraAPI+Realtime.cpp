/*
 * Turns a workspace id into POST requests under /api/realtime and has the transport decode the
 * answers into typed records. The methods are plain functions that hand back the transport's own
 * task, so they add no retry, caching or error handling and just pass the caller's stop token
 * along. No method here calls or checks another, so the order of connecting and subscribing is up
 * to the caller.
 */
#include "Core/Api/LumoraAPI.h"

#include "Core/Api/JSON.h"

// Credentials of the realtime server: the connection and the four channel subscriptions.
namespace LumoraRealtimeWire {
// Shared by the subscribe methods, which differ in path alone. The id goes into a JSON body, not
// into the URL, so it needs no percent-encoding.
Body workspaceBody(const QString& id) { return Body{{QStringLiteral("workspace_id"), id}}; }
} // namespace LumoraRealtimeWire

using namespace LumoraRealtimeWire;

// Unlike the subscriptions, this sends a second field, `intent`, passed on as given without a
// check.
QCoro::Task<RealtimeConnect> LumoraAPI::realtimeConnect(QString workspaceId, QString intent, StopToken stop) {
  return client_.post<RealtimeConnect>(
      QStringLiteral("/api/realtime/operator-connect"),
      Body{{QStringLiteral("workspace_id"), workspaceId}, {QStringLiteral("intent"), intent}}, {}, stop);
}

QCoro::Task<RealtimeSubscribe> LumoraAPI::realtimeInboxSubscribe(QString workspaceId, StopToken stop) {
  // The subscribe methods share one result type, so a mixed-up path would still compile.
  return client_.post<RealtimeSubscribe>(QStringLiteral("/api/realtime/operator-inbox-subscribe"),
                                         workspaceBody(workspaceId), {}, stop);
}

QCoro::Task<RealtimeSubscribe> LumoraAPI::realtimePresenceSubscribe(QString workspaceId, StopToken stop) {
  return client_.post<RealtimeSubscribe>(QStringLiteral("/api/realtime/operator-presence-subscribe"),
                                         workspaceBody(workspaceId), {}, stop);
}

QCoro::Task<RealtimeSubscribe> LumoraAPI::realtimeUserSubscribe(QString workspaceId, StopToken stop) {
  return client_.post<RealtimeSubscribe>(QStringLiteral("/api/realtime/operator-user-subscribe"),
                                         workspaceBody(workspaceId), {}, stop);
}

QCoro::Task<RealtimeSubscribe> LumoraAPI::realtimeVisitorsSubscribe(QString workspaceId, StopToken stop) {
  return client_.post<RealtimeSubscribe>(QStringLiteral("/api/realtime/operator-visitors-subscribe"),
                                         workspaceBody(workspaceId), {}, stop);
}
