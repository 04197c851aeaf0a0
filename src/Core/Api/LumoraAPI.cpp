/*
 * Covers sign-in, account, workspaces and the workspace plan on top of the shared transport. Most
 * methods build one request and pass its result or failure on. The plan is the exception: it
 * starts four requests together, treats one as required and three as optional, waits for them all,
 * and then merges the answers in a static function that does no networking. Small helpers turn
 * missing or malformed optional answers into "no value", which leaves the base plan untouched.
 */
#include "Core/Api/LumoraAPI.h"

#include <exception>

namespace LumoraWire {
// The user is optional so that an answer without one still decodes; currentUser then decides what
// that means.
struct SessionResponse {
  std::optional<User> user;
  static constexpr auto fields() { return std::tuple{JSON::optional("user", &SessionResponse::user)}; }
  VANTIK_RECORD_CODING(SessionResponse)
};
VANTIK_DEFINE_RECORD_CODING(SessionResponse)

struct WorkspacesResponse {
  std::optional<QList<Workspace>> workspaces;
  static constexpr auto fields() { return std::tuple{JSON::optional("workspaces", &WorkspacesResponse::workspaces)}; }
  VANTIK_RECORD_CODING(WorkspacesResponse)
};
VANTIK_DEFINE_RECORD_CODING(WorkspacesResponse)
} // namespace LumoraWire

namespace {
// An optional part of the plan: every failure is no answer (a 401 still runs the
// transport's hook inside the exchange).
QCoro::Task<std::optional<JSONValue>> optionalJson(ApiClient& client, QString path, Query query, StopToken stop) {
  // The try spans both starting the request and awaiting it, so a cancellation ends as
  // std::nullopt too. plan() relies on this: its awaits of these tasks are not expected to throw.
  // The client is held by reference and must outlive the task.
  try {
    auto reading = client.send<JSONValue>(QStringLiteral("GET"), path, query, std::nullopt, stop);
    co_return co_await std::move(reading);
  } catch (...) {
    co_return std::nullopt;
  }
}

// A key as written, else its camelCase form; the first form present decides.
std::optional<bool> flag(const std::optional<JSONValue>& object, QStringView key) {
  if (!object || !object->isObject())
    return std::nullopt;
  const std::optional<JSONValue> value = object->lookup(key);
  if (!value)
    return std::nullopt;
  return value->boolValue();
}

// Tells "false" from "not said": a field holding true becomes false when false is found, but stays
// true when nothing is found.
void apply(std::optional<bool>& field, std::optional<bool> found) {
  if (found)
    field = found;
}
} // namespace

QCoro::Task<User> LumoraAPI::login(QString email, QString password, StopToken stop) {
  return client_.login(std::move(email), std::move(password), stop);
}

QCoro::Task<void> LumoraAPI::logout(StopToken stop) { return client_.logout(stop); }

QCoro::Task<std::optional<ApiClient::PlatformOrigins>> LumoraAPI::refreshOrigin(StopToken stop) {
  return client_.refreshOrigin(stop);
}

QCoro::Task<User> LumoraAPI::currentUser(StopToken stop) {
  auto reading = client_.get<LumoraWire::SessionResponse>(QStringLiteral("/api/auth/session"), {}, stop);
  const LumoraWire::SessionResponse answer = co_await std::move(reading);
  // A successful answer without a user counts as signed out, so callers handle one kind of failure
  // for both cases.
  if (!answer.user)
    throw ApiError::unauthorized();
  co_return *answer.user;
}

QCoro::Task<QList<Workspace>> LumoraAPI::workspaces(StopToken stop) {
  auto reading = client_.send<LumoraWire::WorkspacesResponse>(QStringLiteral("GET"), QStringLiteral("/api/workspaces"),
                                                              {}, std::nullopt, stop);
  const LumoraWire::WorkspacesResponse answer = co_await std::move(reading);
  co_return answer.workspaces.value_or(QList<Workspace>{});
}

WorkspacePlan LumoraAPI::mergePlan(const JSONValue& effective, const std::optional<JSONValue>& role,
                                   const std::optional<JSONValue>& aiCapabilities,
                                   const std::optional<JSONValue>& callCenterCapabilities) {
  // The effective plan is the base and must be parsed first; the later steps overwrite single
  // fields of it. A role that is missing or not a string leaves the parsed one in place.
  WorkspacePlan plan = WorkspacePlan::parse(effective);
  if (role && role->isObject()) {
    const std::optional<JSONValue> value = role->lookup(u"role");
    if (value && value->isString())
      plan.role = value->stringValue();
  }
  std::optional<JSONValue> ai;
  if (aiCapabilities && aiCapabilities->isObject()) {
    const std::optional<JSONValue> inner = aiCapabilities->lookup(u"capabilities");
    // The flags may be nested or at the top level. {"capabilities":{"ai_agent_enabled":false}}
    // yields the inner object, {"ai_agent_enabled":false} yields itself. Once an inner object is
    // found, flags beside it are not read.
    ai = inner && inner->isObject() ? inner : aiCapabilities;
  }
  apply(plan.aiAgentEnabled, flag(ai, u"ai_agent_enabled"));
  apply(plan.aiCustomerVisible, flag(ai, u"customer_ai_agent_visible"));
  apply(plan.aiAutoAnswer, flag(ai, u"auto_answer_enabled"));
  // This answer is read at its top level, without the unwrapping done for the AI flags.
  apply(plan.callCenterVisible, flag(callCenterCapabilities, u"workspace_call_center_visible"));
  return plan;
}

QCoro::Task<WorkspacePlan> LumoraAPI::plan(QString workspaceId, StopToken stop) {
  // The encoded id is for the two paths; the capability queries below take the raw workspaceId.
  const QString id = ApiClient::percentEncode(workspaceId);
  const QString effectivePath = QStringLiteral("/api/plans/workspace/") + id + QStringLiteral("/effective");
  const QString rolePath = QStringLiteral("/api/workspaces/") + id + QStringLiteral("/role");
  // An id that cannot go in a path stops the plan before any of its four requests.
  ApiClient::checkPath(effectivePath);
  ApiClient::checkPath(rolePath);
  // The four run at once as children of this call: stopping the call stops them all.
  StopSource children;
  // `link` is a named local so that the registration lasts while the requests run. The captured
  // copy is const inside the lambda, hence the second copy to call requestStop on; this relies on
  // copies sharing one stop state.
  StopCallback link = stop.onStop([children] { StopSource(children).requestStop(); });
  const StopToken child = children.token();

  // QCoro tasks start when they are called, so the four requests are under way before the first
  // co_await. Awaiting each one where it is created would run them one after another.
  auto effective = client_.send<JSONValue>(QStringLiteral("GET"), effectivePath, {}, std::nullopt, child);
  auto role = optionalJson(client_, rolePath, {}, child);
  auto ai = optionalJson(client_, QStringLiteral("/api/ai-agent/capabilities"),
                         Query{{QStringLiteral("workspaceId"), workspaceId}}, child);
  auto callCenter = optionalJson(client_, QStringLiteral("/api/call-center/capabilities"),
                                 Query{{QStringLiteral("workspaceId"), workspaceId}}, child);

  std::optional<JSONValue> document;
  // C++ forbids co_await inside a catch handler, so the failure is stored here and rethrown after
  // the remaining tasks have been awaited.
  std::exception_ptr failure;
  try {
    document = co_await std::move(effective);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure)
    children.requestStop(); // the optional requests end, then the failure goes out unchanged
  // Awaited even after a failure, so that no child request is still running when this call ends.
  const std::optional<JSONValue> roleAnswer = co_await std::move(role);
  const std::optional<JSONValue> aiAnswer = co_await std::move(ai);
  const std::optional<JSONValue> callCenterAnswer = co_await std::move(callCenter);
  if (failure)
    std::rethrow_exception(failure);
  // `document` has a value here, since the path that leaves it empty has just rethrown.
  co_return mergePlan(*document, roleAnswer, aiAnswer, callCenterAnswer);
}

QCoro::Task<void> LumoraAPI::uploadAvatar(QByteArray data, QString contentType, QString fileName, StopToken stop) {
  ApiClient::Exchange request;
  request.method = QStringLiteral("POST");
  request.path = QStringLiteral("/api/account/avatar");
  Body body;
  // Base64 is plain ASCII, so fromLatin1 loses nothing. It turns 3 bytes into 4 characters: a 3 MB
  // picture becomes about 4 MB of text.
  body.set(QStringLiteral("data"), QString::fromLatin1(data.toBase64()));
  body.set(QStringLiteral("contentType"), contentType);
  body.set(QStringLiteral("fileName"), fileName);
  request.body = std::move(body);
  request.timeout = 120;
  return client_.perform(std::move(request), stop);
}

// Uses the same path as the upload; the DELETE method alone makes it a removal.
QCoro::Task<void> LumoraAPI::removeAvatar(StopToken stop) {
  ApiClient::Exchange request;
  request.method = QStringLiteral("DELETE");
  request.path = QStringLiteral("/api/account/avatar");
  return client_.perform(std::move(request), stop);
}

QCoro::Task<void> LumoraAPI::sendPasswordReset(QString email, QString locale, StopToken stop) {
  ApiClient::Exchange request;
  request.method = QStringLiteral("POST");
  request.path = QStringLiteral("/api/auth-email/send-reset");
  Body body;
  body.set(QStringLiteral("email"), email);
  body.set(QStringLiteral("locale"), locale);
  request.body = std::move(body);
  return client_.perform(std::move(request), stop);
}
