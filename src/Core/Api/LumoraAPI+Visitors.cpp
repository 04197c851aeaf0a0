/*
 * Reads visitor data from /api/visitor-intel and opens conversations from a visitor session. The
 * reads start from one shared workspace query, to which some add a limit or an option before
 * handing it to the transport. The visitors map can be fetched decoded or as a raw answer, and
 * both ways use the same path constant so that they address the same resource.
 */
#include "Core/Api/LumoraAPI.h"

#include "Core/Api/JSON.h"

// Live website visitors, the visitors map, page histories and starting a chat.
namespace LumoraVisitorsWire {

// The list arrives wrapped under "items". Keeping it optional lets an answer without that key
// decode, which liveVisitors reports as no visitors.
struct VisitorItemsResponse {
  std::optional<QList<LiveVisitor>> items;
  static constexpr auto fields() { return std::tuple{JSON::optional("items", &VisitorItemsResponse::items)}; }
  VANTIK_RECORD_CODING(VisitorItemsResponse)
};
VANTIK_DEFINE_RECORD_CODING(VisitorItemsResponse)

Query workspace(const QString& id) { return Query{{QStringLiteral("workspace_id"), id}}; }

} // namespace LumoraVisitorsWire

using namespace LumoraVisitorsWire;

QCoro::Task<QList<LiveVisitor>> LumoraAPI::liveVisitors(QString workspaceId, bool includeOffline, StopToken stop) {
  Query query = workspace(workspaceId);
  // One request asks for at most 200 visitors and no further page is fetched, so a longer list may
  // be cut by the server.
  query.append({QStringLiteral("limit"), QStringLiteral("200")});
  // The parameter is left out rather than sent as 0. For workspace w1 with offline visitors the
  // query is workspace_id=w1, limit=200, include_offline=1; without them it ends after limit.
  if (includeOffline)
    query.append({QStringLiteral("include_offline"), QStringLiteral("1")});
  auto reading = client_.send<VisitorItemsResponse>(QStringLiteral("GET"), QStringLiteral("/api/visitor-intel/live"),
                                                    std::move(query), std::nullopt, stop);
  const VisitorItemsResponse answer = co_await std::move(reading);
  co_return answer.items.value_or(QList<LiveVisitor>{});
}

QCoro::Task<JSONValue> LumoraAPI::visitorMapConfig(QString workspaceId, StopToken stop) {
  return client_.send<JSONValue>(QStringLiteral("GET"), QStringLiteral("/api/visitor-intel/map-config"),
                                 workspace(workspaceId), std::nullopt, stop);
}

const QString LumoraAPI::kVisitorMapPath = QStringLiteral("/api/visitor-intel/map");

QCoro::Task<JSONValue> LumoraAPI::visitorMap(QString workspaceId, StopToken stop) {
  return client_.send<JSONValue>(QStringLiteral("GET"), kVisitorMapPath, workspace(workspaceId), std::nullopt, stop);
}

QCoro::Task<ApiClient::Answer> LumoraAPI::visitorMapAnswer(QString workspaceId, StopToken stop) {
  // No method or body is set, so the defaults of Exchange apply; they have to amount to the GET
  // that visitorMap spells out.
  ApiClient::Exchange request;
  request.path = kVisitorMapPath;
  request.query = workspace(workspaceId);
  return client_.exchange(std::move(request), stop);
}

QCoro::Task<PageHistory> LumoraAPI::pageHistory(QString workspaceId, QString sessionId, StopToken stop) {
  Query query = workspace(workspaceId);
  query.append({QStringLiteral("limit"), QStringLiteral("20")});
  // The session id sits between two fixed path parts, so s1 gives
  // /api/visitor-intel/s1/page-history. It is encoded so that a slash inside it cannot add a
  // segment.
  return client_.get<PageHistory>(QStringLiteral("/api/visitor-intel/") + ApiClient::percentEncode(sessionId) +
                                      QStringLiteral("/page-history"),
                                  std::move(query), stop);
}

QCoro::Task<StartChatResult> LumoraAPI::startChatWithVisitor(QString workspaceId, QString sessionId, StopToken stop) {
  // The empty braces are the query and the Body follows it; swapping the two would move the ids
  // out of the JSON.
  return client_.send<StartChatResult>(
      QStringLiteral("POST"), QStringLiteral("/api/conversations/start-from-visitor"), {},
      Body{{QStringLiteral("workspace_id"), workspaceId}, {QStringLiteral("visitor_session_id"), sessionId}}, stop);
}
