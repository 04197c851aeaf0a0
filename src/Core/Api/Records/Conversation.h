#pragma once

#include "Core/Api/RecordFields.h"

#include <array>

// The customer or visitor a conversation is with, as a summary.
struct ConversationContact {
  std::optional<QString> name;
  std::optional<QString> email;
  std::optional<QString> avatarUrl;
  std::optional<QString> visitorCode;

  static constexpr auto fields() {
    using C = ConversationContact;
    return std::tuple{JSON::optional("name", &C::name), JSON::optional("email", &C::email),
                      JSON::optional("avatarUrl", &C::avatarUrl), JSON::optional("visitorCode", &C::visitorCode)};
  }
  VANTIK_RECORD(ConversationContact)
};

// A conversation's newest message, reduced to what a list row needs.
struct MessagePreview {
  std::optional<QString> body;
  std::optional<QDateTime> createdAt;
  std::optional<QString> senderType;
  std::optional<QString> senderName;
  std::optional<QString> attachmentKind;
  std::optional<QString> systemKind;
  std::optional<JSONValue> systemMeta;

  static constexpr auto fields() {
    using P = MessagePreview;
    return std::tuple{JSON::optional("body", &P::body),
                      JSON::optional("createdAt", &P::createdAt),
                      JSON::optional("senderType", &P::senderType),
                      JSON::optional("senderName", &P::senderName),
                      JSON::optional("attachmentKind", &P::attachmentKind),
                      JSON::optional("systemKind", &P::systemKind),
                      JSON::optional("systemMeta", &P::systemMeta)};
  }
  VANTIK_RECORD(MessagePreview)
};

// One conversation of the workspace's inbox, identified by id.
struct Conversation {
  QString id;
  QString workspaceId;
  QString status;
  std::optional<QString> contactId;
  std::optional<QString> subject;
  std::optional<QString> assignedTo;
  std::optional<QString> priority;
  std::optional<QStringList> tags;
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> updatedAt;
  std::optional<ConversationContact> contacts;
  std::optional<MessagePreview> lastMessage;
  std::optional<qint64> unreadCount;
  std::optional<QString> aiState;
  std::optional<JSONValue> metadata;
  std::optional<bool> isSpam;
  std::optional<QString> visitorOs;
  std::optional<QString> visitorDevice;
  std::optional<QString> visitorCountryCode;
  std::optional<QString> visitorCountryName;
  std::optional<QString> visitorCity;
  std::optional<QString> visitorRegion;

  // The last message's time, else updatedAt, else createdAt.
  std::optional<QDateTime> lastActivity() const;
  // One of "telegram", "bale", "whatsapp", "instagram", "x", "email", "phone", "widget",
  // from metadata "channel" then "source"; "widget" when neither names one.
  QString channelKey() const;
  // metadata "ai_state" (or "aiState") when it is a string, else aiState.
  std::optional<QString> aiStateValue() const;

  static constexpr auto fields() {
    using C = Conversation;
    return std::tuple{JSON::required("id", &C::id),
                      JSON::required("workspaceId", &C::workspaceId),
                      JSON::required("status", &C::status),
                      JSON::optional("contactId", &C::contactId),
                      JSON::optional("subject", &C::subject),
                      JSON::optional("assignedTo", &C::assignedTo),
                      JSON::optional("priority", &C::priority),
                      JSON::optional("tags", &C::tags),
                      JSON::optional("createdAt", &C::createdAt),
                      JSON::optional("updatedAt", &C::updatedAt),
                      JSON::optional("contacts", &C::contacts),
                      JSON::optional("lastMessage", &C::lastMessage),
                      JSON::lenient<LenientValue::Integer>("unreadCount", &C::unreadCount),
                      JSON::optional("aiState", &C::aiState),
                      JSON::optional("metadata", &C::metadata),
                      JSON::optional("isSpam", &C::isSpam),
                      JSON::optional("visitorOs", &C::visitorOs),
                      JSON::optional("visitorDevice", &C::visitorDevice),
                      JSON::optional("visitorCountryCode", &C::visitorCountryCode),
                      JSON::optional("visitorCountryName", &C::visitorCountryName),
                      JSON::optional("visitorCity", &C::visitorCity),
                      JSON::optional("visitorRegion", &C::visitorRegion)};
  }
  VANTIK_RECORD(Conversation)
};

// The six inbox filters, in this order. The raw value names the cached list
// ("list:" followed by it).
enum class InboxFilter { open, needsHuman, pending, ai, resolved, spam };

QString rawValue(InboxFilter filter);
// Exact, case-sensitive: "NeedsHuman" is needsHuman, "needsHuman" is none.
std::optional<InboxFilter> inboxFilter(QStringView raw);
const std::array<InboxFilter, 6>& allInboxFilters();

// The sidebar's inbox counters; a counter holding none is not 0.
struct SidebarCounts {
  std::optional<qint64> main;
  std::optional<qint64> automated;
  std::optional<qint64> needsHuman;
  std::optional<qint64> spam;

  static constexpr auto fields() {
    using S = SidebarCounts;
    return std::tuple{JSON::lenient<LenientValue::Integer>("main", &S::main),
                      JSON::lenient<LenientValue::Integer>("automated", &S::automated),
                      JSON::lenient<LenientValue::Integer>("needsHuman", &S::needsHuman),
                      JSON::lenient<LenientValue::Integer>("spam", &S::spam)};
  }
  VANTIK_RECORD(SidebarCounts)
};
