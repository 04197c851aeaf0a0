/*
 * Value records for the team answers: colleagues with their last message, one-to-one messages,
 * presence and workspace members. Each struct lists its JSON keys once in fields(), pairing a key
 * with a member pointer and a rule for bad input. A required key must be there and readable, an
 * optional one may be missing but fails the answer when its kind is wrong, and a lenient number in
 * an unexpected form is simply absent. A record used as a member, such as lastMessage, must be
 * complete before the struct that holds it.
 */
#pragma once

#include "Core/Api/Records/Message.h"
#include "Core/Api/RecordFields.h"

// The last message between the signed-in user and one colleague.
struct ColleagueLastMessage {
  // No key here is required, so an object without any of them still gives a value; that is not the
  // same as a colleague whose lastMessage is unset.
  std::optional<QString> body;
  std::optional<QDateTime> createdAt; // none counts as older than any
  // Unset is not false: it means the answer gave no direction.
  std::optional<bool> outgoing;
  std::optional<QString> attachmentKind;

  static constexpr auto fields() {
    using L = ColleagueLastMessage;
    return std::tuple{JSON::optional("body", &L::body), JSON::optional("createdAt", &L::createdAt),
                      JSON::optional("outgoing", &L::outgoing), JSON::optional("attachmentKind", &L::attachmentKind)};
  }
  VANTIK_RECORD(ColleagueLastMessage)
};

// A workspace member the signed-in user can chat with, identified by userId.
struct Colleague {
  QString userId;
  std::optional<QString> role;
  std::optional<QString> fullName;
  std::optional<QString> email;
  std::optional<QString> avatarUrl;
  std::optional<qint64> unread; // none and below 1: nothing unread
  std::optional<ColleagueLastMessage> lastMessage;

  static constexpr auto fields() {
    using C = Colleague;
    // unread is the one lenient field: a count in an unexpected form becomes none, while a wrong
    // kind in role or email fails the record.
    return std::tuple{
        JSON::required("userId", &C::userId),          JSON::optional("role", &C::role),
        JSON::optional("fullName", &C::fullName),      JSON::optional("email", &C::email),
        JSON::optional("avatarUrl", &C::avatarUrl),    JSON::lenient<LenientValue::Integer>("unread", &C::unread),
        JSON::optional("lastMessage", &C::lastMessage)};
  }
  VANTIK_RECORD(Colleague)
};

// The answer of the colleague list.
struct ColleaguesResponse {
  // None means the answer had no list, which differs from an empty list; test it before
  // dereferencing.
  std::optional<QList<Colleague>> colleagues;
  // Taken from the answer as its own number, not summed here from the colleagues' unread counts.
  std::optional<qint64> totalUnread;
  std::optional<QString> me;

  static constexpr auto fields() {
    using R = ColleaguesResponse;
    return std::tuple{JSON::optional("colleagues", &R::colleagues),
                      JSON::lenient<LenientValue::Integer>("totalUnread", &R::totalUnread),
                      JSON::optional("me", &R::me)};
  }
  VANTIK_RECORD_CODING(ColleaguesResponse)
};

// One message of a one-to-one thread between two members, identified by id.
struct TeamMessage {
  // id and senderId are the only required keys, so a message with neither body nor attachment
  // still decodes.
  QString id;
  QString senderId;
  std::optional<QString> recipientId;
  std::optional<QString> body;
  std::optional<MessageAttachment> attachment;
  std::optional<QDateTime> readAt;
  std::optional<QDateTime> createdAt;

  static constexpr auto fields() {
    using M = TeamMessage;
    return std::tuple{JSON::required("id", &M::id),
                      JSON::required("senderId", &M::senderId),
                      JSON::optional("recipientId", &M::recipientId),
                      JSON::optional("body", &M::body),
                      JSON::optional("attachment", &M::attachment),
                      JSON::optional("readAt", &M::readAt),
                      JSON::optional("createdAt", &M::createdAt)};
  }
  VANTIK_RECORD(TeamMessage)
};

// The answer of the thread request.
struct TeamThread {
  std::optional<QList<TeamMessage>> messages;
  std::optional<QString> me;

  static constexpr auto fields() {
    return std::tuple{JSON::optional("messages", &TeamThread::messages), JSON::optional("me", &TeamThread::me)};
  }
  VANTIK_RECORD_CODING(TeamThread)
};

// The presence of one workspace member; holders key it by userId.
struct TeamPresence {
  // The only required key. A record with nothing else still decodes, so readers must handle every
  // other field being unset.
  QString userId;
  // Kept as free text like the other state fields, so a word the client does not know decodes
  // unchanged instead of failing.
  std::optional<QString> state;
  std::optional<QString> presenceState;
  std::optional<QString> customerAvailability;
  std::optional<QString> manual;
  std::optional<bool> connected;
  std::optional<QString> reason;
  std::optional<QDateTime> lastSeenAt;
  std::optional<QDateTime> lastActivityAt;
  std::optional<QString> fullName;
  std::optional<QString> email;
  std::optional<QString> avatarUrl;

  static constexpr auto fields() {
    using P = TeamPresence;
    return std::tuple{JSON::required("userId", &P::userId),
                      JSON::optional("state", &P::state),
                      JSON::optional("presenceState", &P::presenceState),
                      JSON::optional("customerAvailability", &P::customerAvailability),
                      JSON::optional("manual", &P::manual),
                      JSON::optional("connected", &P::connected),
                      JSON::optional("reason", &P::reason),
                      JSON::optional("lastSeenAt", &P::lastSeenAt),
                      JSON::optional("lastActivityAt", &P::lastActivityAt),
                      JSON::optional("fullName", &P::fullName),
                      JSON::optional("email", &P::email),
                      JSON::optional("avatarUrl", &P::avatarUrl)};
  }
  VANTIK_RECORD(TeamPresence)
};

// One member of the workspace, identified by id.
struct WorkspaceMember {
  // id and userId are separate keys and both are required; displayName() falls back to userId, not
  // to id.
  QString id;
  QString userId;
  std::optional<QString> role;
  // The key is optional and not lenient, so a value of the wrong kind fails the member instead of
  // quietly reading as not suspended.
  std::optional<QDateTime> suspendedAt; // present: suspended
  std::optional<MemberProfile> profile;
  std::optional<QStringList> departmentNames;

  // The profile's non-empty full name, else its e-mail (even empty), else userId.
  QString displayName() const;

  static constexpr auto fields() {
    using W = WorkspaceMember;
    return std::tuple{JSON::required("id", &W::id),           JSON::required("userId", &W::userId),
                      JSON::optional("role", &W::role),       JSON::optional("suspendedAt", &W::suspendedAt),
                      JSON::optional("profile", &W::profile), JSON::optional("departmentNames", &W::departmentNames)};
  }
  VANTIK_RECORD(WorkspaceMember)
};
