/*
 * Reads one workspace's inbox data through client_ and turns the answers into values a caller can
 * use directly. The inbox list takes a filter, mapped to fixed query items, and the etag of an
 * earlier read, so that an unchanged list need not be decoded again. The plug-in catalog is read
 * as loose JSON and reduced to keys, while the other reads decode into declared types. Missing
 * lists come back empty, but failed requests reach the caller as exceptions. The methods store
 * nothing between calls: the caller holds the etag.
 */
#include "Core/Api/LumoraAPI.h"

#include "Core/Api/JSON.h"

#include <array>

// Inbox lists, the sidebar counters, the plug-in inboxes and the workspace members.
namespace LumoraConversationsWire {

// The list is optional so that an answer without the key still decodes; conversations() then gives
// an empty list.
struct ConversationsResponse {
  std::optional<QList<Conversation>> conversations;
  static constexpr auto fields() {
    return std::tuple{JSON::optional("conversations", &ConversationsResponse::conversations)};
  }
  VANTIK_RECORD_CODING(ConversationsResponse)
};
VANTIK_DEFINE_RECORD_CODING(ConversationsResponse)

struct MembersResponse {
  std::optional<QList<WorkspaceMember>> members;
  static constexpr auto fields() { return std::tuple{JSON::optional("members", &MembersResponse::members)}; }
  VANTIK_RECORD_CODING(MembersResponse)
};
VANTIK_DEFINE_RECORD_CODING(MembersResponse)

// The fixed query items that follow the workspace in each inbox list request.
Query filterItems(InboxFilter filter) {
  // Statuses that belong together travel as one comma-separated value, so resolved asks for
  // "resolved,closed" in a single item. ai and spam send no status and so do not narrow by it.
  switch (filter) {
  case InboxFilter::open:
    return {{QStringLiteral("queue"), QStringLiteral("main")}, {QStringLiteral("status"), QStringLiteral("open")}};
  case InboxFilter::needsHuman:
    return {{QStringLiteral("queue"), QStringLiteral("main")},
            {QStringLiteral("status"), QStringLiteral("open,pending,resolved")},
            {QStringLiteral("needs_human"), QStringLiteral("true")}};
  case InboxFilter::pending:
    return {{QStringLiteral("queue"), QStringLiteral("main")}, {QStringLiteral("status"), QStringLiteral("pending")}};
  case InboxFilter::ai:
    return {{QStringLiteral("queue"), QStringLiteral("automated")}};
  case InboxFilter::resolved:
    return {{QStringLiteral("queue"), QStringLiteral("main")},
            {QStringLiteral("status"), QStringLiteral("resolved,closed")}};
  case InboxFilter::spam:
    return {{QStringLiteral("queue"), QStringLiteral("spam")}};
  }
  // Reached only by a value outside the cases above; the request then carries the workspace alone.
  return {};
}

// A missing value counts as false, so a lookup result can be passed straight in.
bool isTrue(const std::optional<JSONValue>& v) { return v && v->boolValue() == true; }

// The plug-in's key: its slug, else its text id; trimmed and lower-cased.
std::optional<QString> pluginKey(const JSONValue& element) {
  // A slug that is absent, not a string or blank after trimming falls through to the id: slug "  "
  // with id " Chat " gives "chat".
  for (const QStringView name : {QStringView(u"slug"), QStringView(u"id")}) {
    const std::optional<JSONValue> v = element.lookup(name);
    if (v && v->isString()) {
      const QString key = v->stringValue()->trimmed();
      if (!key.isEmpty())
        return key.toLower();
    }
  }
  return std::nullopt;
}

} // namespace LumoraConversationsWire

using namespace LumoraConversationsWire;

QCoro::Task<LumoraAPI::ConversationList> LumoraAPI::conversations(QString workspaceId, InboxFilter filter,
                                                                  std::optional<QString> etag, StopToken stop) {
  Query query{{QStringLiteral("workspace_id"), workspaceId}};
  query.append(filterItems(filter));
  auto reading = client_.conditionalGet(QStringLiteral("/api/conversations"), std::move(query), etag, stop);
  const ApiClient::Conditional answer = co_await std::move(reading);
  // Unchanged is reported as no list at all, which differs from an empty list: the caller must go
  // on using the copy that belongs to this etag.
  if (answer.notModified)
    co_return ConversationList{std::nullopt, answer.etag};
  // An empty list answer is an empty list, not a failure.
  const QByteArray text = answer.data.isEmpty() ? QByteArrayLiteral("{}") : answer.data;
  ConversationsResponse decoded;
  try {
    decoded = JSON::decode<ConversationsResponse>(text);
  } catch (const JSON::DecodingError& e) {
    // The decoder's exception is turned into an ApiError, so a malformed answer reaches callers as
    // the same type as other API failures.
    throw ApiError::decoding(200, e.description());
  }
  co_return ConversationList{decoded.conversations.value_or(QList<Conversation>{}), answer.etag};
}

// Not a coroutine itself: it returns the client's task, so the result and any failure pass through
// unchanged.
QCoro::Task<SidebarCounts> LumoraAPI::sidebarCounts(QString workspaceId, QString scope, StopToken stop) {
  return client_.send<SidebarCounts>(
      QStringLiteral("GET"), QStringLiteral("/api/conversations/inbox-counts"),
      Query{{QStringLiteral("workspace_id"), workspaceId}, {QStringLiteral("scope"), scope}}, std::nullopt, stop);
}

// Keeps installed entries that support an inbox and are not barred by the plan, in catalog order.
// An answer without an items array gives an empty list, while a failed request throws.
QCoro::Task<QStringList> LumoraAPI::pluginInboxes(QString workspaceId, StopToken stop) {
  auto reading = client_.send<JSONValue>(QStringLiteral("GET"), QStringLiteral("/api/plugins/catalog"),
                                         Query{{QStringLiteral("workspace_id"), workspaceId}}, std::nullopt, stop);
  const JSONValue answer = co_await std::move(reading);
  QStringList keys;
  const std::optional<JSONValue> items = answer.lookup(u"items");
  if (!items || !items->isArray())
    co_return keys;
  for (const JSONValue& element : items->elements()) {
    if (!element.isObject() || !isTrue(element.lookup(u"installed")))
      continue;
    // The second spelling is read only when the first is absent, so supportsInbox false wins over
    // supports_inbox true.
    std::optional<JSONValue> inbox = element.lookup(u"supportsInbox");
    if (!inbox)
      inbox = element.lookup(u"supports_inbox");
    if (!isTrue(inbox))
      continue;
    std::optional<JSONValue> allowed = element.lookup(u"planAllowed");
    if (!allowed)
      allowed = element.lookup(u"plan_allowed");
    // Only an explicit false bars the entry; one that says nothing about the plan passes.
    if (allowed && allowed->boolValue() == false)
      continue;
    const std::optional<QString> key = pluginKey(element);
    // Keys are compared after lower-casing, so "Chat" and "chat" give one entry, at the place of
    // the first.
    if (key && !keys.contains(*key))
      keys.append(*key);
  }
  co_return keys;
}

QCoro::Task<QList<WorkspaceMember>> LumoraAPI::members(QString workspaceId, StopToken stop) {
  // The query name here is workspaceId, unlike the workspace_id of the other requests above.
  auto reading = client_.send<MembersResponse>(QStringLiteral("GET"), QStringLiteral("/api/workspace-members"),
                                               Query{{QStringLiteral("workspaceId"), workspaceId}}, std::nullopt, stop);
  const MembersResponse answer = co_await std::move(reading);
  co_return answer.members.value_or(QList<WorkspaceMember>{});
}
