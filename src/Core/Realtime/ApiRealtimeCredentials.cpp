#include "Core/Realtime/ApiRealtimeCredentials.h"

// Plain forwarding: the operations' own tasks are handed back, so no argument is moved
// inside a coroutine frame of ours.
QCoro::Task<RealtimeConnect> ApiRealtimeCredentials::realtimeConnect(QString workspaceId, QString intent) {
  return api_.realtimeConnect(workspaceId, intent);
}
QCoro::Task<RealtimeSubscribe> ApiRealtimeCredentials::realtimeInboxSubscribe(QString workspaceId) {
  return api_.realtimeInboxSubscribe(workspaceId);
}
QCoro::Task<RealtimeSubscribe> ApiRealtimeCredentials::realtimePresenceSubscribe(QString workspaceId) {
  return api_.realtimePresenceSubscribe(workspaceId);
}
QCoro::Task<RealtimeSubscribe> ApiRealtimeCredentials::realtimeUserSubscribe(QString workspaceId) {
  return api_.realtimeUserSubscribe(workspaceId);
}
QCoro::Task<RealtimeSubscribe> ApiRealtimeCredentials::realtimeVisitorsSubscribe(QString workspaceId) {
  return api_.realtimeVisitorsSubscribe(workspaceId);
}
