#pragma once

#include "Core/Api/RecordFields.h"

// One file attached to a message (or to a team message), identified by id.
struct MessageAttachment {
  QString id;
  std::optional<QString> fileName;
  std::optional<QString> mimeType;
  std::optional<qint64> sizeBytes;
  std::optional<QString> kind; // "image", "audio", "video", "file"; else go by the MIME type

  static constexpr auto fields() {
    using A = MessageAttachment;
    return std::tuple{JSON::required("id", &A::id), JSON::optional("fileName", &A::fileName),
                      JSON::optional("mimeType", &A::mimeType),
                      JSON::lenient<LenientValue::Int64>("sizeBytes", &A::sizeBytes), JSON::optional("kind", &A::kind)};
  }
  VANTIK_RECORD(MessageAttachment)
};
Q_DECLARE_TYPEINFO(MessageAttachment, Q_RELOCATABLE_TYPE);

// One message of a conversation's thread, identified by id. Only a missing or unreadable
// id fails it: every other field falls back to none or its default on a bad value, and
// an attachment that cannot be read is left out while the others stay.
struct Message {
  QString id;
  std::optional<QString> conversationId;
  QString senderType = QStringLiteral("contact");
  QString body;
  std::optional<QString> senderId;
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> updatedAt;
  std::optional<QString> senderName;
  std::optional<QString> senderAvatar;
  std::optional<QList<MessageAttachment>> attachments;
  std::optional<JSONValue> metadata;

  // "agent", "ai" and "bot" (exactly) stand on the operator's side of the thread.
  bool isOutgoing() const;

  static constexpr auto fields() {
    using M = Message;
    return std::tuple{JSON::required("id", &M::id),
                      JSON::tolerant("conversationId", &M::conversationId),
                      JSON::tolerant("senderType", &M::senderType),
                      JSON::tolerant("body", &M::body),
                      JSON::tolerant("senderId", &M::senderId),
                      JSON::tolerant("createdAt", &M::createdAt),
                      JSON::tolerant("updatedAt", &M::updatedAt),
                      JSON::tolerant("senderName", &M::senderName),
                      JSON::tolerant("senderAvatar", &M::senderAvatar),
                      JSON::tolerantEach("attachments", &M::attachments),
                      JSON::tolerant("metadata", &M::metadata)};
  }
  VANTIK_RECORD(Message)
};
// Every member is relocatable, so a growing thread moves its messages as bytes.
Q_DECLARE_TYPEINFO(Message, Q_RELOCATABLE_TYPE);

struct SenderType {
  // False for none; true exactly for "agent", "ai" and "bot".
  static bool isOperatorSide(const std::optional<QString>& senderType);
};

// The public profile of a workspace member.
struct MemberProfile {
  std::optional<QString> id;
  std::optional<QString> fullName;
  std::optional<QString> email;
  std::optional<QString> avatarUrl;

  static constexpr auto fields() {
    using P = MemberProfile;
    return std::tuple{JSON::optional("id", &P::id), JSON::optional("fullName", &P::fullName),
                      JSON::optional("email", &P::email), JSON::optional("avatarUrl", &P::avatarUrl)};
  }
  VANTIK_RECORD(MemberProfile)
};

// A note the operators keep on a conversation, identified by id.
struct ConversationNote {
  QString id;
  QString body;
  std::optional<QString> authorId;
  std::optional<MemberProfile> author;
  std::optional<QDateTime> createdAt;

  static constexpr auto fields() {
    using N = ConversationNote;
    return std::tuple{JSON::required("id", &N::id), JSON::required("body", &N::body),
                      JSON::optional("authorId", &N::authorId), JSON::optional("author", &N::author),
                      JSON::optional("createdAt", &N::createdAt)};
  }
  VANTIK_RECORD(ConversationNote)
};

// A saved reply of the workspace, identified by id.
struct CannedResponse {
  QString id;
  QString shortcut;
  QString title;
  QString body;
  std::optional<QString> locale;
  std::optional<qint64> usageCount;

  static constexpr auto fields() {
    using R = CannedResponse;
    return std::tuple{
        JSON::required("id", &R::id),         JSON::required("shortcut", &R::shortcut),
        JSON::required("title", &R::title),   JSON::required("body", &R::body),
        JSON::optional("locale", &R::locale), JSON::lenient<LenientValue::Integer>("usageCount", &R::usageCount)};
  }
  VANTIK_RECORD(CannedResponse)
};
