#pragma once

#include "Core/Api/Records/RealtimeCredentials.h"
#include "Services/StopToken.h"

#include <QString>
#include <qcoro/qcorotask.h>

// The backend operations that issue realtime credentials for the signed-in operator:
// the socket URL with a connection token, and a token per channel. Each throws ApiError,
// or Cancelled once `stop` fired (the request is abandoned).
class RealtimeCredentialsSource {
public:
  virtual ~RealtimeCredentialsSource() = default;
  // `intent` is "initial", "reconnect" or "refresh".
  virtual QCoro::Task<RealtimeConnect> realtimeConnect(QString workspaceId, QString intent, StopToken stop) = 0;
  virtual QCoro::Task<RealtimeSubscribe> realtimeInboxSubscribe(QString workspaceId, StopToken stop) = 0;
  virtual QCoro::Task<RealtimeSubscribe> realtimePresenceSubscribe(QString workspaceId, StopToken stop) = 0;
  virtual QCoro::Task<RealtimeSubscribe> realtimeUserSubscribe(QString workspaceId, StopToken stop) = 0;
  virtual QCoro::Task<RealtimeSubscribe> realtimeVisitorsSubscribe(QString workspaceId, StopToken stop) = 0;
};
