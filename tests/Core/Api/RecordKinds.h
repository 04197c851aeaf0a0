/*
 * Lets a table-driven test choose a record type by a string in its row. recordKinds() maps the
 * type's name to outcomeOf, which turns a decoding failure into data, and comparableKinds() maps
 * it to compare, which reports equality and hash agreement. roundTrips() takes the type as a
 * template argument instead. compare and roundTrips let a DecodingError pass to the caller, so
 * their input has to be valid for the type. parseJson and compact carry JSON between table text
 * and values.
 */
#pragma once

// Test helper: every record kind by name, decoded from JSON bytes to its encoded
// (cache) form or to the decoding error, so that tables can hold plain JSON.

#include "Core/Api/JSON.h"
#include "Core/Api/Records/Availability.h"
#include "Core/Api/Records/CallCenter.h"
#include "Core/Api/Records/CallSession.h"
#include "Core/Api/Records/Contact.h"
#include "Core/Api/Records/Conversation.h"
#include "Core/Api/Records/Email.h"
#include "Core/Api/Records/Engagement.h"
#include "Core/Api/Records/LiveVisitor.h"
#include "Core/Api/Records/MediaConnection.h"
#include "Core/Api/Records/Message.h"
#include "Core/Api/Records/PageHistory.h"
#include "Core/Api/Records/RealtimeCredentials.h"
#include "Core/Api/Records/Session.h"
#include "Core/Api/Records/Team.h"
#include "Core/Api/Records/VisitorProfile.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <optional>

namespace testing {

// Either `encoded` is set and both strings are empty, or it is empty and both strings come from
// the error. outcomeOf fills the fields by position, so their order matters.
struct Outcome {
  std::optional<QJsonValue> encoded; // set when decoding succeeded
  QString error;                     // "<kind> <path>" when it failed
  QString description;
};

// Only DecodingError becomes an Outcome; any other exception leaves the function and fails the
// test that called it.
template <class T> Outcome outcomeOf(const QByteArray& json) {
  try {
    return {JSON::encode(JSON::decode<T>(json)), {}, {}};
  } catch (const JSON::DecodingError& e) {
    // Kind and path are joined by one space, so a table can state the expected failure as a single
    // string.
    return {std::nullopt, JSON::decodingKindName(e.kind()) + u' ' + e.path(), e.description()};
  }
}

// Decode, encode, decode again: the second record must equal the first.
template <class T> bool roundTrips(const QByteArray& json) {
  // Bad input throws here and is not reported as false.
  const T first = JSON::decode<T>(json);
  const T second = JSON::decode<T>(JSON::encode(first));
  // Compares the encoded forms, so T needs no operator== for this check.
  return JSON::encode(first) == JSON::encode(second);
}

// Each key is the exact name of the C++ type. Looking up an unknown name with value() gives an
// empty std::function, which throws std::bad_function_call when called. A new record type needs
// its header above and a line here.
inline const QHash<QString, std::function<Outcome(const QByteArray&)>>& recordKinds() {
  // Built at the first call and then shared: the function is inline, so all translation units of a
  // program use this one table.
  static const QHash<QString, std::function<Outcome(const QByteArray&)>> kinds = {
      {"Conversation", outcomeOf<Conversation>},
      {"EmailThreadSummary", outcomeOf<EmailThreadSummary>},
      {"EmailMessageView", outcomeOf<EmailMessageView>},
      {"MailboxConnection", outcomeOf<MailboxConnection>},
      {"ConversationContact", outcomeOf<ConversationContact>},
      {"MessagePreview", outcomeOf<MessagePreview>},
      {"SidebarCounts", outcomeOf<SidebarCounts>},
      {"Message", outcomeOf<Message>},
      {"MessageAttachment", outcomeOf<MessageAttachment>},
      {"ConversationNote", outcomeOf<ConversationNote>},
      {"MemberProfile", outcomeOf<MemberProfile>},
      {"CannedResponse", outcomeOf<CannedResponse>},
      {"User", outcomeOf<User>},
      {"Account", outcomeOf<Account>},
      {"AccountProfile", outcomeOf<AccountProfile>},
      {"Workspace", outcomeOf<Workspace>},
      {"NotificationPrefs", outcomeOf<NotificationPrefs>},
      {"RealtimeConnect", outcomeOf<RealtimeConnect>},
      {"RealtimeSubscribe", outcomeOf<RealtimeSubscribe>},
      {"CallSession", outcomeOf<CallSession>},
      {"QueueEntry", outcomeOf<QueueEntry>},
      {"CallInvitation", outcomeOf<CallInvitation>},
      {"CallAccept", outcomeOf<CallAccept>},
      {"CallConnect", outcomeOf<CallConnect>},
      {"CallToken", outcomeOf<CallToken>},
      {"TurnServer", outcomeOf<TurnServer>},
      {"CallCenterOverview", outcomeOf<CallCenterOverview>},
      {"CallProvider", outcomeOf<CallProvider>},
      {"CallDetail", outcomeOf<CallDetail>},
      {"CallEvent", outcomeOf<CallEvent>},
      {"CallNote", outcomeOf<CallNote>},
      {"CallDepartment", outcomeOf<CallDepartment>},
      {"CallAgentPresence", outcomeOf<CallAgentPresence>},
      {"AgentCallStatus", outcomeOf<AgentCallStatus>},
      {"Availability", outcomeOf<Availability>},
      {"AvailabilityPrefs", outcomeOf<AvailabilityPrefs>},
      {"AvailabilityStatus", outcomeOf<AvailabilityStatus>},
      {"Colleague", outcomeOf<Colleague>},
      {"ColleagueLastMessage", outcomeOf<ColleagueLastMessage>},
      {"ColleaguesResponse", outcomeOf<ColleaguesResponse>},
      {"TeamMessage", outcomeOf<TeamMessage>},
      {"TeamThread", outcomeOf<TeamThread>},
      {"TeamPresence", outcomeOf<TeamPresence>},
      {"WorkspaceMember", outcomeOf<WorkspaceMember>},
      {"LiveVisitor", outcomeOf<LiveVisitor>},
      {"VisitorGeoInfo", outcomeOf<VisitorGeoInfo>},
      {"VisitorContact", outcomeOf<VisitorContact>},
      {"VisitorConversation", outcomeOf<VisitorConversation>},
      {"StartChatResult", outcomeOf<StartChatResult>},
      {"VisitorProfile", outcomeOf<VisitorProfile>},
      {"VisitorGeo", outcomeOf<VisitorGeo>},
      {"VisitorDevice", outcomeOf<VisitorDevice>},
      {"PageHistory", outcomeOf<PageHistory>},
      {"PageView", outcomeOf<PageView>},
      {"PageEntry", outcomeOf<PageEntry>},
      {"Contact", outcomeOf<Contact>},
      {"ContactConversation", outcomeOf<ContactConversation>},
      {"ContactCall", outcomeOf<ContactCall>},
      {"DesktopCampaign", outcomeOf<DesktopCampaign>},
      {"DesktopBroadcast", outcomeOf<DesktopBroadcast>},
      {"DesktopHeartbeat", outcomeOf<DesktopHeartbeat>},
  };
  // The reference stays valid until the program's statics are destroyed, so callers need not copy
  // the table.
  return kinds;
}

// Equal records must hash alike; `equal` and `sameHash` tell both.
struct Comparison {
  // The result of operator==, taken apart from the hashes so that a test can expect records to
  // differ too. Unequal records may still share a hash; only equal records with different hashes
  // break the rule.
  bool equal = false;
  bool sameHash = false;
};

// T needs operator== and a qHash that takes a seed, which outcomeOf does not ask for.
template <class T> Comparison compare(const QByteArray& a, const QByteArray& b) {
  const T x = JSON::decode<T>(a);
  const T y = JSON::decode<T>(b);
  // Both sides use the same seed, since equal records may hash differently under different seeds.
  // The value 11 itself has no effect on the outcome.
  return {x == y, qHash(x, 11) == qHash(y, 11)};
}

// Every name here is also a key of recordKinds(), but not the other way round, so a name taken
// from that table may be unknown to this one.
inline const QHash<QString, std::function<Comparison(const QByteArray&, const QByteArray&)>>& comparableKinds() {
  static const QHash<QString, std::function<Comparison(const QByteArray&, const QByteArray&)>> kinds = {
      {"Conversation", compare<Conversation>},
      {"SidebarCounts", compare<SidebarCounts>},
      {"Message", compare<Message>},
      {"NotificationPrefs", compare<NotificationPrefs>},
      {"Workspace", compare<Workspace>},
      {"CallSession", compare<CallSession>},
      {"QueueEntry", compare<QueueEntry>},
      {"CallToken", compare<CallToken>},
      {"CallCenterOverview", compare<CallCenterOverview>},
      {"Availability", compare<Availability>},
      {"TeamPresence", compare<TeamPresence>},
      {"WorkspaceMember", compare<WorkspaceMember>},
      {"VisitorProfile", compare<VisitorProfile>},
      {"LiveVisitor", compare<LiveVisitor>},
      {"PageView", compare<PageView>},
      {"Contact", compare<Contact>},
      {"DesktopCampaign", compare<DesktopCampaign>},
  };
  return kinds;
}

// For text written in the tests themselves. Malformed or empty text stops the whole program
// through qFatal, because the table is then wrong and not the code under test.
inline QJsonValue parseJson(const QByteArray& text) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError)
    qFatal("bad JSON in a test table: %s", text.constData());
  // The document is unwrapped to its array or object, so the caller gets a plain value to compare
  // or change.
  return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

// Takes an array or an object; any other value becomes an empty object, so the number 5 gives
// "{}". QJsonObject keeps its keys sorted, so {"b":1,"a":2} comes out as {"a":2,"b":1} and texts
// that differ only in key order or spacing give the same bytes.
inline QByteArray compact(const QJsonValue& v) {
  return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                     : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

} // namespace testing
