#include "Core/Api/LumoraAPI.h"

#include "Core/Api/JSON.h"

// The call-center desk. This family carries the workspace as "workspaceId".
namespace LumoraCallCenterWire {

#define VANTIK_LIST_WRAPPER(Name, Element, key)                                                                        \
  struct Name {                                                                                                        \
    std::optional<QList<Element>> list;                                                                                \
    static constexpr auto fields() { return std::tuple{JSON::optional(key, &Name::list)}; }                            \
    VANTIK_RECORD_CODING(Name)                                                                                         \
  };                                                                                                                   \
  VANTIK_DEFINE_RECORD_CODING(Name)

VANTIK_LIST_WRAPPER(QueueResponse, QueueEntry, "queue")
VANTIK_LIST_WRAPPER(CallsResponse, CallSession, "calls")
VANTIK_LIST_WRAPPER(AgentsResponse, AgentCallStatus, "agents")
VANTIK_LIST_WRAPPER(CallNotesResponse, CallNote, "notes")
VANTIK_LIST_WRAPPER(CallPresenceResponse, CallAgentPresence, "presence")
VANTIK_LIST_WRAPPER(CallDepartmentsResponse, CallDepartment, "departments")
#undef VANTIK_LIST_WRAPPER

Query workspace(const QString& id) { return Query{{QStringLiteral("workspaceId"), id}}; }

QString callPath(const QString& callId, QStringView tail = {}) {
  return QStringLiteral("/api/call-center/calls/") + ApiClient::percentEncode(callId) + tail.toString();
}

// A command whose answer is not read.
ApiClient::Exchange command(QString path, const QString& workspaceId, std::optional<Body> body) {
  return ApiClient::Exchange::post(std::move(path), std::move(body), workspace(workspaceId));
}

} // namespace LumoraCallCenterWire

using namespace LumoraCallCenterWire;

template <class Wrapper>
static QCoro::Task<decltype(Wrapper::list)> readList(ApiClient& client, QString path, Query query, StopToken stop) {
  auto pending55 = client.send<Wrapper>(QStringLiteral("GET"), std::move(path), std::move(query), std::nullopt, stop);
  const Wrapper answer = co_await std::move(pending55);
  co_return answer.list;
}

QCoro::Task<QList<QueueEntry>> LumoraAPI::callQueue(QString workspaceId, StopToken stop) {
  auto pending56 =
      readList<QueueResponse>(client_, QStringLiteral("/api/call-center/queue"), workspace(workspaceId), stop);
  const auto list = co_await std::move(pending56);
  co_return list.value_or(QList<QueueEntry>{});
}

QCoro::Task<QList<CallSession>> LumoraAPI::activeCalls(QString workspaceId, StopToken stop) {
  Query query = workspace(workspaceId);
  query.append({QStringLiteral("status"), QStringLiteral("active")});
  query.append({QStringLiteral("limit"), QStringLiteral("20")});
  auto pending57 = readList<CallsResponse>(client_, QStringLiteral("/api/call-center/calls"), query, stop);
  const auto list = co_await std::move(pending57);
  co_return list.value_or(QList<CallSession>{});
}

QCoro::Task<CallCenterOverview> LumoraAPI::callOverview(QString workspaceId, StopToken stop) {
  auto pending58 =
      client_.get<CallCenterOverview>(QStringLiteral("/api/call-center/overview"), workspace(workspaceId), stop);
  co_return co_await std::move(pending58);
}

QCoro::Task<QList<AgentCallStatus>> LumoraAPI::agentCallStatuses(QString workspaceId, StopToken stop) {
  auto pending59 =
      readList<AgentsResponse>(client_, QStringLiteral("/api/call-center/agent-status"), workspace(workspaceId), stop);
  const auto list = co_await std::move(pending59);
  co_return list.value_or(QList<AgentCallStatus>{});
}

QCoro::Task<void> LumoraAPI::setAgentCallStatus(QString workspaceId, QString status, StopToken stop) {
  auto pending60 =
      client_.exchange(command(QStringLiteral("/api/call-center/agent-status"), workspaceId,
                               Body{{QStringLiteral("workspaceId"), workspaceId}, {QStringLiteral("status"), status}}),
                       stop);
  co_await std::move(pending60);
}

QCoro::Task<QList<CallAgentPresence>> LumoraAPI::callAgentPresence(QString workspaceId, StopToken stop) {
  auto pending61 = readList<CallPresenceResponse>(client_, QStringLiteral("/api/call-center/agents/presence"),
                                                  workspace(workspaceId), stop);
  const auto list = co_await std::move(pending61);
  co_return list.value_or(QList<CallAgentPresence>{});
}

QCoro::Task<QList<CallDepartment>> LumoraAPI::callDepartments(QString workspaceId, StopToken stop) {
  auto pending62 = readList<CallDepartmentsResponse>(client_, QStringLiteral("/api/call-center/departments"),
                                                     workspace(workspaceId), stop);
  const auto list = co_await std::move(pending62);
  co_return list.value_or(QList<CallDepartment>{});
}

QCoro::Task<QList<CallSession>> LumoraAPI::callHistory(QString workspaceId, int limit, StopToken stop) {
  Query query = workspace(workspaceId);
  query.append({QStringLiteral("limit"), QString::number(limit)});
  auto pending63 = readList<CallsResponse>(client_, QStringLiteral("/api/call-center/calls"), query, stop);
  const auto list = co_await std::move(pending63);
  co_return list.value_or(QList<CallSession>{});
}

QCoro::Task<CallDetail> LumoraAPI::callDetail(QString workspaceId, QString callId, StopToken stop) {
  auto pending64 = client_.get<CallDetail>(callPath(callId), workspace(workspaceId), stop);
  co_return co_await std::move(pending64);
}

QCoro::Task<QList<CallNote>> LumoraAPI::callNotes(QString workspaceId, QString callId, StopToken stop) {
  auto pending65 = readList<CallNotesResponse>(client_, callPath(callId, u"/notes"), workspace(workspaceId), stop);
  const auto list = co_await std::move(pending65);
  co_return list.value_or(QList<CallNote>{});
}

QCoro::Task<CallAccept> LumoraAPI::acceptCall(QString workspaceId, QString callId, StopToken stop) {
  auto pending66 = client_.post<CallAccept>(
      callPath(callId, u"/accept"), Body{{QStringLiteral("workspaceId"), workspaceId}}, workspace(workspaceId), stop);
  co_return co_await std::move(pending66);
}

QCoro::Task<void> LumoraAPI::rejectCall(QString workspaceId, QString callId, StopToken stop) {
  auto pending67 = client_.exchange(
      command(callPath(callId, u"/reject"), workspaceId, Body{{QStringLiteral("workspaceId"), workspaceId}}), stop);
  co_await std::move(pending67);
}

QCoro::Task<void> LumoraAPI::endCall(QString workspaceId, QString callId, StopToken stop) {
  auto pending68 = client_.exchange(
      command(callPath(callId, u"/end"), workspaceId, Body{{QStringLiteral("workspaceId"), workspaceId}}), stop);
  co_await std::move(pending68);
}

QCoro::Task<void> LumoraAPI::markCallSpam(QString workspaceId, QString callId, bool spam, StopToken stop) {
  auto pending69 =
      client_.exchange(command(callPath(callId, spam ? u"/spam" : u"/not-spam"), workspaceId, std::nullopt), stop);
  co_await std::move(pending69);
}

QCoro::Task<void> LumoraAPI::addCallNote(QString workspaceId, QString callId, QString note, StopToken stop) {
  auto pending70 =
      client_.exchange(command(callPath(callId, u"/notes"), workspaceId, Body{{QStringLiteral("note"), note}}), stop);
  co_await std::move(pending70);
}
