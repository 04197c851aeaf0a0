/*
 * Turns each conversation action into a request on the shared client_, with path ids
 * percent-encoded and the caller's stop token passed along. Methods that only send return the
 * client's task directly. The two that read lists await a one-key envelope and unwrap it, giving
 * an empty list when the envelope holds none. Take-over is the only action that may send a second
 * request, after a 404 on its first route.
 */
#include "Core/Api/LumoraAPI.h"

#include "Core/Api/JSON.h"
#include "Services/Text.h"

#include <QJsonArray>

// Actions on one open conversation: say-now, take-over, claim, spam, notes, tags and
// the saved replies.
namespace LumoraActionsWire {

// Envelope of the notes answer. The optional keeps an absent list apart from an empty one until
// notes() merges the two cases.
struct NotesResponse {
  std::optional<QList<ConversationNote>> notes;
  static constexpr auto fields() { return std::tuple{JSON::optional("notes", &NotesResponse::notes)}; }
  VANTIK_RECORD_CODING(NotesResponse)
};
VANTIK_DEFINE_RECORD_CODING(NotesResponse)

struct CannedItemsResponse {
  std::optional<QList<CannedResponse>> items;
  static constexpr auto fields() { return std::tuple{JSON::optional("items", &CannedItemsResponse::items)}; }
  VANTIK_RECORD_CODING(CannedItemsResponse)
};
VANTIK_DEFINE_RECORD_CODING(CannedItemsResponse)

QString conversationPath(const QString& id, QStringView tail = {}) {
  // Only the id is encoded; the tail is appended as it stands, so it must already be valid path
  // text. Id 42 with "/claim" gives "/api/conversations/42/claim", and without a tail the path
  // names the conversation itself.
  return QStringLiteral("/api/conversations/") + ApiClient::percentEncode(id) + tail.toString();
}

QString aiAgentPath(const QString& id, QStringView tail) {
  return QStringLiteral("/api/ai-agent/conversations/") + ApiClient::percentEncode(id) + tail.toString();
}

} // namespace LumoraActionsWire

using namespace LumoraActionsWire;

QCoro::Task<void> LumoraAPI::aiSayNow(QString conversationId, QString body, QString attribution,
                                      std::optional<QString> locale, StopToken stop) {
  Body json{{QStringLiteral("body"), body}, {QStringLiteral("attribution"), attribution}};
  // An absent or empty locale leaves the key out of the body instead of sending an empty string.
  if (locale && !locale->isEmpty())
    json.set(QStringLiteral("locale"), *locale);
  return client_.perform(ApiClient::Exchange::post(aiAgentPath(conversationId, u"/ai-say-now"), std::move(json)), stop);
}

QCoro::Task<void> LumoraAPI::takeOver(QString conversationId, QString workspaceId, StopToken stop) {
  // Const, and used for both attempts, so the first request cannot move its contents away from the
  // second. The workspace key is camelCase here, unlike the "workspace_id" of the other bodies in
  // these actions.
  const Body body{{QStringLiteral("workspaceId"), workspaceId}, {QStringLiteral("assign_to_me"), true}};
  // C++ does not allow co_await inside a catch handler, so the handler only records the 404 and
  // the second request is made after it.
  bool notFound = false;
  try {
    auto takingOver =
        client_.perform(ApiClient::Exchange::post(conversationPath(conversationId, u"/take-over"), body), stop);
    co_await std::move(takingOver);
  } catch (const ApiError& e) {
    // Older backends only know the AI agent's route.
    if (e.failure != ApiFailure::server || e.status != 404)
      throw;
    notFound = true;
  }
  // This request stands outside the try block, so any error from it, a second 404 included,
  // reaches the caller.
  if (notFound) {
    auto retry = client_.perform(ApiClient::Exchange::post(aiAgentPath(conversationId, u"/take-over"), body), stop);
    co_await std::move(retry);
  }
}

// Not a coroutine: it builds the exchange and returns the client's own task, as the other
// send-only actions here do, apart from takeOver.
QCoro::Task<void> LumoraAPI::claim(QString conversationId, QString workspaceId, StopToken stop) {
  return client_.perform(ApiClient::Exchange::post(conversationPath(conversationId, u"/claim"),
                                                   Body{{QStringLiteral("workspace_id"), workspaceId}}),
                         stop);
}

// The conversation id travels in the body, not in the path, so it is not percent-encoded here.
// unmarkSpam sends the same body to the opposite route.
QCoro::Task<void> LumoraAPI::markSpam(QString conversationId, QString workspaceId, StopToken stop) {
  return client_.perform(ApiClient::Exchange::post(QStringLiteral("/api/conversations/spam"),
                                                   Body{{QStringLiteral("workspace_id"), workspaceId},
                                                        {QStringLiteral("conversation_id"), conversationId}}),
                         stop);
}

QCoro::Task<void> LumoraAPI::unmarkSpam(QString conversationId, QString workspaceId, StopToken stop) {
  return client_.perform(ApiClient::Exchange::post(QStringLiteral("/api/conversations/not-spam"),
                                                   Body{{QStringLiteral("workspace_id"), workspaceId},
                                                        {QStringLiteral("conversation_id"), conversationId}}),
                         stop);
}

QCoro::Task<QList<ConversationNote>> LumoraAPI::notes(QString conversationId, QString workspaceId, StopToken stop) {
  auto reading = client_.send<NotesResponse>(QStringLiteral("GET"), conversationPath(conversationId, u"/notes"),
                                             Query{{QStringLiteral("workspace_id"), workspaceId}}, std::nullopt, stop);
  const NotesResponse answer = co_await std::move(reading);
  // An envelope without notes reads as an empty list, so the caller sees a failure only as an
  // exception.
  co_return answer.notes.value_or(QList<ConversationNote>{});
}

QCoro::Task<void> LumoraAPI::addNote(QString conversationId, QString workspaceId, QString body, StopToken stop) {
  return client_.perform(
      ApiClient::Exchange::post(conversationPath(conversationId, u"/notes"),
                                Body{{QStringLiteral("workspace_id"), workspaceId}, {QStringLiteral("body"), body}}),
      stop);
}

// The exchange is filled in by hand because the method is DELETE. The workspace goes into the
// query and no body is set.
QCoro::Task<void> LumoraAPI::deleteNote(QString conversationId, QString workspaceId, QString noteId, StopToken stop) {
  ApiClient::Exchange e;
  e.method = QStringLiteral("DELETE");
  // The note id is encoded separately from the conversation id, so the slashes between the
  // segments stay literal.
  e.path = conversationPath(conversationId, u"/notes/") + ApiClient::percentEncode(noteId);
  e.query = Query{{QStringLiteral("workspace_id"), workspaceId}};
  return client_.perform(std::move(e), stop);
}

// Sends the complete list it is given in a PATCH to the conversation itself. An empty list still
// sends "tags" as an empty array; the key is not dropped.
QCoro::Task<void> LumoraAPI::setTags(QString conversationId, QString workspaceId, QStringList tags, StopToken stop) {
  ApiClient::Exchange e;
  e.method = QStringLiteral("PATCH");
  e.path = conversationPath(conversationId);
  e.body =
      Body{{QStringLiteral("workspace_id"), workspaceId}, {QStringLiteral("tags"), QJsonArray::fromStringList(tags)}};
  return client_.perform(std::move(e), stop);
}

QCoro::Task<QList<CannedResponse>> LumoraAPI::cannedResponses(QString workspaceId, QString locale, QString query,
                                                              StopToken stop) {
  // Blanks are trimmed first, so a search of only blanks becomes no value instead of an empty "q",
  // and " refund " searches for "refund".
  const QString q = Text::trimBlanks(query);
  const std::optional<QString> searched = q.isEmpty() ? std::nullopt : std::optional<QString>(q);
  // One request with a limit of 50; no further page is fetched.
  auto reading = client_.send<CannedItemsResponse>(QStringLiteral("GET"), QStringLiteral("/api/canned-responses"),
                                                   Query{{QStringLiteral("workspace_id"), workspaceId},
                                                         {QStringLiteral("locale"), locale},
                                                         {QStringLiteral("limit"), QStringLiteral("50")},
                                                         {QStringLiteral("q"), searched}},
                                                   std::nullopt, stop);
  const CannedItemsResponse answer = co_await std::move(reading);
  co_return answer.items.value_or(QList<CannedResponse>{});
}

// The saved reply is named in the path and the workspace in the body. No answer is read back.
QCoro::Task<void> LumoraAPI::trackCannedUse(QString cannedResponseId, QString workspaceId, StopToken stop) {
  return client_.perform(ApiClient::Exchange::post(QStringLiteral("/api/canned-responses/") +
                                                       ApiClient::percentEncode(cannedResponseId) +
                                                       QStringLiteral("/track-use"),
                                                   Body{{QStringLiteral("workspace_id"), workspaceId}}),
                         stop);
}
