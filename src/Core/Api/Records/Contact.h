/*
 * Declares a contact and the entries of its conversation and call history, each with a table that
 * ties record keys to members. The macro closing each struct declares the coding functions, == and
 * qHash, and all of them work from that table. In each record only id is required; other keys may
 * be missing or null. Counts and durations are converted leniently, so a bad number never costs
 * the whole entry.
 */
#pragma once

#include "Core/Api/RecordFields.h"

// A person known to the workspace, identified by id.
struct Contact {
  // Required: a contact whose id is missing, null or not a text fails to decode.
  QString id;
  std::optional<QString> workspaceId;
  std::optional<QString> name;
  std::optional<QString> email;
  std::optional<QString> phone;
  std::optional<QString> avatarUrl;
  std::optional<QString> visitorCode;
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> updatedAt;
  std::optional<QString> notes;
  // None means the key was missing or null, which stays distinct from an empty list. A value of
  // another kind fails the contact, because the rule is optional and not tolerant.
  std::optional<QStringList> tags;
  // Kept as a JSON value instead of a fixed set of members; metaString reads single texts out of
  // it on demand.
  std::optional<JSONValue> metadata;

  // A text member of metadata (the key, or its camelCase form when the key is absent),
  // trimmed of white space and line breaks; none when not a text or empty.
  std::optional<QString> metaString(QStringView key) const;

  // A new member needs an entry here too. Without one it still compiles, but it is not decoded or
  // encoded, and two contacts differing only in it compare equal.
  static constexpr auto fields() {
    using C = Contact;
    return std::tuple{JSON::required("id", &C::id),
                      JSON::optional("workspaceId", &C::workspaceId),
                      JSON::optional("name", &C::name),
                      JSON::optional("email", &C::email),
                      JSON::optional("phone", &C::phone),
                      JSON::optional("avatarUrl", &C::avatarUrl),
                      JSON::optional("visitorCode", &C::visitorCode),
                      JSON::optional("createdAt", &C::createdAt),
                      JSON::optional("updatedAt", &C::updatedAt),
                      JSON::optional("notes", &C::notes),
                      JSON::optional("tags", &C::tags),
                      JSON::optional("metadata", &C::metadata)};
  }
  VANTIK_RECORD(Contact)
};

// One conversation in a contact's history.
struct ContactConversation {
  QString id;
  std::optional<QString> status;
  std::optional<QString> subject;
  std::optional<QString> aiState;
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> updatedAt;
  // Separate from handledByOperator: the record does not force the two flags to disagree, and none
  // means not stated rather than false.
  std::optional<bool> handledByAi;
  std::optional<bool> handledByOperator;
  std::optional<QString> operatorName;
  std::optional<QString> operatorAvatar;
  std::optional<QString> lastMessageBody;
  // Lenient: a value that cannot be converted gives none, and none is encoded as null.
  std::optional<qint64> messageCount;

  static constexpr auto fields() {
    using C = ContactConversation;
    return std::tuple{JSON::required("id", &C::id),
                      JSON::optional("status", &C::status),
                      JSON::optional("subject", &C::subject),
                      JSON::optional("aiState", &C::aiState),
                      JSON::optional("createdAt", &C::createdAt),
                      JSON::optional("updatedAt", &C::updatedAt),
                      JSON::optional("handledByAi", &C::handledByAi),
                      JSON::optional("handledByOperator", &C::handledByOperator),
                      JSON::optional("operatorName", &C::operatorName),
                      JSON::optional("operatorAvatar", &C::operatorAvatar),
                      JSON::optional("lastMessageBody", &C::lastMessageBody),
                      JSON::lenient<LenientValue::Integer>("messageCount", &C::messageCount)};
  }
  VANTIK_RECORD(ContactConversation)
};

// One voice or video call in a contact's history.
struct ContactCall {
  QString id;
  std::optional<QString> callType;  // "video"; else voice
  std::optional<QString> direction; // "outbound"; another non-empty value is incoming
  std::optional<QString> state;     // "missed", "no_answer", "rejected", "failed", "cancelled": not answered
  // Like waitSeconds, none when unknown, which is not the same as a call of 0 seconds.
  std::optional<qint64> durationSeconds;
  std::optional<qint64> waitSeconds;
  std::optional<QDateTime> createdAt;
  std::optional<QString> agentName;
  std::optional<QString> agentAvatar;
  std::optional<bool> recordingAvailable;
  std::optional<QString> conversationId;

  // Entry order is also the order in which fields are compared and hashed.
  static constexpr auto fields() {
    using C = ContactCall;
    return std::tuple{JSON::required("id", &C::id),
                      JSON::optional("callType", &C::callType),
                      JSON::optional("direction", &C::direction),
                      JSON::optional("state", &C::state),
                      JSON::lenient<LenientValue::Integer>("durationSeconds", &C::durationSeconds),
                      JSON::lenient<LenientValue::Integer>("waitSeconds", &C::waitSeconds),
                      JSON::optional("createdAt", &C::createdAt),
                      JSON::optional("agentName", &C::agentName),
                      JSON::optional("agentAvatar", &C::agentAvatar),
                      JSON::optional("recordingAvailable", &C::recordingAvailable),
                      JSON::optional("conversationId", &C::conversationId)};
  }
  VANTIK_RECORD(ContactCall)
};
