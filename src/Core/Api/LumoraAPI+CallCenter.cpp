/*
 * Reads the call desk's lists and details and sends its commands, with the workspace in the query
 * of every request. Lists go through readList, which unwraps a one-key envelope; commands go
 * through command, which builds a POST for client_.perform. Single records, such as the overview,
 * a call's detail and the accept answer, are decoded directly by the client.
 */
#include "Core/Api/LumoraAPI.h"

#include "Core/Api/JSON.h"

// The call-center desk. This family carries the workspace as "workspaceId".
namespace LumoraCallCenterWire {

// Defines one envelope type per list answer. The member is called "list" whatever the JSON key,
// and readList relies on that name to serve all of them. The key must be a string literal, as in
// the uses below.
#define VANTIK_LIST_WRAPPER(Name, Element, key)                                                                        \
  struct Name {                                                                                                        \
    std::optional<QList<Element>> list;                                                                                \
    static constexpr auto fields() { return std::tuple{JSON::optional(key, &Name::list)}; }                            \
    VANTIK_RECORD_CODING(Name)                                                                                         \
  };                                                                                                                   \
  VANTIK_DEFINE_RECORD_CODING(Name)

// Each line pairs an envelope with its element type and JSON key; a new list answer needs one more
// line before the #undef.
VANTIK_LIST_WRAPPER(QueueResponse, QueueEntry, "queue")
VANTIK_LIST_WRAPPER(CallsResponse, CallSession, "calls")
VANTIK_LIST_WRAPPER(AgentsResponse, AgentCallStatus, "agents")
VANTIK_LIST_WRAPPER(CallNotesResponse, CallNote, "notes")
VANTIK_LIST_WRAPPER(CallPresenceResponse, CallAgentPresence, "presence")
VANTIK_LIST_WRAPPER(CallDepartmentsResponse, CallDepartment, "departments")
#undef VANTIK_LIST_WRAPPER

Query workspace(const QString& id) { return Query{{QStringLiteral("workspaceId"), id}}; }

// Encodes the id but not the tail: id 42 with "/end" gives "/api/call-center/calls/42/end". The
// empty tail gives the call itself, as callDetail uses it.
QString callPath(const QString& callId, QStringView tail = {}) {
  return QStringLiteral("/api/call-center/calls/") + ApiClient::percentEncode(callId) + tail.toString();
}

// A command whose answer is not read.
ApiClient::Exchange command(QString path, const QString& workspaceId, std::optional<Body> body) {
  // The workspace is added to the query here, whether or not the body repeats it. Passing nullopt
  // as the body is allowed, as markCallSpam does.
  return ApiClient::Exchange::post(std::move(path), std::move(body), workspace(workspaceId));
}

} // namespace LumoraCallCenterWire

using namespace LumoraCallCenterWire;

// The list of a one-key envelope; a missing or null key is an empty list.
template <class Wrapper>
static QCoro::Task<typename decltype(Wrapper::list)::value_type> readList(ApiClient& client, QString path, Query query,
                                                                          StopToken stop) {
  // The path and query are by-value parameters and so live in the coroutine frame across the
  // await. The client is held by reference and must outlive the task.
  auto reading = client.send<Wrapper>(QStringLiteral("GET"), path, query, std::nullopt, stop);
  const Wrapper answer = co_await std::move(reading);
  // The fallback type is the QList inside the envelope's optional, the same type the task returns.
  co_return answer.list.value_or(typename decltype(Wrapper::list)::value_type{});
}

QCoro::Task<QList<QueueEntry>> LumoraAPI::callQueue(QString workspaceId, StopToken stop) {
  return readList<QueueResponse>(client_, QStringLiteral("/api/call-center/queue"), workspace(workspaceId), stop);
}

// Reads the same route and envelope as callHistory, but narrowed to active calls and at most 20 of
// them.
QCoro::Task<QList<CallSession>> LumoraAPI::activeCalls(QString workspaceId, StopToken stop) {
  Query query = workspace(workspaceId);
  query.append({QStringLiteral("status"), QStringLiteral("active")});
  query.append({QStringLiteral("limit"), QStringLiteral("20")});
  return readList<CallsResponse>(client_, QStringLiteral("/api/call-center/calls"), std::move(query), stop);
}

// This answer is the record itself, without a one-key envelope, so readList does not apply.
QCoro::Task<CallCenterOverview> LumoraAPI::callOverview(QString workspaceId, StopToken stop) {
  return client_.get<CallCenterOverview>(QStringLiteral("/api/call-center/overview"), workspace(workspaceId), stop);
}

QCoro::Task<QList<AgentCallStatus>> LumoraAPI::agentCallStatuses(QString workspaceId, StopToken stop) {
  return readList<AgentsResponse>(client_, QStringLiteral("/api/call-center/agent-status"), workspace(workspaceId),
                                  stop);
}

// Posts to the path that agentCallStatuses reads. The workspace is sent twice, in the query and in
// the body, and the status text goes out unchecked.
QCoro::Task<void> LumoraAPI::setAgentCallStatus(QString workspaceId, QString status, StopToken stop) {
  return client_.perform(
      command(QStringLiteral("/api/call-center/agent-status"), workspaceId,
              Body{{QStringLiteral("workspaceId"), workspaceId}, {QStringLiteral("status"), status}}),
      stop);
}

QCoro::Task<QList<CallAgentPresence>> LumoraAPI::callAgentPresence(QString workspaceId, StopToken stop) {
  return readList<CallPresenceResponse>(client_, QStringLiteral("/api/call-center/agents/presence"),
                                        workspace(workspaceId), stop);
}

QCoro::Task<QList<CallDepartment>> LumoraAPI::callDepartments(QString workspaceId, StopToken stop) {
  return readList<CallDepartmentsResponse>(client_, QStringLiteral("/api/call-center/departments"),
                                           workspace(workspaceId), stop);
}

// Has no status filter, so the request is not limited to active calls. The limit is sent as
// decimal text exactly as given, without clamping.
QCoro::Task<QList<CallSession>> LumoraAPI::callHistory(QString workspaceId, int limit, StopToken stop) {
  Query query = workspace(workspaceId);
  query.append({QStringLiteral("limit"), QString::number(limit)});
  return readList<CallsResponse>(client_, QStringLiteral("/api/call-center/calls"), std::move(query), stop);
}

// The call id is in the path, but the workspace is still required in the query.
QCoro::Task<CallDetail> LumoraAPI::callDetail(QString workspaceId, QString callId, StopToken stop) {
  return client_.get<CallDetail>(callPath(callId), workspace(workspaceId), stop);
}

QCoro::Task<QList<CallNote>> LumoraAPI::callNotes(QString workspaceId, QString callId, StopToken stop) {
  return readList<CallNotesResponse>(client_, callPath(callId, u"/notes"), workspace(workspaceId), stop);
}

// Unlike the other call commands here, this one needs its answer, so it uses the client's typed
// post instead of command and perform. The workspace is again in both the body and the query.
QCoro::Task<CallAccept> LumoraAPI::acceptCall(QString workspaceId, QString callId, StopToken stop) {
  return client_.post<CallAccept>(callPath(callId, u"/accept"), Body{{QStringLiteral("workspaceId"), workspaceId}},
                                  workspace(workspaceId), stop);
}

// Completes when the request does and returns nothing about the call; a caller wanting the new
// state must read it again.
QCoro::Task<void> LumoraAPI::rejectCall(QString workspaceId, QString callId, StopToken stop) {
  return client_.perform(
      command(callPath(callId, u"/reject"), workspaceId, Body{{QStringLiteral("workspaceId"), workspaceId}}), stop);
}

QCoro::Task<void> LumoraAPI::endCall(QString workspaceId, QString callId, StopToken stop) {
  return client_.perform(
      command(callPath(callId, u"/end"), workspaceId, Body{{QStringLiteral("workspaceId"), workspaceId}}), stop);
}

// The flag selects the route, not a body field: true posts to "/spam", false to "/not-spam". No
// body is sent, so the workspace is found only in the query.
QCoro::Task<void> LumoraAPI::markCallSpam(QString workspaceId, QString callId, bool spam, StopToken stop) {
  return client_.perform(command(callPath(callId, spam ? u"/spam" : u"/not-spam"), workspaceId, std::nullopt), stop);
}

// The body holds the note alone; the workspace reaches the server through the query that command
// adds. callNotes reads from the same path.
QCoro::Task<void> LumoraAPI::addCallNote(QString workspaceId, QString callId, QString note, StopToken stop) {
  return client_.perform(command(callPath(callId, u"/notes"), workspaceId, Body{{QStringLiteral("note"), note}}), stop);
}
