/*
 * Builds the requests for colleagues, threads, read marks, messages and team presence, and leaves
 * sending and decoding to the transport. Reads pass their ids in the query or path, while writes
 * put them in a JSON body and return no decoded answer. Nothing is kept between calls, so marking
 * a thread read or sending a message does not update a thread fetched earlier.
 */
#include "Core/Api/LumoraAPI.h"

#include "Core/Api/JSON.h"

// One-to-one chat between colleagues, and the team's presence.
namespace LumoraTeamChatWire {

// Unwraps the list from its "presence" key. The field is optional so that an answer lacking the
// key still decodes, and teamPresence then turns it into an empty list.
struct TeamPresenceResponse {
  std::optional<QList<TeamPresence>> presence;
  static constexpr auto fields() { return std::tuple{JSON::optional("presence", &TeamPresenceResponse::presence)}; }
  VANTIK_RECORD_CODING(TeamPresenceResponse)
};
VANTIK_DEFINE_RECORD_CODING(TeamPresenceResponse)

} // namespace LumoraTeamChatWire

using namespace LumoraTeamChatWire;

QCoro::Task<ColleaguesResponse> LumoraAPI::colleagues(QString workspaceId, StopToken stop) {
  // The std::nullopt after the query is the request body: this GET has none.
  return client_.send<ColleaguesResponse>(QStringLiteral("GET"), QStringLiteral("/api/team-chat/colleagues"),
                                          Query{{QStringLiteral("workspace_id"), workspaceId}}, std::nullopt, stop);
}

QCoro::Task<TeamThread> LumoraAPI::teamThread(QString workspaceId, QString peerId, StopToken stop) {
  return client_.send<TeamThread>(
      QStringLiteral("GET"), QStringLiteral("/api/team-chat/thread"),
      Query{{QStringLiteral("workspace_id"), workspaceId}, {QStringLiteral("peer_id"), peerId}}, std::nullopt, stop);
}

// perform yields no value, so the caller learns just that the request succeeded or that it threw.
QCoro::Task<void> LumoraAPI::markTeamRead(QString workspaceId, QString peerId, StopToken stop) {
  return client_.perform(ApiClient::Exchange::post(
                             QStringLiteral("/api/team-chat/read"),
                             Body{{QStringLiteral("workspace_id"), workspaceId}, {QStringLiteral("peer_id"), peerId}}),
                         stop);
}

QCoro::Task<void> LumoraAPI::sendTeamMessage(QString workspaceId, QString recipientId, QString body,
                                             std::optional<QString> attachmentId, StopToken stop) {
  // An absent attachment is not singled out here: the optional goes into the Body as it is. An
  // empty text is not rejected either.
  return client_.perform(ApiClient::Exchange::post(QStringLiteral("/api/team-chat/messages"),
                                                   Body{{QStringLiteral("workspace_id"), workspaceId},
                                                        {QStringLiteral("recipient_id"), recipientId},
                                                        {QStringLiteral("body"), body},
                                                        {QStringLiteral("attachment_id"), attachmentId}}),
                         stop);
}

QCoro::Task<QList<TeamPresence>> LumoraAPI::teamPresence(QString workspaceId, StopToken stop) {
  // The workspace id is a path segment here, not a query value, so it is percent-encoded; a raw
  // slash or question mark in it would change which URL is meant.
  auto reading = client_.send<TeamPresenceResponse>(
      QStringLiteral("GET"), QStringLiteral("/api/availability/team/") + ApiClient::percentEncode(workspaceId), {},
      std::nullopt, stop);
  const TeamPresenceResponse answer = co_await std::move(reading);
  // A missing list becomes an empty one, but a failed request has already thrown at the co_await,
  // so callers can tell the two apart.
  co_return answer.presence.value_or(QList<TeamPresence>{});
}
