/*
 * Reads a workspace's contacts, single contacts, and their conversations and calls. List answers
 * are unwrapped from one-key envelopes, with an absent list read as empty. Fetching one contact is
 * split into a request step and a decoding step, which contact() runs in order. Call history comes
 * in a strict form that throws and a forgiving form built on it.
 */
#include "Core/Api/LumoraAPI.h"

#include "Core/Api/JSON.h"

// The workspace's contacts with their conversation and call histories.
namespace LumoraContactsWire {

// Envelope of the contact list; contacts() turns an absent list into an empty one.
struct ContactsResponse {
  std::optional<QList<Contact>> contacts;
  static constexpr auto fields() { return std::tuple{JSON::optional("contacts", &ContactsResponse::contacts)}; }
  VANTIK_RECORD_CODING(ContactsResponse)
};
VANTIK_DEFINE_RECORD_CODING(ContactsResponse)

struct ContactResponse {
  // Stays optional all the way to the caller, so an answer without a contact gives none instead of
  // an error.
  std::optional<Contact> contact;
  static constexpr auto fields() { return std::tuple{JSON::optional("contact", &ContactResponse::contact)}; }
  VANTIK_RECORD_CODING(ContactResponse)
};
VANTIK_DEFINE_RECORD_CODING(ContactResponse)

struct ContactConversationsResponse {
  std::optional<QList<ContactConversation>> conversations;
  static constexpr auto fields() {
    return std::tuple{JSON::optional("conversations", &ContactConversationsResponse::conversations)};
  }
  VANTIK_RECORD_CODING(ContactConversationsResponse)
};
VANTIK_DEFINE_RECORD_CODING(ContactConversationsResponse)

struct ContactCallsResponse {
  std::optional<QList<ContactCall>> calls;
  static constexpr auto fields() { return std::tuple{JSON::optional("calls", &ContactCallsResponse::calls)}; }
  VANTIK_RECORD_CODING(ContactCallsResponse)
};
VANTIK_DEFINE_RECORD_CODING(ContactCallsResponse)

QString contactPath(const QString& id, QStringView tail = {}) {
  return QStringLiteral("/api/contacts/") + ApiClient::percentEncode(id) + tail.toString();
}

} // namespace LumoraContactsWire

using namespace LumoraContactsWire;

QCoro::Task<QList<Contact>> LumoraAPI::contacts(QString workspaceId, StopToken stop) {
  auto reading =
      client_.send<ContactsResponse>(QStringLiteral("GET"), QStringLiteral("/api/contacts"),
                                     Query{{QStringLiteral("workspace_id"), workspaceId}}, std::nullopt, stop);
  const ContactsResponse answer = co_await std::move(reading);
  co_return answer.contacts.value_or(QList<Contact>{});
}

// Awaits the raw answer from contactAnswer, then decodes it with contactFrom. The same id must go
// to both, since each builds the path from it.
QCoro::Task<std::optional<Contact>> LumoraAPI::contact(QString contactId, StopToken stop) {
  auto exchanging = contactAnswer(contactId, stop);
  const ApiClient::Answer answer = co_await std::move(exchanging);
  co_return contactFrom(answer, contactId);
}

// Returns the undecoded answer with its data and status. Only the path is set, leaving the method
// at the exchange's default.
QCoro::Task<ApiClient::Answer> LumoraAPI::contactAnswer(QString contactId, StopToken stop) {
  ApiClient::Exchange request;
  request.path = contactPath(contactId);
  return client_.exchange(std::move(request), stop);
}

// Makes no request. The id serves only to rebuild the path that decodeAnswer takes along with the
// data and status.
std::optional<Contact> LumoraAPI::contactFrom(const ApiClient::Answer& answer, const QString& contactId) {
  return ApiClient::decodeAnswer<ContactResponse>(answer.data, answer.status, contactPath(contactId)).contact;
}

// Only the contact id is sent, without a workspace.
QCoro::Task<QList<ContactConversation>> LumoraAPI::contactConversations(QString contactId, StopToken stop) {
  auto reading = client_.send<ContactConversationsResponse>(
      QStringLiteral("GET"), contactPath(contactId, u"/conversations"), {}, std::nullopt, stop);
  const ContactConversationsResponse answer = co_await std::move(reading);
  co_return answer.conversations.value_or(QList<ContactConversation>{});
}

QCoro::Task<QList<ContactCall>> LumoraAPI::contactCallHistory(QString workspaceId, QString contactId, StopToken stop) {
  // The whole envelope is optional here, unlike in the other lists, so an answer with no envelope
  // at all can be represented.
  auto reading = client_.send<std::optional<ContactCallsResponse>>(
      QStringLiteral("GET"),
      QStringLiteral("/api/workspace-integrations/") + ApiClient::percentEncode(workspaceId) +
          QStringLiteral("/contacts/") + ApiClient::percentEncode(contactId) + QStringLiteral("/calls"),
      {}, std::nullopt, stop);
  const std::optional<ContactCallsResponse> answer = co_await std::move(reading);
  // An absent envelope and an envelope without calls both end as an empty list; request failures
  // still throw.
  if (answer && answer->calls)
    co_return *answer->calls;
  co_return QList<ContactCall>{};
}

QCoro::Task<QList<ContactCall>> LumoraAPI::contactCalls(QString workspaceId, QString contactId, StopToken stop) {
  // Decorates the contact's profile: any failure shows as no calls.
  try {
    // The await must stay inside the try block: returning the task directly would let its
    // exception surface in the caller, past the catch. Callers that must tell a failure from an
    // empty history need contactCallHistory.
    auto reading = contactCallHistory(workspaceId, contactId, stop);
    QList<ContactCall> calls = co_await std::move(reading);
    co_return calls;
  } catch (const std::exception&) {
  }
  co_return QList<ContactCall>{};
}
