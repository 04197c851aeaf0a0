#include "Core/Api/LumoraAPI.h"

#include "Core/Api/JSON.h"
#include "Services/Text.h"

#include <QTextBoundaryFinder>

// Call invitations from a conversation, media-room tokens, transfers and hang-up.
namespace LumoraCallsWire {

struct InvitationResponse {
  std::optional<CallInvitation> invitation;
  static constexpr auto fields() { return std::tuple{JSON::optional("invitation", &InvitationResponse::invitation)}; }
  VANTIK_RECORD_CODING(InvitationResponse)
};
VANTIK_DEFINE_RECORD_CODING(InvitationResponse)

struct TransferResult {
  std::optional<QString> assignedAgentId;
  static constexpr auto fields() {
    return std::tuple{JSON::optional("assignedAgentId", &TransferResult::assignedAgentId)};
  }
  VANTIK_RECORD_CODING(TransferResult)
};
VANTIK_DEFINE_RECORD_CODING(TransferResult)

CallInvitation invitationOf(const InvitationResponse& answer) {
  if (!answer.invitation)
    throw ApiError(ApiFailure::decoding);
  return *answer.invitation;
}

// The first `count` user-perceived characters.
QString leadingGraphemes(const QString& text, int count) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int seen = 0;
  while (seen < count && finder.toNextBoundary() >= 0)
    ++seen;
  return seen < count || finder.position() < 0 ? text : text.left(finder.position());
}

} // namespace LumoraCallsWire

using namespace LumoraCallsWire;

QCoro::Task<CallInvitation> LumoraAPI::createInvitation(QString workspaceId, QString conversationId, QString channel,
                                                        StopToken stop) {
  auto pending19 = client_.post<InvitationResponse>(QStringLiteral("/api/call-invitations"),
                                                    Body{{QStringLiteral("workspace_id"), workspaceId},
                                                         {QStringLiteral("conversation_id"), conversationId},
                                                         {QStringLiteral("channel"), channel}},
                                                    {}, stop);
  const InvitationResponse answer = co_await std::move(pending19);
  co_return invitationOf(answer);
}

QCoro::Task<CallInvitation> LumoraAPI::invitation(QString invitationId, StopToken stop) {
  auto pending20 = client_.get<InvitationResponse>(
      QStringLiteral("/api/call-invitations/") + ApiClient::percentEncode(invitationId), {}, stop);
  const InvitationResponse answer = co_await std::move(pending20);
  co_return invitationOf(answer);
}

QCoro::Task<void> LumoraAPI::cancelInvitation(QString invitationId, StopToken stop) {
  auto pending21 =
      client_.exchange(ApiClient::Exchange::post(QStringLiteral("/api/call-invitations/") +
                                                 ApiClient::percentEncode(invitationId) + QStringLiteral("/cancel")),
                       stop);
  co_await std::move(pending21);
}

QCoro::Task<CallToken> LumoraAPI::callToken(QString callSessionId, std::optional<QString> displayName, StopToken stop) {
  Body body{{QStringLiteral("participant_type"), QStringLiteral("operator")}};
  if (displayName) {
    const QString name = Text::trimBlanks(*displayName);
    if (!name.isEmpty())
      body.set(QStringLiteral("display_name"), leadingGraphemes(name, 100));
  }
  auto pending22 = client_.post<CallToken>(QStringLiteral("/api/calls/") + ApiClient::percentEncode(callSessionId) +
                                               QStringLiteral("/token"),
                                           std::move(body), {}, stop);
  co_return co_await std::move(pending22);
}

QCoro::Task<std::optional<QString>> LumoraAPI::transferCall(QString workspaceId, QString callId,
                                                            std::optional<QString> toAgentId,
                                                            std::optional<QString> toDepartmentId,
                                                            std::optional<QString> reason, StopToken stop) {
  Body body{{QStringLiteral("workspaceId"), workspaceId}};
  if (toAgentId)
    body.set(QStringLiteral("to_agent_id"), *toAgentId);
  if (toDepartmentId)
    body.set(QStringLiteral("to_department_id"), *toDepartmentId);
  if (reason && !reason->isEmpty())
    body.set(QStringLiteral("reason"), *reason);
  auto pending23 = client_.send<TransferResult>(
      QStringLiteral("POST"),
      QStringLiteral("/api/call-center/calls/") + ApiClient::percentEncode(callId) + QStringLiteral("/transfer"),
      Query{{QStringLiteral("workspaceId"), workspaceId}}, std::move(body), stop);
  const TransferResult answer = co_await std::move(pending23);
  co_return answer.assignedAgentId ? answer.assignedAgentId : toAgentId;
}

QCoro::Task<void> LumoraAPI::hangUp(QString callSessionId, StopToken stop) {
  auto pending24 =
      client_.exchange(ApiClient::Exchange::post(QStringLiteral("/api/calls/") +
                                                 ApiClient::percentEncode(callSessionId) + QStringLiteral("/hangup")),
                       stop);
  co_await std::move(pending24);
}
