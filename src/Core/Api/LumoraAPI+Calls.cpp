/*
 * Creates, reads and cancels call invitations, obtains media tokens for a call session, transfers
 * calls and hangs up. Invitation answers arrive in an envelope that must hold an invitation, and
 * both readers pass it through invitationOf to enforce that. Call sessions, invitations and
 * call-center calls live under three separate path roots, so their ids go to different helpers.
 */
#include "Core/Api/LumoraAPI.h"

#include "Core/Api/JSON.h"
#include "Services/Text.h"

#include <QTextBoundaryFinder>

// Call invitations from a conversation, media-room tokens, transfers and hang-up.
namespace LumoraCallsWire {

// The field is optional at decoding time, so the missing case can be handled in one place,
// invitationOf.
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
  // An answer without an invitation is raised as a decoding error, because the callers promise a
  // real invitation and have no empty result to return.
  if (!answer.invitation)
    throw ApiError::decoding();
  return *answer.invitation;
}

// The first `count` user-perceived characters.
QString leadingGraphemes(const QString& text, int count) {
  // Counts grapheme boundaries and not UTF-16 units, so a letter with a combining accent, or an
  // emoji made of several code units, is never cut in half.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int seen = 0;
  while (seen < count && finder.toNextBoundary() >= 0)
    ++seen;
  // Running out of boundaries before the count means the text is short enough to keep whole. "abc"
  // with count 2 stops at position 2 and gives "ab"; with count 5 it sees 3 boundaries, then -1,
  // and stays "abc".
  return seen < count || finder.position() < 0 ? text : text.left(finder.position());
}

QString invitationPath(const QString& id, QStringView tail = {}) {
  return QStringLiteral("/api/call-invitations/") + ApiClient::percentEncode(id) + tail.toString();
}

QString callSessionPath(const QString& id, QStringView tail) {
  return QStringLiteral("/api/calls/") + ApiClient::percentEncode(id) + tail.toString();
}

} // namespace LumoraCallsWire

using namespace LumoraCallsWire;

QCoro::Task<CallInvitation> LumoraAPI::createInvitation(QString workspaceId, QString conversationId, QString channel,
                                                        StopToken stop) {
  auto inviting = client_.post<InvitationResponse>(QStringLiteral("/api/call-invitations"),
                                                   Body{{QStringLiteral("workspace_id"), workspaceId},
                                                        {QStringLiteral("conversation_id"), conversationId},
                                                        {QStringLiteral("channel"), channel}},
                                                   {}, stop);
  const InvitationResponse answer = co_await std::move(inviting);
  co_return invitationOf(answer);
}

// The invitation id alone identifies the request; no workspace is sent.
QCoro::Task<CallInvitation> LumoraAPI::invitation(QString invitationId, StopToken stop) {
  auto reading = client_.get<InvitationResponse>(invitationPath(invitationId), {}, stop);
  const InvitationResponse answer = co_await std::move(reading);
  co_return invitationOf(answer);
}

QCoro::Task<void> LumoraAPI::cancelInvitation(QString invitationId, StopToken stop) {
  return client_.perform(ApiClient::Exchange::post(invitationPath(invitationId, u"/cancel")), stop);
}

QCoro::Task<CallToken> LumoraAPI::callToken(QString callSessionId, std::optional<QString> displayName, StopToken stop) {
  Body body{{QStringLiteral("participant_type"), QStringLiteral("operator")}};
  if (displayName) {
    // Trimming comes before the cut, so leading blanks do not use up the 100 characters. A blank
    // name leaves "display_name" out entirely.
    const QString name = Text::trimBlanks(*displayName);
    if (!name.isEmpty())
      body.set(QStringLiteral("display_name"), leadingGraphemes(name, 100));
  }
  return client_.post<CallToken>(callSessionPath(callSessionId, u"/token"), std::move(body), {}, stop);
}

QCoro::Task<std::optional<QString>> LumoraAPI::transferCall(QString workspaceId, QString callId,
                                                            std::optional<QString> toAgentId,
                                                            std::optional<QString> toDepartmentId,
                                                            std::optional<QString> reason, StopToken stop) {
  // The body mixes key styles: "workspaceId" beside "to_agent_id" and "to_department_id". Each
  // target is added only when given, and nothing here prevents both or neither.
  Body body{{QStringLiteral("workspaceId"), workspaceId}};
  if (toAgentId)
    body.set(QStringLiteral("to_agent_id"), *toAgentId);
  if (toDepartmentId)
    body.set(QStringLiteral("to_department_id"), *toDepartmentId);
  if (reason && !reason->isEmpty())
    body.set(QStringLiteral("reason"), *reason);
  auto transferring = client_.send<TransferResult>(
      QStringLiteral("POST"),
      QStringLiteral("/api/call-center/calls/") + ApiClient::percentEncode(callId) + QStringLiteral("/transfer"),
      Query{{QStringLiteral("workspaceId"), workspaceId}}, std::move(body), stop);
  const TransferResult answer = co_await std::move(transferring);
  // The agent named by the server wins over the requested one. Without it the requested agent is
  // returned, so a transfer to a department alone can give none.
  co_return answer.assignedAgentId ? answer.assignedAgentId : toAgentId;
}

// Takes a call session id under "/api/calls/", whereas endCall posts to the call-center route.
QCoro::Task<void> LumoraAPI::hangUp(QString callSessionId, StopToken stop) {
  return client_.perform(ApiClient::Exchange::post(callSessionPath(callSessionId, u"/hangup")), stop);
}
