/*
 * Describes the people currently on a website and the answer to opening a chat with one of them.
 * LiveVisitor is the root: it holds the location, contact and conversation as optional nested
 * records, which are therefore declared before it. Each struct lists its JSON keys in fields(),
 * and only the ids of a visitor, contact and conversation are required. Apart from
 * VisitorContact::code(), the structs carry data without logic.
 */
#pragma once

#include "Core/Api/RecordFields.h"

// Where a live visitor is.
struct VisitorGeoInfo {
  std::optional<QString> country;
  std::optional<QString> countryCode;
  std::optional<QString> region;
  std::optional<QString> city;
  // Latitude and longitude are read independently, so one can be present without the other. Check
  // both before using them as a position.
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::optional<QString> source;

  static constexpr auto fields() {
    using G = VisitorGeoInfo;
    return std::tuple{JSON::optional("country", &G::country),
                      JSON::optional("countryCode", &G::countryCode),
                      JSON::optional("region", &G::region),
                      JSON::optional("city", &G::city),
                      JSON::lenient<LenientValue::Number>("latitude", &G::latitude),
                      JSON::lenient<LenientValue::Number>("longitude", &G::longitude),
                      JSON::optional("source", &G::source)};
  }
  VANTIK_RECORD(VisitorGeoInfo)
};

// The contact a live visitor is linked to.
struct VisitorContact {
  QString id;
  std::optional<QString> name;
  std::optional<QString> email;
  std::optional<QString> avatarUrl;
  // Preferred by code(), but a value of only spaces and tabs counts as missing there and leads on
  // to metadata.
  std::optional<QString> visitorCode;
  // Kept as raw JSON because its shape is not fixed here. code() looks into it only when it is an
  // object.
  std::optional<JSONValue> metadata;

  // The visitor's short code: visitorCode trimmed of blanks, else metadata "anon_code"
  // (or "anonCode" when that key is absent) trimmed; none when empty.
  std::optional<QString> code() const;

  static constexpr auto fields() {
    using C = VisitorContact;
    return std::tuple{JSON::required("id", &C::id),
                      JSON::optional("name", &C::name),
                      JSON::optional("email", &C::email),
                      JSON::optional("avatarUrl", &C::avatarUrl),
                      JSON::optional("visitorCode", &C::visitorCode),
                      JSON::optional("metadata", &C::metadata)};
  }
  VANTIK_RECORD(VisitorContact)
};

// The conversation that exists with a live visitor.
struct VisitorConversation {
  // Required within the conversation, although the conversation itself is optional in LiveVisitor.
  QString id;
  std::optional<QString> status;
  std::optional<QString> subject;

  static constexpr auto fields() {
    using C = VisitorConversation;
    return std::tuple{JSON::required("id", &C::id), JSON::optional("status", &C::status),
                      JSON::optional("subject", &C::subject)};
  }
  VANTIK_RECORD(VisitorConversation)
};

// One visit of one person to the workspace's website, identified by id (the visitor
// session).
struct LiveVisitor {
  QString id;
  // Distinct from id, which names the visit, and possibly none, so it cannot replace id as a key.
  std::optional<QString> visitorId;
  std::optional<QString> workspaceId;
  std::optional<QString> status; // "online", "idle"; anything else is offline
  std::optional<QString> currentPage;
  std::optional<QDateTime> lastActivityAt;
  std::optional<QDateTime> startedAt;
  std::optional<QString> browser;
  std::optional<QString> device;
  std::optional<QString> os;
  std::optional<QString> referrer;
  // None means no location was given; a present value can still have every one of its own fields
  // empty.
  std::optional<VisitorGeoInfo> geo;
  std::optional<QString> ipDisplay;
  std::optional<bool> ipLocked;
  std::optional<VisitorContact> contact;
  std::optional<VisitorConversation> conversation;

  static constexpr auto fields() {
    using V = LiveVisitor;
    // The id is the one required key, so code that shows a visitor has to cope with none in all
    // the other fields.
    return std::tuple{JSON::required("id", &V::id),
                      JSON::optional("visitorId", &V::visitorId),
                      JSON::optional("workspaceId", &V::workspaceId),
                      JSON::optional("status", &V::status),
                      JSON::optional("currentPage", &V::currentPage),
                      JSON::optional("lastActivityAt", &V::lastActivityAt),
                      JSON::optional("startedAt", &V::startedAt),
                      JSON::optional("browser", &V::browser),
                      JSON::optional("device", &V::device),
                      JSON::optional("os", &V::os),
                      JSON::optional("referrer", &V::referrer),
                      JSON::optional("geo", &V::geo),
                      JSON::optional("ipDisplay", &V::ipDisplay),
                      JSON::optional("ipLocked", &V::ipLocked),
                      JSON::optional("contact", &V::contact),
                      JSON::optional("conversation", &V::conversation)};
  }
  VANTIK_RECORD(LiveVisitor)
};

// The answer to starting a chat with a live visitor.
struct StartChatResult {
  // Three states: none means that the answer did not say, which is not the same as false.
  std::optional<bool> ok;
  std::optional<QString> conversationId;
  std::optional<bool> created;

  static constexpr auto fields() {
    using R = StartChatResult;
    // Nothing is required, so conversationId has to be checked before use even when ok is true.
    return std::tuple{JSON::optional("ok", &R::ok), JSON::optional("conversationId", &R::conversationId),
                      JSON::optional("created", &R::created)};
  }
  VANTIK_RECORD(StartChatResult)
};
