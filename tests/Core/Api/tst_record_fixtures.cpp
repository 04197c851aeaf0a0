/*
 * Checks that the client's record types can read JSON answers kept as files: the test fixtures and
 * the data files of the backend simulator. Two constant tables drive much of it, corpus and
 * simSources. Their rows name a record type by string, and decoders() turns that string into
 * functions compiled for the type. The path runs from file to bytes, document, node and record,
 * then to an encoded QJsonValue that tests count or walk by path. Other tests keep the records
 * themselves to check equality, hashes, derived values and errors. Tests share no changing state,
 * so they can run in any order.
 */
#include "RecordFixturesTest.h"

#include "RecordKinds.h"

#include "Core/Api/WorkspacePlan.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTest>

using testing::compact;

namespace {
// A file that cannot be opened ends the whole test program through qFatal, not just the current
// row. Callers that want an ordinary failure must check that the file exists first, as
// simulatorDemoDataDecodes does.
QByteArray readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    qFatal("cannot read %s", qPrintable(path));
  return f.readAll();
}

QString fixturePath(const QString& name) { return QStringLiteral(VANTIK_SOURCE_DIR "/tests/fixtures/") + name; }

// A member of an object node by its key as written.
JSON::Node member(JSON::Node object, QStringView key) {
  // The children of an object are one chain of alternating keys and values, while size() counts
  // pairs. For {"a":1,"b":2} the chain is a, 1, b, 2 and the loop runs twice, moving two nodes
  // each time. Bounding by size() keeps it from reading a key past the last pair.
  JSON::Node k = object.first();
  for (qsizetype i = 0; i < object.size(); ++i, k = k.next().next())
    if (k.string() == key)
      return k.next();
  // A missing key gives a default node instead of an error, so a caller that needs the member must
  // test for it.
  return {};
}

// Decodes a node as one record or a list of them; gives the encoded form, after checking
// that the encoded form decodes to the same record again.
template <class T> QJsonValue decodeAndRoundTrip(JSON::Node node, bool list, QStringView root) {
  // Two encoded forms are compared here, not two records, so the template needs no operator== from
  // T. The second decode reads the encoded value, which proves that the encoder's own key spelling
  // and value forms can be read back. A mismatch is thrown so that it reaches the test's catch
  // block like any decoding error.
  QJsonValue encoded;
  if (list) {
    // The root text becomes the start of the path in a decoding error, as in
    // conversations[2].createdAt.
    const QList<T> records = JSON::decode<QList<T>>(node, root);
    encoded = JSON::encode(records);
    if (JSON::encode(JSON::decode<QList<T>>(encoded)) != encoded)
      throw std::runtime_error("the cache form does not read back");
  } else {
    const T record = JSON::decode<T>(node, root);
    encoded = JSON::encode(record);
    if (JSON::encode(JSON::decode<T>(encoded)) != encoded)
      throw std::runtime_error("the cache form does not read back");
  }
  return encoded;
}

// Keys of one object that no record key takes (internal "_" keys aside).
template <class T> QStringList strayKeys(JSON::Node object) {
  // Each key is converted before the lookup because recordKeys holds the converted spelling. The
  // result keeps the spelling found in the file, so lists compared with it, such as
  // SimSource::ownKeys, must use the file's spelling too.
  QStringList stray;
  const QStringList keys = JSON::recordKeys<T>();
  JSON::Node k = object.first();
  for (qsizetype i = 0; i < object.size(); ++i, k = k.next().next())
    if (!k.string().startsWith(u'_') && !keys.contains(JSON::convertKey(k.string())))
      stray << k.string();
  return stray;
}

// Merges the stray keys of a whole list and keeps each name once, in the order first met. Ten
// elements with the same unknown key therefore give one entry in the failure message. A single
// node that is not an object has no keys to report and gives an empty list.
template <class T> QStringList strayKeysIn(JSON::Node node, bool list) {
  if (!list)
    return node.isObject() ? strayKeys<T>(node) : QStringList();
  QStringList stray;
  JSON::Node e = node.first();
  for (qsizetype i = 0; i < node.size(); ++i, e = e.next())
    for (const QString& key : strayKeys<T>(e))
      if (!stray.contains(key))
        stray << key;
  return stray;
}

// Hides the record type behind plain function pointers, so table rows can pick a type at run time
// by name. Both pointers default to null, which is what a lookup of an unknown name in decoders()
// returns.
struct Kind {
  QJsonValue (*decode)(JSON::Node, bool, QStringView) = nullptr;
  QStringList (*stray)(JSON::Node, bool) = nullptr;
};
// Naming the template functions here instantiates them for T, so T must support decode, encode and
// recordKeys for this to compile.
template <class T> Kind kind() { return {decodeAndRoundTrip<T>, strayKeysIn<T>}; }

// Maps the kind strings of corpus and simSources to their functions. The hash is built once, on
// the first call, and stays constant afterwards. A row that uses a new kind name needs an entry
// here as well, since the compiler cannot check the string.
const QHash<QString, Kind>& decoders() {
  static const QHash<QString, Kind> d = {
      {"Conversation", kind<Conversation>()},
      {"EmailThreadSummary", kind<EmailThreadSummary>()},
      {"MailboxConnection", kind<MailboxConnection>()},
      {"SidebarCounts", kind<SidebarCounts>()},
      {"Message", kind<Message>()},
      {"ConversationNote", kind<ConversationNote>()},
      {"CannedResponse", kind<CannedResponse>()},
      {"User", kind<User>()},
      {"Account", kind<Account>()},
      {"Workspace", kind<Workspace>()},
      {"NotificationPrefs", kind<NotificationPrefs>()},
      {"RealtimeConnect", kind<RealtimeConnect>()},
      {"RealtimeSubscribe", kind<RealtimeSubscribe>()},
      {"QueueEntry", kind<QueueEntry>()},
      {"CallSession", kind<CallSession>()},
      {"CallInvitation", kind<CallInvitation>()},
      {"CallAccept", kind<CallAccept>()},
      {"CallToken", kind<CallToken>()},
      {"CallCenterOverview", kind<CallCenterOverview>()},
      {"CallDetail", kind<CallDetail>()},
      {"CallNote", kind<CallNote>()},
      {"CallDepartment", kind<CallDepartment>()},
      {"CallAgentPresence", kind<CallAgentPresence>()},
      {"AgentCallStatus", kind<AgentCallStatus>()},
      {"Availability", kind<Availability>()},
      {"ColleaguesResponse", kind<ColleaguesResponse>()},
      {"TeamThread", kind<TeamThread>()},
      {"TeamPresence", kind<TeamPresence>()},
      {"WorkspaceMember", kind<WorkspaceMember>()},
      {"LiveVisitor", kind<LiveVisitor>()},
      {"StartChatResult", kind<StartChatResult>()},
      {"PageHistory", kind<PageHistory>()},
      {"Contact", kind<Contact>()},
      {"ContactConversation", kind<ContactConversation>()},
      {"ContactCall", kind<ContactCall>()},
      {"DesktopCampaign", kind<DesktopCampaign>()},
      {"DesktopHeartbeat", kind<DesktopHeartbeat>()},
      {"CallEvent", kind<CallEvent>()},
      {"TeamMessage", kind<TeamMessage>()},
      {"Colleague", kind<Colleague>()},
      {"MessageAttachment", kind<MessageAttachment>()},
      {"DesktopBroadcast", kind<DesktopBroadcast>()},
  };
  return d;
}

// One fixture file and how to read it. The sign of count also chooses the form: zero or more
// decodes a list and -1 decodes a single record, so a list that should be empty is written as 0.
struct Fixture {
  const char* file;
  const char* kind;
  const char* member; // the answer's envelope key; empty: the whole answer is the record
  int count;          // records in the list; -1: one record
};

// File names must be unique here, because fixtureFor returns the first match and the tests pass
// rows around by file name. The counts are those of the decoded lists, so adding a record to a
// fixture means changing its number too.
const Fixture corpus[] = {
    {"conversations.json", "Conversation", "conversations", 6},
    {"inbox_counts.json", "SidebarCounts", "", -1},
    {"messages.json", "Message", "messages", 7},
    {"conversation_notes.json", "ConversationNote", "notes", 2},
    {"canned_responses.json", "CannedResponse", "items", 3},
    {"session.json", "User", "user", -1},
    {"account.json", "Account", "", -1},
    {"workspaces.json", "Workspace", "workspaces", 3},
    {"notification_prefs.json", "NotificationPrefs", "prefs", -1},
    {"realtime_connect.json", "RealtimeConnect", "", -1},
    {"realtime_subscribe.json", "RealtimeSubscribe", "", -1},
    {"call_queue.json", "QueueEntry", "queue", 3},
    {"calls.json", "CallSession", "calls", 3},
    {"call_invitation.json", "CallInvitation", "invitation", -1},
    {"call_accept.json", "CallAccept", "", -1},
    {"call_token.json", "CallToken", "", -1},
    {"call_center_overview.json", "CallCenterOverview", "", -1},
    {"call_detail.json", "CallDetail", "", -1},
    {"call_notes.json", "CallNote", "notes", 2},
    {"call_departments.json", "CallDepartment", "departments", 3},
    {"call_agents_presence.json", "CallAgentPresence", "presence", 3},
    {"agent_status.json", "AgentCallStatus", "agents", 3},
    {"availability.json", "Availability", "", -1},
    {"colleagues.json", "ColleaguesResponse", "", -1},
    {"team_thread.json", "TeamThread", "", -1},
    {"team_presence.json", "TeamPresence", "presence", 3},
    {"members.json", "WorkspaceMember", "members", 3},
    {"live_visitors.json", "LiveVisitor", "items", 3},
    {"start_chat.json", "StartChatResult", "", -1},
    {"page_history.json", "PageHistory", "", -1},
    {"contacts.json", "Contact", "contacts", 3},
    {"contact_conversations.json", "ContactConversation", "conversations", 2},
    {"contact_calls.json", "ContactCall", "calls", 2},
    {"campaigns.json", "DesktopCampaign", "campaigns", 3},
    {"heartbeat.json", "DesktopHeartbeat", "", -1},
};

// Gives null for a name that is not in the corpus. The tests verify the pointer before use, so a
// mistyped file name in a data row fails that row alone.
const Fixture* fixtureFor(const QString& file) {
  for (const Fixture& f : corpus)
    if (file == QLatin1StringView(f.file))
      return &f;
  return nullptr;
}

// Returns the encoded form, which lets one set of tests look into any record type without knowing
// its fields. Decoding errors are thrown through to the caller, while text that is not JSON ends
// the program.
QJsonValue decodeFixture(const Fixture& f) {
  const std::optional<JSON::Document> doc = JSON::Document::parse(readFile(fixturePath(f.file)));
  if (!doc)
    qFatal("%s is not JSON", f.file);
  const QString key = QString::fromLatin1(f.member);
  // The envelope key serves twice: it finds the node to decode, and it is passed on as the root of
  // error paths. For messages.json the node is the "messages" list and paths start with
  // "messages"; for account.json the node is the whole document and the root is empty.
  const JSON::Node node = key.isEmpty() ? doc->root() : member(doc->root(), key);
  return decoders().value(QLatin1StringView(f.kind)).decode(node, f.count >= 0, key);
}

// "0.lastMessage.createdAt": list indices and record keys into an encoded value.
std::optional<QJsonValue> at(QJsonValue v, const QString& path) {
  // Each step replaces v with the value one level down. "0.lastMessage.createdAt" takes element 0
  // of the list, then its lastMessage object, then the createdAt value. The first step that does
  // not fit ends the walk with nullopt.
  for (const QString& step : path.split(u'.', Qt::SkipEmptyParts)) {
    bool isIndex = false;
    const int i = step.toInt(&isIndex);
    // A numeric step is only tried on an array and a text step only on an object, so an object key
    // made of digits cannot be reached. Testing contains() first separates a key that holds null,
    // which is returned as a null value, from a key that is not there, which gives nullopt.
    if (isIndex && v.isArray() && i < v.toArray().size())
      v = v.toArray().at(i);
    else if (!isIndex && v.isObject() && v.toObject().contains(step))
      v = v.toObject().value(step);
    else
      return std::nullopt;
  }
  return v;
}
} // namespace

// Qt Test calls this before corpusDecodes, which then runs once per row. Rows are named after the
// file, so a failure points at its fixture.
void RecordFixturesTest::corpusDecodes_data() {
  QTest::addColumn<QString>("file");
  for (const Fixture& f : corpus)
    QTest::newRow(f.file) << QString::fromLatin1(f.file);
}

void RecordFixturesTest::corpusDecodes() {
  QFETCH(QString, file);
  const Fixture* f = fixtureFor(file);
  QVERIFY(f);
  try {
    // This call already includes the round trip check, so the row fails if the encoded form does
    // not read back, even when the count is right.
    const QJsonValue encoded = decodeFixture(*f);
    // Comparing the size catches list elements that were dropped without an error, as well as
    // fixtures that changed without their row.
    if (f->count >= 0)
      QCOMPARE(encoded.toArray().size(), f->count);
    else
      QVERIFY(encoded.isObject());
  } catch (const std::exception& e) {
    // The exception text is the useful part of the failure, since for a decoding error it can name
    // the path of the bad value.
    QFAIL(e.what());
  }
}

void RecordFixturesTest::fieldsReadAsExpected_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("path");
  QTest::addColumn<QByteArray>("expected"); // JSON of the encoded value, empty: absent
  // The expected value is JSON text, which keeps four cases apart: an empty C string means the key
  // is absent, null means it is present and null, quoted empty text means an empty string, and {}
  // or [] means an empty container. In messages.json, 4.body must be an empty string while
  // 4.createdAt must be absent.
  const auto add = [](const char* file, const char* path, const char* expected) {
    QTest::addRow("%s %s", file, path) << QString::fromLatin1(file) << QString::fromLatin1(path)
                                       << QByteArray(expected);
  };
  add("conversations.json", "0.unreadCount", "3");
  add("conversations.json", "0.createdAt", R"("2024-05-01T07:00:00.123Z")");
  add("conversations.json", "0.updatedAt", R"("2024-05-01T10:40:00.000Z")");
  add("conversations.json", "0.lastMessage.createdAt", R"("2024-05-01T10:40:00.123Z")");
  add("conversations.json", "0.subject", "");
  // Keys inside metadata keep their underscores in the encoded form, unlike the record's own keys,
  // so this path uses telegram_chat_id but a few rows on workspaceId.
  add("conversations.json", "0.metadata.telegram_chat_id", "88120045");
  add("conversations.json", "1.updatedAt", R"("2024-05-01T09:02:11.500Z")");
  add("conversations.json", "1.tags", "[]");
  add("conversations.json", "2.status", R"("snoozed")");
  add("conversations.json", "2.unreadCount", "null");
  add("conversations.json", "2.contacts", "{}");
  add("conversations.json", "3.createdAt", R"("2024-04-29T03:10:00.000Z")");
  add("conversations.json", "3.unreadCount", "3");
  add("conversations.json", "3.lastMessage.senderType", R"("whatsapp_bot")");
  add("conversations.json", "3.isSpam", "");
  add("conversations.json", "4.unreadCount", "null");
  add("conversations.json", "4.metadata", "[]");
  add("conversations.json", "5.workspaceId", R"("ws_demo")");
  add("conversations.json", "5.unreadCount", "1");
  add("inbox_counts.json", "main", "12");
  // Zero and null are different answers: this counter must come out as a real 0, while the spam
  // counter on the next row must be null.
  add("inbox_counts.json", "needsHuman", "0");
  add("inbox_counts.json", "spam", "null");
  add("messages.json", "0.attachments", "[]");
  add("messages.json", "1.createdAt", R"("2024-05-01T09:40:05.250Z")");
  add("messages.json", "2.metadata.kind", R"("handover")");
  add("messages.json", "3.createdAt", R"("2024-05-01T09:42:00.000Z")");
  add("messages.json", "3.attachments.0.sizeBytes", "48213");
  add("messages.json", "3.attachments.1.id", R"("att_3")"); // the broken attachment is left out
  // Index 2 must not exist, which together with the row before shows that the list closes up after
  // a left out element and does not keep an empty place.
  add("messages.json", "3.attachments.2", "");
  add("messages.json", "4.senderType", R"("contact")");
  add("messages.json", "4.body", R"("")");
  add("messages.json", "4.createdAt", "");
  add("messages.json", "4.updatedAt", R"("2024-05-01T09:43:20.000Z")");
  add("messages.json", "5.attachments", "");
  add("messages.json", "6.conversationId", "");
  add("messages.json", "6.createdAt", R"("2024-05-01T09:46:00.123Z")");
  add("messages.json", "6.attachments.0.sizeBytes", "12900");
  add("conversation_notes.json", "0.createdAt", R"("2024-05-01T06:20:00.000Z")");
  add("conversation_notes.json", "1.author", "{}");
  add("canned_responses.json", "0.usageCount", "128");
  add("canned_responses.json", "1.usageCount", "13");
  add("canned_responses.json", "2.usageCount", "null");
  add("session.json", "emailVerified", "true");
  add("account.json", "profile.fullName", R"("Leyla Karimi")");
  add("workspaces.json", "1.name", R"("")");
  add("workspaces.json", "1.slug", "");
  add("workspaces.json", "1.logoUrl", "");
  add("notification_prefs.json", "disableAll", "false");
  add("notification_prefs.json", "pushPreview", "true");
  add("notification_prefs.json", "playSound", "false");
  add("notification_prefs.json", "pushScope", R"("mentions")");
  add("notification_prefs.json", "quietHoursTimezone", R"("Asia/Tehran")");
  // This expiresAt stays a plain number in the encoded form, whereas the one of
  // call_invitation.json is expected as a date string. The two fields share a name but not a type.
  add("realtime_connect.json", "expiresAt", "1714560000000");
  add("realtime_connect.json", "wsUrl", R"("wss://rt.example.com/connection/websocket")");
  add("realtime_subscribe.json", "channel", R"("inbox:ws_demo")");
  add("call_queue.json", "0.priority", "2");
  add("call_queue.json", "0.createdAt", R"("2024-05-01T07:05:00.000Z")");
  add("call_queue.json", "0.callSession.callType", R"("video")");
  add("call_queue.json", "1.priority", "null");
  add("call_queue.json", "2.priority", "null");
  add("call_queue.json", "2.createdAt", R"("2024-05-01T07:06:00.000Z")");
  add("calls.json", "0.durationSeconds", "184");
  add("calls.json", "1.endedAt", R"("2024-05-01T07:54:05.500Z")");
  add("calls.json", "1.metadata", "");
  add("calls.json", "2.durationSeconds", "null");
  add("call_invitation.json", "status", R"("joined")");
  add("call_invitation.json", "expiresAt", R"("2024-05-01T07:20:00.000Z")");
  add("call_accept.json", "connect.supported", "true");
  add("call_accept.json", "connect.reason", "");
  add("call_token.json", "turn.urls.1", R"("turns:turn.example.com:5349")");
  add("call_token.json", "rtcUrl", "");
  add("call_center_overview.json", "todayCalls", "27");
  add("call_center_overview.json", "activeCalls", "1");
  add("call_center_overview.json", "provider.ready", "false");
  add("call_detail.json", "events.2.createdAt", R"("2024-05-01T05:00:30.000Z")");
  // The event is still in the list at index 2, as its createdAt row shows, so a missing id must
  // not drop the record or shift the ones after it.
  add("call_detail.json", "events.2.id", "");
  add("call_detail.json", "events.3.createdAt", R"("2024-05-01T08:03:04.000Z")");
  add("call_notes.json", "1.note", R"("")");
  add("call_departments.json", "0.ccVideoEnabled", "false");
  add("call_departments.json", "1.enabled", "");
  add("call_agents_presence.json", "0.activeCallCount", "1");
  add("call_agents_presence.json", "2.status", R"("on_break")");
  add("agent_status.json", "2.status", R"("lunch")");
  add("availability.json", "status.reason", R"("outside_schedule")");
  add("availability.json", "prefs.timezone", R"("Europe/Istanbul")");
  add("colleagues.json", "colleagues.0.unread", "2");
  add("colleagues.json", "colleagues.0.lastMessage.createdAt", R"("2024-05-01T06:00:00.000Z")");
  // An empty object and an absent key must stay distinct: colleague 1 has a lastMessage without
  // fields, and colleague 2 on the next row has none at all.
  add("colleagues.json", "colleagues.1.lastMessage", "{}");
  add("colleagues.json", "colleagues.2.lastMessage", "");
  add("colleagues.json", "totalUnread", "null");
  add("colleagues.json", "me", R"("usr_agent1")");
  add("team_thread.json", "messages.1.attachment.sizeBytes", "20480");
  add("team_thread.json", "me", "");
  add("team_presence.json", "0.lastSeenAt", R"("2024-05-01T10:00:00.000Z")");
  add("team_presence.json", "0.manual", R"("away")");
  add("members.json", "2.suspendedAt", R"("2024-03-01T12:00:00.000Z")");
  add("members.json", "1.departmentNames", "[]");
  // Numbers are compared as text too, so this coordinate must print with exactly these digits
  // after decoding and encoding.
  add("live_visitors.json", "0.geo.latitude", "35.6892");
  add("live_visitors.json", "0.startedAt", R"("2024-05-01T06:30:00.000Z")");
  add("live_visitors.json", "1.geo.latitude", "null");
  add("live_visitors.json", "1.status", R"("away_for_lunch")");
  add("live_visitors.json", "2.lastActivityAt", R"("2024-05-01T09:59:59.999Z")");
  add("start_chat.json", "conversationId", R"("conv_new_1")");
  add("page_history.json", "items.0.id", "9001");
  add("page_history.json", "items.2.id", "null");
  add("page_history.json", "items.1.viewedAt", R"("2024-05-01T09:58:30.250Z")");
  add("page_history.json", "entry.landedAt", R"("2024-05-01T06:30:00.000Z")");
  add("contacts.json", "1.tags", "[]");
  add("contacts.json", "2.metadata", "");
  add("contact_conversations.json", "0.messageCount", "7");
  add("contact_conversations.json", "1.messageCount", "null");
  add("contact_calls.json", "0.waitSeconds", "12");
  add("contact_calls.json", "1.createdAt", R"("2024-04-29T14:13:20.000Z")");
  add("campaigns.json", "0.priority", "10");
  add("campaigns.json", "0.endsAt", R"("2024-06-01T00:00:00.000Z")");
  add("campaigns.json", "1.dismissible", "true");
  add("campaigns.json", "1.priority", "3");
  add("campaigns.json", "2.kind", R"("ad")");
  add("campaigns.json", "2.placements", "");
  add("campaigns.json", "2.endsAt", "");
  add("heartbeat.json", "intervalSeconds", "300");
  add("heartbeat.json", "latestSeq", "1042");
  add("heartbeat.json", "broadcasts.1.seq", "1042");
}

void RecordFixturesTest::fieldsReadAsExpected() {
  QFETCH(QString, file);
  QFETCH(QString, path);
  QFETCH(QByteArray, expected);
  const Fixture* f = fixtureFor(file);
  QVERIFY(f);
  // The fixture is read and decoded again for each row. That costs some time but leaves the rows
  // independent, so one can be run alone.
  const std::optional<QJsonValue> found = at(decodeFixture(*f), path);
  // Absence has to be handled first, because the checks below require a value. If the key is there
  // after all, the message prints what was found.
  if (expected.isEmpty()) {
    QVERIFY2(!found, found ? compact(QJsonArray{*found}).constData() : "");
    return;
  }
  QVERIFY(found);
  // The value is wrapped in a one-element array, so plain numbers, strings and null can be printed
  // in the same way as objects. An unread count of 3 becomes [3] and is compared with the expected
  // 3 put between the same brackets.
  QCOMPARE(compact(QJsonArray{*found}), "[" + expected + "]");
}

// Fixes the rule that an unreadable date is an error for the complete list, with no partial
// result, and that the error says where it happened.
void RecordFixturesTest::oneBadDateFailsTheWholeList() {
  const QByteArray bytes = readFile(fixturePath(QStringLiteral("conversations_bad_date.json")));
  const std::optional<JSON::Document> doc = JSON::Document::parse(bytes);
  QVERIFY(doc);
  try {
    JSON::decode<QList<Conversation>>(member(doc->root(), u"conversations"), u"conversations");
    // Reached only if decode returns normally. QFAIL records the failure and leaves the function
    // without throwing, so the catch below does not see it.
    QFAIL("decoded");
  } catch (const JSON::DecodingError& e) {
    // The path joins the root passed to decode, the zero-based list index and the key in converted
    // spelling. Index 2 is therefore the third conversation of the file.
    QCOMPARE(e.path(), QStringLiteral("conversations[2].createdAt"));
    QCOMPARE(e.description(),
             QStringLiteral("dataCorrupted at conversations[2].createdAt: Unreadable date 01/05/2024 10:00"));
  }
}

void RecordFixturesTest::cacheRoundTrip_data() {
  QTest::addColumn<QString>("file");
  QTest::newRow("inbox list") << QStringLiteral("conversations.json");
  QTest::newRow("thread") << QStringLiteral("messages.json");
}

// Wire JSON -> records -> the cache's JSON bytes -> records: equal.
void RecordFixturesTest::cacheRoundTrip() {
  // Unlike decodeAndRoundTrip, this goes through real bytes and compares the records with
  // operator==. A field that the encoder leaves out would give equal encoded forms there but
  // unequal records here.
  QFETCH(QString, file);
  const std::optional<JSON::Document> doc = JSON::Document::parse(readFile(fixturePath(file)));
  QVERIFY(doc);
  if (file == QLatin1String("conversations.json")) {
    const auto wire = JSON::decode<QList<Conversation>>(member(doc->root(), u"conversations"));
    const QByteArray cache = compact(JSON::encode(wire));
    // The cache must use the record's own key spelling. Finding the wire spelling in the bytes
    // would mean that wire keys leak into the cache.
    QVERIFY(!cache.contains("workspace_id"));
    const auto back = JSON::decode<QList<Conversation>>(cache);
    QVERIFY(back == wire);
    // Equal records must have equal hashes, or lookups in a QHash or QSet would miss them. Both
    // sides use the seed 3 because hashes made with different seeds are not comparable; the number
    // itself does not matter.
    for (qsizetype i = 0; i < wire.size(); ++i)
      QCOMPARE(qHash(back[i], 3), qHash(wire[i], 3));
  } else {
    const auto wire = JSON::decode<QList<Message>>(member(doc->root(), u"messages"));
    const auto back = JSON::decode<QList<Message>>(compact(JSON::encode(wire)));
    QVERIFY(back == wire);
    for (qsizetype i = 0; i < wire.size(); ++i)
      QCOMPARE(qHash(back[i], 3), qHash(wire[i], 3));
  }
}

// Checks values that the records compute from their fields, using decoded data instead of records
// built by hand. The expectations follow the order of the fixture files, so reordering a file
// changes them.
void RecordFixturesTest::derivedMembersOfTheCorpus() {
  const auto doc = JSON::Document::parse(readFile(fixturePath(QStringLiteral("conversations.json"))));
  const auto list = JSON::decode<QList<Conversation>>(member(doc->root(), u"conversations"));
  QStringList channels, states;
  for (const Conversation& c : list) {
    channels << c.channelKey();
    // The dash stands in for a missing state, so each conversation gives one word and the position
    // in the joined text stays equal to the list index.
    states << c.aiStateValue().value_or(QStringLiteral("-"));
  }
  QCOMPARE(channels.join(u' '), QStringLiteral("telegram whatsapp widget email widget instagram"));
  QCOMPARE(states.join(u' '), QStringLiteral("human_active ai_managed - ai_paused - -"));
  // 1714471200 is 2024-04-30 10:00:00 UTC in seconds. Comparing whole seconds leaves out
  // milliseconds.
  QCOMPARE(list[2].lastActivity()->toSecsSinceEpoch(), 1714471200); // no preview time, no update
  // With no usable time the result is empty, not a zero date that would sort as very old.
  QVERIFY(!list[4].lastActivity());

  const auto thread = JSON::decode<QList<Message>>(
      member(JSON::Document::parse(readFile(fixturePath(QStringLiteral("messages.json"))))->root(), u"messages"));
  // Builds one character per message, so the string checks the direction of each message and the
  // number of messages at once. The seven characters match the seven records listed for
  // messages.json, with outgoing ones at indices 1, 3 and 5.
  QString sides;
  for (const Message& m : thread)
    sides += m.isOutgoing() ? u'>' : u'<';
  QCOMPARE(sides, QStringLiteral("<><><><"));

  const auto visitors = JSON::decode<QList<LiveVisitor>>(
      member(JSON::Document::parse(readFile(fixturePath(QStringLiteral("live_visitors.json"))))->root(), u"items"));
  QCOMPARE(visitors[0].contact->code(), std::optional<QString>("Q7K2"));

  const auto contacts = JSON::decode<QList<Contact>>(
      member(JSON::Document::parse(readFile(fixturePath(QStringLiteral("contacts.json"))))->root(), u"contacts"));
  // The first contact must give nothing for company but a value for org, so one key does not stand
  // in for the other.
  QVERIFY(!contacts[0].metaString(u"company"));
  QCOMPARE(contacts[0].metaString(u"org"), std::optional<QString>("Ahmadi Trading"));
  QVERIFY(!contacts[0].metaString(u"anon_code")); // the exact key holds null
  QCOMPARE(contacts[1].metaString(u"anon_code"), std::optional<QString>("V-4821"));

  const auto calls = JSON::decode<QList<CallSession>>(
      member(JSON::Document::parse(readFile(fixturePath(QStringLiteral("calls.json"))))->root(), u"calls"));
  QVERIFY(calls[0].isSpam() && !calls[1].isSpam() && calls[2].isSpam());

  const auto queue = JSON::decode<QList<QueueEntry>>(
      member(JSON::Document::parse(readFile(fixturePath(QStringLiteral("call_queue.json"))))->root(), u"queue"));
  QVERIFY(queue[0].isVideo() && queue[1].isVideo() && !queue[2].isVideo());

  const auto members = JSON::decode<QList<WorkspaceMember>>(
      member(JSON::Document::parse(readFile(fixturePath(QStringLiteral("members.json"))))->root(), u"members"));
  // The three members cover three forms of the display name: a person's name, an email address and
  // a bare user id.
  QCOMPARE(members[0].displayName(), QStringLiteral("Leyla Karimi"));
  QCOMPARE(members[1].displayName(), QStringLiteral("agent2@demo.vantik.test"));
  QCOMPARE(members[2].displayName(), QStringLiteral("usr_old"));

  const auto history = JSON::decode<PageHistory>(readFile(fixturePath(QStringLiteral("page_history.json"))));
  // The derived id joins the numeric id, the page's URL and the time in seconds with one decimal.
  // 1714557590.0 is 2024-05-01 09:59:50 UTC. Item 2 has a null id, as fieldsReadAsExpected also
  // checks, and gets 0 in that place, so the text keeps its three parts.
  QCOMPARE(history.items->at(0).id(), QStringLiteral("9001-https://shop.example.com/checkout-1714557590.0"));
  QCOMPARE(history.items->at(2).id(), QStringLiteral("0-https://shop.example.com/-0.0"));
}

void RecordFixturesTest::planFromTheCorpus() {
  WorkspacePlan plan =
      WorkspacePlan::parse(JSON::decode<JSONValue>(readFile(fixturePath(QStringLiteral("plan.json")))));
  // The plan answer is the only input of parse, so the role and the visibility flags are filled in
  // by hand before the queries below.
  plan.role = QStringLiteral("admin");
  plan.callCenterVisible = true;
  plan.aiAgentEnabled = plan.aiCustomerVisible = true;
  QCOMPARE(plan.planName, std::optional<QString>("growth"));
  QVERIFY(plan.contacts() && plan.visitors() && plan.callCenter() && plan.teamChat() && plan.needsHumanQueue());
  QVERIFY(!plan.webAnalytics());   // the module's value is false
  QVERIFY(!plan.callRecordings()); // 1 is not a flag
  QVERIFY(!plan.aiQueue(5));       // "1" is not a flag
  QVERIFY(!plan.moduleInPlan(u"email_inbox"));
  QVERIFY(plan.call(u"voice") && plan.call(u"video"));
  QVERIFY(plan.channel(u"WhatsApp") && !plan.channel(u"telegram") && plan.channel(u"phone"));
}

namespace {
// An empty file name gives the directory itself, which everySimulatorFileIsAccountedFor uses to
// list it.
QString simDataPath(const QString& file) { return QStringLiteral(VANTIK_SOURCE_DIR "/tools/backend-sim/data/") + file; }

// How the simulator keeps a collection: a list, one record, or lists or records keyed
// by their owner (messages by conversation, availability by user).
enum class Shape { list, record, listsByOwner, recordsByOwner };

// One collection of the simulator and the record that must read it. A member name narrows the row
// to one part of the file, which lets several rows share a file and check different parts with
// different records.
struct SimSource {
  const char* file;
  const char* member; // a member of the file's object; empty: the whole file
  const char* kind;
  Shape shape;
  // Unused places are null and are skipped when the keys are removed. Names are written as in the
  // file, because stray keys are reported in that spelling.
  const char* ownKeys[5] = {}; // keys the simulator keeps for itself, never on the wire
};

// call_center.json appears five times: once as the overview and once for each of four members.
// Those members are own keys of the overview row, since the overview record does not read them.
// department_members is listed there too but has no row, so its content is not decoded.
const SimSource simSources[] = {
    {"users.json", "", "User", Shape::list, {"password", "name", "role"}},
    {"workspaces.json", "", "Workspace", Shape::list, {"members"}},
    {"conversations.json", "", "Conversation", Shape::list},
    {"messages.json", "", "Message", Shape::listsByOwner},
    {"attachments.json", "", "MessageAttachment", Shape::recordsByOwner, {"workspace_id", "conversation_id", "data"}},
    {"conversation_notes.json", "", "ConversationNote", Shape::listsByOwner},
    {"canned_responses.json", "", "CannedResponse", Shape::list},
    {"notification_prefs.json", "", "NotificationPrefs", Shape::recordsByOwner},
    {"availability.json", "", "Availability", Shape::recordsByOwner},
    {"presence.json", "", "TeamPresence", Shape::list},
    {"team_messages.json", "", "TeamMessage", Shape::list, {"workspace_id"}},
    {"calls.json", "", "CallSession", Shape::list},
    {"call_queue.json", "", "QueueEntry", Shape::list},
    {"call_center.json",
     "",
     "CallCenterOverview",
     Shape::record,
     {"departments", "department_members", "agent_status", "events", "notes"}},
    {"call_center.json", "departments", "CallDepartment", Shape::list},
    {"call_center.json", "agent_status", "AgentCallStatus", Shape::list},
    {"call_center.json", "events", "CallEvent", Shape::listsByOwner},
    {"call_center.json", "notes", "CallNote", Shape::listsByOwner},
    {"contacts.json", "", "Contact", Shape::list},
    {"visitors.json", "", "LiveVisitor", Shape::list},
    {"page_history.json", "", "PageHistory", Shape::recordsByOwner},
    {"campaigns.json", "campaigns", "DesktopCampaign", Shape::list},
    {"campaigns.json", "broadcasts", "DesktopBroadcast", Shape::list},
    {"email_threads.json", "", "EmailThreadSummary", Shape::list, {"workspace_id", "messages"}},
    {"email_mailboxes.json", "", "MailboxConnection", Shape::recordsByOwner, {"provider"}},
};
// Files that hold no record of the client: plan answers are read by WorkspacePlan.parse
// (checked below), the platform configuration by PlatformConfig.parse (tst_platform_config),
// the rest is the simulator's own configuration and the bytes it serves as they are.
const char* simOther[] = {"plans.json", "capabilities.json", "platform_origins.json", "plugins.json", "macos_app.json",
                          "email_files.json"};
} // namespace

void RecordFixturesTest::simulatorDemoDataDecodes_data() {
  QTest::addColumn<int>("source");
  // Rows carry the index into simSources, not the file name, because a name such as
  // call_center.json would match several entries.
  for (int i = 0; i < int(std::size(simSources)); ++i)
    QTest::addRow("%s %s", simSources[i].file, simSources[i].kind) << i;
}

// The simulator serves these files; the client must read them with its own records.
void RecordFixturesTest::simulatorDemoDataDecodes() {
  QFETCH(int, source);
  const SimSource& s = simSources[source];
  // Without this check readFile would end the program on a missing file and the remaining rows
  // would not run.
  QVERIFY2(QFile::exists(simDataPath(QString::fromLatin1(s.file))), s.file);
  const std::optional<JSON::Document> doc = JSON::Document::parse(readFile(simDataPath(QString::fromLatin1(s.file))));
  QVERIFY(doc);
  // Gives error paths a readable start: the row for users.json uses "users", and the departments
  // row of call_center.json uses "departments".
  const QString root = QString::fromLatin1(*s.member ? s.member : s.file).remove(QStringLiteral(".json"));
  const JSON::Node node = *s.member ? member(doc->root(), QString::fromLatin1(s.member)) : doc->root();
  // member() gives a default node when the key is missing. Stopping here reports the name of the
  // member instead of a decoding error about an undefined value.
  QVERIFY2(!node.isUndefined(), s.member);
  const Kind k = decoders().value(QString::fromLatin1(s.kind));
  // Catches a kind name that has no entry in decoders(), where the pointer is null and calling it
  // would crash.
  QVERIFY(k.decode);
  QStringList stray;
  try {
    switch (s.shape) {
    case Shape::list:
      // An empty list would decode without errors and prove nothing, so the data must hold at
      // least one record.
      QVERIFY(k.decode(node, true, root).toArray().size() > 0);
      stray = k.stray(node, true);
      break;
    case Shape::record:
      k.decode(node, false, root);
      stray = k.stray(node, false);
      break;
    case Shape::listsByOwner:
    case Shape::recordsByOwner: {
      // The same holds for keyed collections: there must be at least one owner. The list of a
      // single owner may be empty.
      QVERIFY(node.isObject() && node.size() > 0);
      JSON::Node owner = node.first();
      // owner is the key node and owner.next() its value, so two steps lead to the next owner. The
      // key is added to the root, which makes an error name the owner whose data is bad.
      for (qsizetype i = 0; i < node.size(); ++i, owner = owner.next().next()) {
        k.decode(owner.next(), s.shape == Shape::listsByOwner, root + u'.' + owner.string());
        // Strays are gathered over all owners before anything is reported, so one run shows the
        // full set of unknown keys.
        for (const QString& key : k.stray(owner.next(), s.shape == Shape::listsByOwner))
          if (!stray.contains(key))
            stray << key;
      }
      break;
    }
    }
  } catch (const std::exception& e) {
    QFAIL(e.what());
  }
  // A key no record reads is a wire form the client does not know.
  for (const char* own : s.ownKeys)
    if (own)
      stray.removeAll(QString::fromLatin1(own));
  // What remains after removing the own keys is neither read by the record nor declared private to
  // the simulator. If a user object held password and an unlisted key nick, password would be
  // removed and the failure would name nick.
  QVERIFY2(stray.isEmpty(), qPrintable(stray.join(QStringLiteral(", "))));
}

void RecordFixturesTest::simulatorPlansParse() {
  const QString path = simDataPath(QStringLiteral("plans.json"));
  QVERIFY(QFile::exists(path));
  // Decoded as a free JSONValue because the file is an object keyed by workspace and the answers
  // inside are read by WorkspacePlan::parse, not by a record.
  const JSONValue plans = JSON::decode<JSONValue>(readFile(path));
  QVERIFY(plans.isObject());
  for (const QString& workspace : plans.keys()) {
    // The name comes from keys() of the same object, so the lookup finds a value and can be
    // dereferenced directly.
    const WorkspacePlan plan = WorkspacePlan::parse(*plans.lookup(workspace));
    QVERIFY2(plan.planName, qPrintable(workspace));
    QVERIFY2(!plan.modules.isEmpty(), qPrintable(workspace));
    // A module whose value is not a flag is kept as an empty optional instead of being dropped,
    // which is what makes it visible here. The demo data must have none.
    for (const auto& entry : plan.modules)
      QVERIFY2(entry.has_value(), qPrintable(workspace + QStringLiteral(": a module that is not a flag")));
  }
}

// Guards the two tables above: a file counts as known if it is in simOther or in at least one row
// of simSources.
void RecordFixturesTest::everySimulatorFileIsAccountedFor() {
  // Lists JSON files directly in the directory. Subdirectories and other file types are not looked
  // at.
  const QStringList files = QDir(simDataPath(QString())).entryList({QStringLiteral("*.json")}, QDir::Files);
  // A wrong path also gives an empty list, and the loop below would then pass without checking
  // anything.
  QVERIFY(!files.isEmpty());
  // A new file of demo data gets its row above, so the client's records are held to it.
  QStringList unknown;
  // Unknown names are collected first and reported together, so several new files show up in one
  // run.
  for (const QString& file : files) {
    bool known = std::any_of(std::begin(simOther), std::end(simOther),
                             [&](const char* f) { return file == QLatin1StringView(f); });
    for (const SimSource& s : simSources)
      known = known || file == QLatin1StringView(s.file);
    if (!known)
      unknown << file;
  }
  QVERIFY2(unknown.isEmpty(), qPrintable(QStringLiteral("not checked: ") + unknown.join(QStringLiteral(", "))));
}

// Supplies main() with a QCoreApplication and no GUI, so the tests run on machines without a
// display.
QTEST_GUILESS_MAIN(RecordFixturesTest)
