#pragma once

#include "Core/Api/ApiClient.h"
#include "Core/Api/JSONValue.h"
#include "Core/Api/Models/Session.h"
#include "Core/Api/WorkspacePlan.h"
#include "Services/StopToken.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

// One typed operation per backend endpoint. Holds nothing but its transport; every
// operation runs on the main thread, keeps no state between calls and throws ApiError
// (or Cancelled when its stop token fires).
//
// Operations are grouped by family; each family is defined in a file of its own
// (LumoraAPI.cpp for sign-in, account, workspaces and plan; LumoraAPI+<Family>.cpp for
// the others), and a new family adds its declarations as a section of this class.
class LumoraAPI {
public:
  explicit LumoraAPI(ApiClient& client) : client_(client) {}
  ApiClient& client() const { return client_; }

  // --- Sign-in, sign-out and origin (the transport's own operations) ---
  QCoro::Task<User> login(QString email, QString password, StopToken stop = {});
  QCoro::Task<void> logout(StopToken stop = {});
  QCoro::Task<std::optional<ApiClient::PlatformOrigins>> refreshOrigin(StopToken stop = {});

  // --- Account, workspaces and plan ---
  // The session's user; an answer without one is a 401 (the unauthorized hook is not run).
  QCoro::Task<User> currentUser(StopToken stop = {});
  // The user's workspaces in the server's order; none listed is an empty list.
  QCoro::Task<QList<Workspace>> workspaces(StopToken stop = {});
  // The effective plan with the workspace role and the AI and call-center capability
  // flags laid over it. Only the effective-plan request can fail it.
  QCoro::Task<WorkspacePlan> plan(QString workspaceId, StopToken stop = {});
  // The bytes travel Base64-encoded inside the JSON body (120 s).
  QCoro::Task<void> uploadAvatar(QByteArray data, QString contentType, QString fileName, StopToken stop = {});
  QCoro::Task<void> removeAvatar(StopToken stop = {});
  // `locale`: the two-letter code of the interface language.
  QCoro::Task<void> sendPasswordReset(QString email, QString locale, StopToken stop = {});

  // The plan overlay itself, on answers already read (none: no answer).
  static WorkspacePlan mergePlan(const JSONValue& effective, const std::optional<JSONValue>& role,
                                 const std::optional<JSONValue>& aiCapabilities,
                                 const std::optional<JSONValue>& callCenterCapabilities);

private:
  ApiClient& client_;
};
