/*
 * Forwards each credentials request with its arguments unchanged to the API client and returns the
 * client's task as it is. None of these methods is a coroutine itself, so they add no coroutine
 * frame, and the result, exceptions and stopping are those of the client's own task.
 */
#include "Core/Realtime/ApiRealtimeCredentials.h"

QCoro::Task<RealtimeConnect> ApiRealtimeCredentials::realtimeConnect(QString workspaceId, QString intent,
                                                                     StopToken stop) {
  return api_.realtimeConnect(workspaceId, intent, stop);
}
QCoro::Task<RealtimeSubscribe> ApiRealtimeCredentials::realtimeInboxSubscribe(QString workspaceId, StopToken stop) {
  return api_.realtimeInboxSubscribe(workspaceId, stop);
}
QCoro::Task<RealtimeSubscribe> ApiRealtimeCredentials::realtimePresenceSubscribe(QString workspaceId, StopToken stop) {
  return api_.realtimePresenceSubscribe(workspaceId, stop);
}
QCoro::Task<RealtimeSubscribe> ApiRealtimeCredentials::realtimeUserSubscribe(QString workspaceId, StopToken stop) {
  return api_.realtimeUserSubscribe(workspaceId, stop);
}
QCoro::Task<RealtimeSubscribe> ApiRealtimeCredentials::realtimeVisitorsSubscribe(QString workspaceId, StopToken stop) {
  return api_.realtimeVisitorsSubscribe(workspaceId, stop);
}
