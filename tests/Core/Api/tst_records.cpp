/*
 * Checks how JSON becomes typed records, how those records are written back, and what their small
 * derived methods answer. Qt Test runs each slot that has a matching _data slot once per row, and
 * the columns declared there must match what the slot fetches by name and type. The decoding and
 * equality tests look up a record kind by its text name in tables from RecordKinds.h, so one test
 * body serves many types. The later tests decode a concrete type from a JSON fragment completed in
 * the test body, then call one method on it. Several tables use a marker such as "none" or -1 for
 * an absent result, so absence stays distinct from an empty one.
 */
#include "RecordsTest.h"

#include "RecordKinds.h"

#include <QTest>

using testing::compact;
using testing::parseJson;

namespace {
// Streams the cells in the order in which decoding_data() declares its columns: kind, input,
// expected. Qt Test matches cells by position and type, so a change to either side has to be made
// in both.
void row(const char* name, const char* kind, const char* input, const char* expected) {
  QTest::newRow(name) << QString::fromLatin1(kind) << QByteArray(input) << QByteArray(expected);
}

// Gives back the typed record, for tests that call its methods. decoding() goes through the kind
// table instead and sees only encoded JSON or an error.
template <class T> T decoded(const QByteArray& json) { return JSON::decode<T>(json); }
} // namespace

// Each row: a record kind, the JSON the server (or the cache) sends, and either the
// record's encoded form or "!<error kind> <path>".
void RecordsTest::decoding_data() {
  // The column names are the variable names that QFETCH uses in decoding(), and the types must be
  // exactly those that row() streams.
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QByteArray>("input");
  QTest::addColumn<QByteArray>("expected");

  // Conversations, inbox counters
  row("conversation: only the required keys", "Conversation", R"({"id":"c","workspace_id":"w","status":"open"})",
      R"({"id":"c","workspaceId":"w","status":"open","unreadCount":null})");
  // A required key that is missing fails the whole record. The path after the error kind is what a
  // maintainer gets to find the culprit, so the rows pin it as well as the kind.
  row("conversation: without status", "Conversation", R"({"id":"c","workspace_id":"w"})", "!keyNotFound status");
  row("conversation: numeric id", "Conversation", R"({"id":5,"workspace_id":"w","status":"open"})", "!typeMismatch id");
  row("conversation: unread count abc", "Conversation",
      R"({"id":"c","workspace_id":"w","status":"open","unread_count":"abc"})",
      R"({"id":"c","workspaceId":"w","status":"open","unreadCount":null})");
  // Counters are lenient: the text "4" becomes 4, while "abc" in the row above becomes null
  // instead of an error. A counter without a value is still written as null, unlike other absent
  // optional fields, which are left out.
  row("conversation: unread count as text", "Conversation",
      R"({"id":"c","workspace_id":"w","status":"open","unread_count":"4"})",
      R"({"id":"c","workspaceId":"w","status":"open","unreadCount":4})");
  // Flags in this record are strict, in contrast to its counter: neither "true" nor 1 is taken for
  // a boolean, and either one fails the record.
  row("conversation: spam flag as text", "Conversation",
      R"({"id":"c","workspace_id":"w","status":"open","is_spam":"true"})", "!typeMismatch isSpam");
  row("conversation: spam flag as 1", "Conversation", R"({"id":"c","workspace_id":"w","status":"open","is_spam":1})",
      "!typeMismatch isSpam");
  row("conversation: empty contact", "Conversation", R"({"id":"c","workspace_id":"w","status":"open","contacts":{}})",
      R"({"id":"c","workspaceId":"w","status":"open","unreadCount":null,"contacts":{}})");
  row("conversation: contacts as a list", "Conversation",
      R"({"id":"c","workspace_id":"w","status":"open","contacts":[{}]})", "!typeMismatch contacts");
  // Errors inside a nested record carry the outer key, a dot and the inner key.
  row("conversation: contact name of another kind", "Conversation",
      R"({"id":"c","workspace_id":"w","status":"open","contacts":{"name":7}})", "!typeMismatch contacts.name");
  // List positions in a path count from zero, so the number in second place is reported as
  // tags[1].
  row("conversation: number among tags", "Conversation",
      R"({"id":"c","workspace_id":"w","status":"open","tags":["a",2]})", "!typeMismatch tags[1]");
  // An empty list is kept as such and not turned into an absent field.
  row("conversation: empty tags", "Conversation", R"({"id":"c","workspace_id":"w","status":"open","tags":[]})",
      R"({"id":"c","workspaceId":"w","status":"open","unreadCount":null,"tags":[]})");
  // The input key is updated_at but the path says updatedAt: errors name the record's own key, not
  // the spelling that was received.
  row("conversation: unreadable date", "Conversation",
      R"({"id":"c","workspace_id":"w","status":"open","updated_at":"last week"})", "!dataCorrupted updatedAt");
  row("conversation: unreadable preview date", "Conversation",
      R"({"id":"c","workspace_id":"w","status":"open","last_message":{"created_at":"?"}})",
      "!dataCorrupted lastMessage.createdAt");
  // A null metadata counts as absent and disappears from the encoded form, whereas the next row
  // shows that a value of another kind, here a text, is carried through untouched.
  row("conversation: metadata null", "Conversation", R"({"id":"c","workspace_id":"w","status":"open","metadata":null})",
      R"({"id":"c","workspaceId":"w","status":"open","unreadCount":null})");
  row("conversation: metadata of any kind", "Conversation",
      R"({"id":"c","workspace_id":"w","status":"open","metadata":"x"})",
      R"({"id":"c","workspaceId":"w","status":"open","unreadCount":null,"metadata":"x"})");
  // Covers the date and number forms in one record. The text "2024-05-01 10:00:00" and the number
  // 1714557600 give the same UTC instant, the latter read as seconds, while 1714557600123 is read
  // as milliseconds and keeps its .123. The unread count 2.5 is rounded to 3.
  row("conversation: every field", "Conversation",
      R"({"id":"c1","workspace_id":"w1","status":"pending","contact_id":"ct1","subject":"Order",)"
      R"("assigned_to":"u1","priority":"high","tags":["vip"],"created_at":"2024-05-01 10:00:00",)"
      R"("updated_at":1714557600,"contacts":{"name":"Sara","email":"s@x.io","avatar_url":"https://a",)"
      R"("visitor_code":"V1"},"last_message":{"body":"hi","created_at":1714557600123,"sender_type":"agent",)"
      R"("sender_name":"Emre","attachment_kind":"image","system_kind":"assigned","system_meta":{"to":"u1"}},)"
      R"("unread_count":2.5,"ai_state":"ai_managed","metadata":{"channel":"telegram"},"is_spam":false,)"
      R"("visitor_os":"macOS","visitor_device":"desktop","visitor_country_code":"IR",)"
      R"("visitor_country_name":"Iran","visitor_city":"Tehran","visitor_region":"Tehran"})",
      R"({"id":"c1","workspaceId":"w1","status":"pending","contactId":"ct1","subject":"Order","assignedTo":"u1",)"
      R"("priority":"high","tags":["vip"],"createdAt":"2024-05-01T10:00:00.000Z",)"
      R"("updatedAt":"2024-05-01T10:00:00.000Z","contacts":{"name":"Sara","email":"s@x.io",)"
      R"("avatarUrl":"https://a","visitorCode":"V1"},"lastMessage":{"body":"hi",)"
      R"("createdAt":"2024-05-01T10:00:00.123Z","senderType":"agent","senderName":"Emre",)"
      R"("attachmentKind":"image","systemKind":"assigned","systemMeta":{"to":"u1"}},"unreadCount":3,)"
      R"("aiState":"ai_managed","metadata":{"channel":"telegram"},"isSpam":false,"visitorOs":"macOS",)"
      R"("visitorDevice":"desktop","visitorCountryCode":"IR","visitorCountryName":"Iran",)"
      R"("visitorCity":"Tehran","visitorRegion":"Tehran"})");
  row("preview: every field optional", "MessagePreview", "{}", "{}");
  // Null and empty are different here: the null system_meta vanishes, the empty body is written
  // back.
  row("preview: system meta null", "MessagePreview", R"({"system_meta":null,"body":""})", R"({"body":""})");
  row("counters: empty", "SidebarCounts", "{}", R"({"main":null,"automated":null,"needsHuman":null,"spam":null})");
  // The keys may come in any order and each counter is judged alone: "5" becomes 5, null stays
  // null, and the missing automated is null too.
  row("counters: text and null", "SidebarCounts", R"({"main":"5","spam":null,"needs_human":2})",
      R"({"main":5,"automated":null,"needsHuman":2,"spam":null})");
  // The blank at the end of the expected text matters. The error is compared as kind, space, path,
  // and a fault at the root has an empty path.
  row("counters: not an object", "SidebarCounts", "[1]", "!typeMismatch ");

  // Messages, notes, saved replies
  row("message: only id", "Message", R"({"id":"m"})", R"({"id":"m","senderType":"contact","body":""})");
  // A message is far more forgiving than a conversation. A sender type that is missing, null or
  // not a text falls back to "contact", so one odd value does not lose the message.
  row("message: sender type null", "Message", R"({"id":"m","sender_type":null})",
      R"({"id":"m","senderType":"contact","body":""})");
  row("message: sender type a number", "Message", R"({"id":"m","sender_type":3})",
      R"({"id":"m","senderType":"contact","body":""})");
  row("message: sender type an object", "Message", R"({"id":"m","sender_type":{"a":1}})",
      R"({"id":"m","senderType":"contact","body":""})");
  // The fallback depends on the kind of value, not on its content: an empty text is still a text
  // and stays.
  row("message: sender type empty stays", "Message", R"({"id":"m","sender_type":""})",
      R"({"id":"m","senderType":"","body":""})");
  row("message: body null", "Message", R"({"id":"m","body":null})", R"({"id":"m","senderType":"contact","body":""})");
  row("message: body a number", "Message", R"({"id":"m","body":12})", R"({"id":"m","senderType":"contact","body":""})");
  // The id is the exception to the leniency, and its three failures are told apart: wrong kind,
  // null (valueNotFound) and missing (keyNotFound).
  row("message: numeric id", "Message", R"({"id":1})", "!typeMismatch id");
  row("message: null id", "Message", R"({"id":null,"body":"x"})", "!valueNotFound id");
  row("message: no id", "Message", R"({"body":"x"})", "!keyNotFound id");
  row("message: not an object", "Message", R"("m")", "!typeMismatch ");
  // The same sort of bad date that fails a conversation is only dropped here, and the other four
  // fields survive.
  row("message: unreadable date keeps the rest", "Message",
      R"({"id":"m","conversation_id":"c","created_at":"soon","body":"hi","sender_type":"agent"})",
      R"({"id":"m","conversationId":"c","senderType":"agent","body":"hi"})");
  // Six unusable values of different kinds are dropped independently. The good sender type and
  // body after them show that decoding goes on past each one.
  row("message: bad values dropped one by one", "Message",
      R"({"id":"m","conversation_id":7,"sender_id":[],"sender_name":{},"sender_avatar":true,"updated_at":false,)"
      R"("sender_type":"bot","body":"ok"})",
      R"({"id":"m","senderType":"bot","body":"ok"})");
  // One attachment that cannot be read is left out; the others stay with the message.
  row("message: attachment without id is left out", "Message",
      R"({"id":"m","attachments":[{"id":"a1","file_name":"a.png"},{"file_name":"b.png"},{"id":"a3","size_bytes":"12"}]})",
      R"({"id":"m","senderType":"contact","body":"","attachments":[{"id":"a1","fileName":"a.png","sizeBytes":null},)"
      R"({"id":"a3","sizeBytes":12}]})");
  // A null entry is skipped like an unreadable one, and the attachment that follows is still read.
  row("message: null attachment is left out", "Message", R"({"id":"m","attachments":[null,{"id":"a"}]})",
      R"({"id":"m","senderType":"contact","body":"","attachments":[{"id":"a","sizeBytes":null}]})");
  row("message: empty attachments", "Message", R"({"id":"m","attachments":[]})",
      R"({"id":"m","senderType":"contact","body":"","attachments":[]})");
  // Only a real list is read. A single attachment object is not wrapped into a list of one; the
  // field ends up absent, unlike the empty list in the row above.
  row("message: attachments not a list", "Message", R"({"id":"m","attachments":{"id":"a"}})",
      R"({"id":"m","senderType":"contact","body":""})");
  row("message: metadata null", "Message", R"({"id":"m","metadata":null})",
      R"({"id":"m","senderType":"contact","body":""})");
  // An empty object is a value and is kept, while null is dropped. The equality rows rely on the
  // same distinction.
  row("message: metadata empty object", "Message", R"({"id":"m","metadata":{}})",
      R"({"id":"m","senderType":"contact","body":"","metadata":{}})");
  row("attachment: size as text", "MessageAttachment", R"({"id":"a","size_bytes":"2048"})",
      R"({"id":"a","sizeBytes":2048})");
  // Text is cut down to a whole number, so "12.9" gives 12. A plain JSON number is rounded in the
  // unread count and campaign priority rows, where 2.5 gives 3.
  row("attachment: size truncated", "MessageAttachment", R"({"id":"a","size_bytes":"12.9"})",
      R"({"id":"a","sizeBytes":12})");
  // Decoded on its own, an attachment is strict about its texts. The tolerance for bad attachments
  // seen above belongs to the message that holds the list.
  row("attachment: numeric file name", "MessageAttachment", R"({"id":"a","file_name":5})", "!typeMismatch fileName");
  row("note: without body", "ConversationNote", R"({"id":"n"})", "!keyNotFound body");
  // No author field is required, so an empty author object is accepted and kept, while a bare text
  // in its place is refused.
  row("note: empty author", "ConversationNote", R"({"id":"n","body":"b","author":{}})",
      R"({"id":"n","body":"b","author":{}})");
  row("note: author as text", "ConversationNote", R"({"id":"n","body":"b","author":"Sara"})", "!typeMismatch author");
  row("note: author fields", "ConversationNote",
      R"({"id":"n","body":"b","author_id":"u","author":{"id":"u","full_name":"S","email":"e","avatar_url":"a"},)"
      R"("created_at":"2024-05-01"})",
      R"({"id":"n","body":"b","authorId":"u","author":{"id":"u","fullName":"S","email":"e","avatarUrl":"a"},)"
      R"("createdAt":"2024-05-01T00:00:00.000Z"})");
  row("saved reply: without shortcut", "CannedResponse", R"({"id":"r","title":"t","body":"b"})",
      "!keyNotFound shortcut");
  row("saved reply: usage missing", "CannedResponse", R"({"id":"r","shortcut":"/hi","title":"t","body":"b"})",
      R"({"id":"r","shortcut":"/hi","title":"t","body":"b","usageCount":null})");
  // An unreadable usage count costs only that count; the locale beside it is still read.
  row("saved reply: usage unreadable", "CannedResponse",
      R"({"id":"r","shortcut":"/hi","title":"t","body":"b","usage_count":"many","locale":"fa"})",
      R"({"id":"r","shortcut":"/hi","title":"t","body":"b","locale":"fa","usageCount":null})");

  // Session and workspaces
  row("user: only id", "User", R"({"id":"u"})", R"({"id":"u"})");
  row("user: verified as text", "User", R"({"id":"u","email_verified":"true"})", "!typeMismatch emailVerified");
  // A null profile is treated as no profile, but an empty one in the next row is a profile without
  // fields and is written back as {}.
  row("account: profile null", "Account", R"({"id":"a","profile":null})", R"({"id":"a"})");
  row("account: empty profile", "Account", R"({"id":"a","profile":{}})", R"({"id":"a","profile":{}})");
  row("account: profile as text", "Account", R"({"id":"a","profile":"x"})", "!typeMismatch profile");
  // A workspace always gets a name: missing, null or numeric input gives an empty text, and the
  // encoded form includes it.
  row("workspace: only id", "Workspace", R"({"id":"w"})", R"({"id":"w","name":""})");
  row("workspace: name null", "Workspace", R"({"id":"w","name":null})", R"({"id":"w","name":""})");
  row("workspace: name a number", "Workspace", R"({"id":"w","name":4,"slug":"s"})",
      R"({"id":"w","name":"","slug":"s"})");
  row("workspace: empty name stays", "Workspace", R"({"id":"w","name":""})", R"({"id":"w","name":""})");
  row("workspace: no id", "Workspace", R"({"name":"n"})", "!keyNotFound id");
  row("workspace: numeric id", "Workspace", R"({"id":3})", "!typeMismatch id");
  // A logo of the wrong kind is dropped without touching the name and slug next to it.
  row("workspace: logo an object", "Workspace", R"({"id":"w","name":"Shop","slug":"shop","logo_url":{}})",
      R"({"id":"w","name":"Shop","slug":"shop"})");
  // The encoded form of untouched preferences, shared by the seven rows that follow. If a default
  // changes, this text has to change with it, as do the longer expected texts below that spell out
  // the same defaults.
  const char* defaults =
      R"({"disableAll":false,"pushScope":"all","pushPreview":true,"playSound":true,"quietHoursEnabled":false})";
  row("prefs: empty", "NotificationPrefs", "{}", defaults);
  row("prefs: disable all as text", "NotificationPrefs", R"({"disable_all":"true"})", defaults);
  // 1 is not read as true. The default is false, so a lenient reading would show up here as
  // disableAll becoming true.
  row("prefs: disable all as 1", "NotificationPrefs", R"({"disable_all":1})", defaults);
  row("prefs: preview null", "NotificationPrefs", R"({"push_preview":null})", defaults);
  // The counterpart with defaults of true: if 0 were read as false, both playSound and pushPreview
  // would change.
  row("prefs: sound 0", "NotificationPrefs", R"({"play_sound":0,"push_preview":0})", defaults);
  row("prefs: scope null", "NotificationPrefs", R"({"push_scope":null})", defaults);
  row("prefs: scope a number", "NotificationPrefs", R"({"push_scope":2})", defaults);
  // An empty scope is kept, so code that uses the scope can meet "" as well as the known words.
  row("prefs: empty scope stays", "NotificationPrefs", R"({"push_scope":""})",
      R"({"disableAll":false,"pushScope":"","pushPreview":true,"playSound":true,"quietHoursEnabled":false})");
  // The quiet hours have no default. The numeric start is therefore left out entirely, while the
  // valid end and the enabling flag are kept.
  row("prefs: quiet start a number", "NotificationPrefs",
      R"({"quiet_hours_start":22,"quiet_hours_end":"07:00","quiet_hours_enabled":true})",
      R"({"disableAll":false,"pushScope":"all","pushPreview":true,"playSound":true,"quietHoursEnabled":true,)"
      R"("quietHoursEnd":"07:00"})");
  row("prefs: not an object", "NotificationPrefs", "[]", "!typeMismatch ");

  // Realtime credentials
  row("connect: only vendor", "RealtimeConnect", R"({"vendor":"centrifugo"})",
      R"({"vendor":"centrifugo","expiresAt":null})");
  row("connect: without vendor", "RealtimeConnect", R"({"token":"t"})", "!keyNotFound vendor");
  // The text may use exponent notation, and 1700000000000 is beyond a 32-bit integer, so the row
  // also guards the width of the field.
  row("subscribe: expiry as text", "RealtimeSubscribe", R"({"vendor":"centrifugo","expires_at":"1.7e12"})",
      R"({"vendor":"centrifugo","expiresAt":1700000000000})");
  row("subscribe: expiry an object", "RealtimeSubscribe", R"({"vendor":"centrifugo","expiresAt":{}})",
      R"({"vendor":"centrifugo","expiresAt":null})");
  // Both spellings are accepted, since the server sends one and the cache the other. When both are
  // present the camel form wins, so 2 is kept and 1 ignored.
  row("subscribe: both spellings, the record key wins", "RealtimeSubscribe",
      R"({"vendor":"centrifugo","expires_at":1,"expiresAt":2})", R"({"vendor":"centrifugo","expiresAt":2})");
  row("subscribe: without vendor", "RealtimeSubscribe", R"({"channel":"c"})", "!keyNotFound vendor");
  row("subscribe: numeric channel", "RealtimeSubscribe", R"({"vendor":"centrifugo","channel":1})",
      "!typeMismatch channel");

  // Calls, queue, invitations
  row("session: only id", "CallSession", R"({"id":"s"})", R"({"id":"s","durationSeconds":null})");
  row("session: without id", "CallSession", R"({"state":"active"})", "!keyNotFound id");
  row("session: numeric id", "CallSession", R"({"id":9})", "!typeMismatch id");
  row("session: duration as text", "CallSession", R"({"id":"s","duration_seconds":"95"})",
      R"({"id":"s","durationSeconds":95})");
  row("session: duration an object", "CallSession", R"({"id":"s","duration_seconds":{}})",
      R"({"id":"s","durationSeconds":null})");
  row("session: unreadable end", "CallSession", R"({"id":"s","ended_at":"later"})", "!dataCorrupted endedAt");
  row("queue: without session id", "QueueEntry", R"({"id":"q"})", "!keyNotFound callSessionId");
  // The nested session is optional, but once it is given as an object it must satisfy its own
  // rules, and the missing id is reported with its full path.
  row("queue: session without id", "QueueEntry", R"({"id":"q","call_session_id":"s","call_session":{}})",
      "!keyNotFound callSession.id");
  row("queue: session as text", "QueueEntry", R"({"id":"q","call_session_id":"s","call_session":"s"})",
      "!typeMismatch callSession");
  row("queue: priority as text", "QueueEntry", R"({"id":"q","call_session_id":"s","priority":"3"})",
      R"({"id":"q","callSessionId":"s","priority":3})");
  // A priority in a list is not unwrapped: [3] becomes null, where the text "3" above becomes 3.
  row("queue: priority a list", "QueueEntry", R"({"id":"q","call_session_id":"s","priority":[3]})",
      R"({"id":"q","callSessionId":"s","priority":null})");
  row("invitation: only id", "CallInvitation", R"({"id":"i"})", R"({"id":"i"})");
  row("invitation: unreadable expiry", "CallInvitation", R"({"id":"i","expires_at":"tomorrow"})",
      "!dataCorrupted expiresAt");

  // Media connection
  row("accept: empty", "CallAccept", "{}", "{}");
  // The null flag is dropped, but the connect object itself stays because it still has an address.
  row("accept: connect without supported", "CallAccept", R"({"connect":{"supported":null,"server_url":"wss://m"}})",
      R"({"connect":{"serverUrl":"wss://m"}})");
  row("accept: ok as 1", "CallAccept", R"({"ok":1})", "!typeMismatch ok");
  row("accept: connect as text", "CallAccept", R"({"connect":"yes"})", "!typeMismatch connect");
  row("connect: only reason", "CallConnect", R"({"reason":"no_provider"})", R"({"reason":"no_provider"})");
  row("token: without token", "CallToken", R"({"ws_url":"wss://m"})", "!keyNotFound token");
  row("token: only token", "CallToken", R"({"token":"t"})", R"({"token":"t"})");
  // One bad element fails the whole token; the good warning in front of it does not save it.
  row("token: number among warnings", "CallToken", R"({"token":"t","warnings":["turn_missing",1]})",
      "!typeMismatch warnings[1]");
  row("token: empty warnings", "CallToken", R"({"token":"t","warnings":[]})", R"({"token":"t","warnings":[]})");
  // Relay details are accepted with an empty address list, and with neither name nor secret in the
  // next row. What is enforced is the shape: urls must be a list.
  row("token: relay with empty urls", "CallToken", R"({"token":"t","turn":{"urls":[]}})",
      R"({"token":"t","turn":{"urls":[]}})");
  row("token: relay without name and secret", "CallToken", R"({"token":"t","turn":{"urls":["turn:x"]}})",
      R"({"token":"t","turn":{"urls":["turn:x"]}})");
  row("token: relay urls not a list", "CallToken", R"({"token":"t","turn":{"urls":"turn:x"}})",
      "!typeMismatch turn.urls");

  // Call center
  row("overview: empty", "CallCenterOverview", "{}",
      R"({"todayCalls":null,"waitingCalls":null,"activeCalls":null,"missedToday":null,"callbacksPending":null})");
  // The object in missed_today spoils only its own counter, and the text "12" is still read.
  row("overview: counters of mixed kinds", "CallCenterOverview", R"({"today_calls":"12","missed_today":{}})",
      R"({"todayCalls":12,"waitingCalls":null,"activeCalls":null,"missedToday":null,"callbacksPending":null})");
  row("overview: provider as text", "CallCenterOverview", R"({"provider":"livekit"})", "!typeMismatch provider");
  row("overview: provider a list", "CallCenterOverview", R"({"provider":[]})", "!typeMismatch provider");
  row("overview: ready as text", "CallCenterOverview", R"({"provider":{"ready":"true"}})",
      "!typeMismatch provider.ready");
  row("detail: no events", "CallDetail", R"({"call":{"id":"s"}})", R"({"call":{"id":"s","durationSeconds":null}})");
  row("detail: no call", "CallDetail", R"({"events":[]})", "!keyNotFound call");
  // Events are all or nothing: the readable first event does not rescue the call detail, and the
  // path points at the second by its index. Compare the attachments of a message, where a bad
  // entry is just left out.
  row("detail: second event unreadable", "CallDetail",
      R"({"call":{"id":"s"},"events":[{"event_type":"call_queued"},{"created_at":"x"}]})",
      "!dataCorrupted events[1].createdAt");
  // Event types are kept as plain text, so a word the program does not know decodes and encodes
  // unchanged.
  row("event: unknown word", "CallEvent", R"({"event_type":"call_teleported","actor_type":"agent"})",
      R"({"eventType":"call_teleported","actorType":"agent"})");
  row("event: nothing at all", "CallEvent", "{}", "{}");
  row("note: without author and time", "CallNote", R"({"id":"n","note":"x"})", R"({"id":"n","note":"x"})");
  row("note: without note", "CallNote", R"({"id":"n"})", "!keyNotFound note");
  row("department: only id", "CallDepartment", R"({"id":"d"})", R"({"id":"d"})");
  row("department: video off", "CallDepartment", R"({"id":"d","cc_video_enabled":false,"cc_voice_enabled":true})",
      R"({"id":"d","ccVoiceEnabled":true,"ccVideoEnabled":false})");
  row("department: enabled as 1", "CallDepartment", R"({"id":"d","enabled":1})", "!typeMismatch enabled");
  row("agent presence: count as text", "CallAgentPresence", R"({"user_id":"u","active_call_count":"2"})",
      R"({"userId":"u","activeCallCount":2})");
  row("agent presence: count a list", "CallAgentPresence", R"({"user_id":"u","active_call_count":[]})",
      R"({"userId":"u","activeCallCount":null})");
  // The status may be null and is then dropped, but the user it belongs to is required.
  row("agent status: status null", "AgentCallStatus", R"({"user_id":"u","status":null})", R"({"userId":"u"})");
  row("agent status: no user", "AgentCallStatus", R"({"status":"away"})", "!keyNotFound userId");

  // Availability
  row("availability: empty status", "Availability", R"({"prefs":{},"status":{}})", "!keyNotFound status.state");
  row("availability: status with state", "Availability", R"({"prefs":{},"status":{"state":"online"}})",
      R"({"prefs":{},"status":{"state":"online"}})");
  row("availability: no prefs", "Availability", R"({"status":{"state":"online"}})", "!keyNotFound prefs");
  row("availability: force offline null", "Availability",
      R"({"prefs":{"force_offline":null,"timezone":"Asia/Tehran"},"status":{"state":"offline","reason":"day_disabled"}})",
      R"({"prefs":{"timezone":"Asia/Tehran"},"status":{"state":"offline","reason":"day_disabled"}})");
  row("availability: schedule as 1", "Availability", R"({"prefs":{"schedule_enabled":1},"status":{"state":"x"}})",
      "!typeMismatch prefs.scheduleEnabled");

  // Team chat, presence, members
  row("colleagues: empty", "ColleaguesResponse", "{}", R"({"totalUnread":null})");
  // An empty thread encodes to nothing at all, while the empty colleagues reply above still shows
  // its unread total as null.
  row("thread: empty", "TeamThread", "{}", "{}");
  row("colleague: unread as text", "Colleague", R"({"user_id":"u","unread":"4"})", R"({"userId":"u","unread":4})");
  row("colleague: unread a word", "Colleague", R"({"user_id":"u","unread":"none"})", R"({"userId":"u","unread":null})");
  row("colleague: unread an object", "Colleague", R"({"user_id":"u","unread":{}})", R"({"userId":"u","unread":null})");
  // A colleague without a user id fails the whole reply, even though the first colleague and the
  // total are readable.
  row("colleagues: one without user id", "ColleaguesResponse",
      R"({"colleagues":[{"user_id":"a"},{"full_name":"B"}],"total_unread":3})", "!keyNotFound colleagues[1].userId");
  row("colleague: last message null", "Colleague", R"({"user_id":"u","last_message":null})",
      R"({"userId":"u","unread":null})");
  row("colleague: empty last message", "Colleague", R"({"user_id":"u","last_message":{}})",
      R"({"userId":"u","unread":null,"lastMessage":{}})");
  // The path is built through a list, a nested record and a field, which shows that each level
  // adds its own part in front.
  row("colleagues: outgoing as text", "ColleaguesResponse",
      R"({"colleagues":[{"user_id":"a","last_message":{"outgoing":"true"}}]})",
      "!typeMismatch colleagues[0].lastMessage.outgoing");
  row("colleague: outgoing as 1", "Colleague", R"({"user_id":"a","last_message":{"outgoing":1}})",
      "!typeMismatch lastMessage.outgoing");
  row("thread: message without sender", "TeamThread", R"({"messages":[{"id":"m"}]})",
      "!keyNotFound messages[0].senderId");
  // The attachment of a team message is held to its required id. The message is not kept without
  // it, unlike an entry in a customer message's attachment list.
  row("thread: attachment without id", "TeamThread",
      R"({"messages":[{"id":"m","sender_id":"u","attachment":{"file_name":"a"}}],"me":"u"})",
      "!keyNotFound messages[0].attachment.id");
  row("team message: only id and sender", "TeamMessage", R"({"id":"m","sender_id":"u"})",
      R"({"id":"m","senderId":"u"})");
  row("presence: only user", "TeamPresence", R"({"user_id":"u"})", R"({"userId":"u"})");
  row("presence: connected as 1", "TeamPresence", R"({"user_id":"u","connected":1})", "!typeMismatch connected");
  // The name suggests a flag, but the manual field holds text and passes through as it is.
  row("presence: manual is text", "TeamPresence", R"({"user_id":"u","manual":"away","state":"online"})",
      R"({"userId":"u","manual":"away","state":"online"})");
  row("member: number among departments", "WorkspaceMember", R"({"id":"m","user_id":"u","department_names":[1]})",
      "!typeMismatch departmentNames[0]");
  row("member: empty departments", "WorkspaceMember", R"({"id":"m","user_id":"u","department_names":[]})",
      R"({"id":"m","userId":"u","departmentNames":[]})");
  row("member: unreadable suspension", "WorkspaceMember", R"({"id":"m","user_id":"u","suspended_at":"never"})",
      "!dataCorrupted suspendedAt");

  // Live visitors
  row("visitor: without id", "LiveVisitor", R"({"status":"online"})", "!keyNotFound id");
  row("visitor: only id", "LiveVisitor", R"({"id":"v"})", R"({"id":"v"})");
  row("visitor: ip lock as text", "LiveVisitor", R"({"id":"v","ip_locked":"true"})", "!typeMismatch ipLocked");
  row("visitor: ip lock false", "LiveVisitor", R"({"id":"v","ip_locked":false})", R"({"id":"v","ipLocked":false})");
  row("visitor: geo as text", "LiveVisitor", R"({"id":"v","geo":"Tehran"})", "!typeMismatch geo");
  row("visitor: unreadable activity", "LiveVisitor", R"({"id":"v","last_activity_at":"now"})",
      "!dataCorrupted lastActivityAt");
  // Coordinates follow the lenient number rule without being cut to whole numbers: "35.7" stays
  // 35.7, and the unreadable "x" becomes null while the geo object survives.
  row("visitor: latitude as text", "LiveVisitor", R"({"id":"v","geo":{"latitude":"35.7","longitude":"x"}})",
      R"({"id":"v","geo":{"latitude":35.7,"longitude":null}})");
  // A name alone does not make a contact; an embedded contact needs its id, and without it the
  // visitor fails too.
  row("visitor: contact without id", "LiveVisitor", R"({"id":"v","contact":{"name":"S"}})", "!keyNotFound contact.id");
  row("visitor: conversation with only id", "LiveVisitor", R"({"id":"v","conversation":{"id":"c"}})",
      R"({"id":"v","conversation":{"id":"c"}})");
  row("visitor contact: metadata null", "VisitorContact", R"({"id":"c","metadata":null})", R"({"id":"c"})");
  // Metadata need not be an object, so methods that look up keys in it must cope with a list or a
  // text.
  row("visitor contact: metadata a list", "VisitorContact", R"({"id":"c","metadata":[1]})",
      R"({"id":"c","metadata":[1]})");
  row("start chat: all keys", "StartChatResult", R"({"ok":true,"conversation_id":"c","created":false})",
      R"({"ok":true,"conversationId":"c","created":false})");
  row("start chat: empty", "StartChatResult", "{}", "{}");
  row("start chat: ok as text", "StartChatResult", R"({"ok":"true"})", "!typeMismatch ok");

  // Visitor profiles
  row("profile: empty", "VisitorProfile", "{}", "{}");
  row("profile: geo as text", "VisitorProfile", R"({"geo":"IR"})", "!typeMismatch geo");
  row("profile: empty geo", "VisitorProfile", R"({"geo":{}})", R"({"geo":{}})");
  row("profile geo: only country", "VisitorGeo", R"({"country":"Iran"})", R"({"country":"Iran"})");
  row("profile device: numeric os", "VisitorDevice", R"({"os":14})", "!typeMismatch os");

  // Page history
  row("history: empty", "PageHistory", "{}", "{}");
  // A null list is absent and an empty one is kept, so the two results below differ: {} against an
  // items list with nothing in it.
  row("history: items null", "PageHistory", R"({"items":null})", "{}");
  row("history: empty items", "PageHistory", R"({"items":[]})", R"({"items":[]})");
  // A page view without a usable id is still a page view. The id is written as null, and the
  // derived identifier tested in pageViewId() then uses 0.
  row("history: view id an object", "PageHistory", R"({"items":[{"id":{}}]})", R"({"items":[{"id":null}]})");
  row("history: view id as text", "PageHistory", R"({"items":[{"id":"42","url":"/"}]})",
      R"({"items":[{"id":42,"url":"/"}]})");
  row("history: numeric url", "PageHistory", R"({"items":[{"id":1},{"url":5}]})", "!typeMismatch items[1].url");
  row("history: current a list", "PageHistory", R"({"current":[]})", "!typeMismatch current");
  // The entry time 90 is read as seconds after the start of 1970, giving one minute and thirty
  // seconds past midnight UTC.
  row("history: entry", "PageHistory",
      R"({"entry":{"landing_url":"https://s/","landing_title":"Home","landed_at":90,"referrer":"https://g"}})",
      R"({"entry":{"landingUrl":"https://s/","landingTitle":"Home","landedAt":"1970-01-01T00:01:30.000Z",)"
      R"("referrer":"https://g"}})");
  // The value is read from the key id alone, so neither 5 nor 6 is picked up. Renaming the C++
  // member must not change the key.
  row("page view: key spelled like the field is not read", "PageView", R"({"raw_id":5,"rawId":6})", R"({"id":null})");

  // Contacts
  row("contact: only id", "Contact", R"({"id":"c"})", R"({"id":"c"})");
  row("contact: without id", "Contact", R"({"name":"S"})", "!keyNotFound id");
  row("contact: number among tags", "Contact", R"({"id":"c","tags":["a",1]})", "!typeMismatch tags[1]");
  row("contact: metadata null", "Contact", R"({"id":"c","metadata":null})", R"({"id":"c"})");
  row("contact conversation: count as text", "ContactConversation", R"({"id":"c","message_count":"7"})",
      R"({"id":"c","messageCount":7})");
  row("contact conversation: count an object", "ContactConversation", R"({"id":"c","message_count":{}})",
      R"({"id":"c","messageCount":null})");
  row("contact conversation: AI flag as 1", "ContactConversation", R"({"id":"c","handled_by_ai":1})",
      "!typeMismatch handledByAi");
  // A duration of 0 is a real value and must not be confused with the null written when none was
  // sent.
  row("contact call: duration 0", "ContactCall", R"({"id":"k","duration_seconds":0})",
      R"({"id":"k","durationSeconds":0,"waitSeconds":null})");
  row("contact call: no duration", "ContactCall", R"({"id":"k","state":"no_answer"})",
      R"({"id":"k","state":"no_answer","durationSeconds":null,"waitSeconds":null})");

  // Campaigns and heartbeat
  row("campaign: only id", "DesktopCampaign", R"({"id":"k"})",
      R"({"id":"k","kind":"ad","dismissible":true,"priority":null})");
  row("campaign: not dismissible", "DesktopCampaign", R"({"id":"k","dismissible":false})",
      R"({"id":"k","kind":"ad","dismissible":false,"priority":null})");
  // Text is not read as a flag, so "false" falls back to the default of true and leaves the
  // campaign dismissible. Only a JSON false turns it off.
  row("campaign: dismissible as text", "DesktopCampaign", R"({"id":"k","dismissible":"false"})",
      R"({"id":"k","kind":"ad","dismissible":true,"priority":null})");
  row("campaign: dismissible as 0", "DesktopCampaign", R"({"id":"k","dismissible":0})",
      R"({"id":"k","kind":"ad","dismissible":true,"priority":null})");
  // A placements list with one bad entry is dropped whole, where a conversation's tags would fail
  // the record and a message's attachments would lose only that entry. The numeric kind returns to
  // "ad", and the unreadable end and body are left out.
  row("campaign: bad values repaired", "DesktopCampaign",
      R"({"id":"k","kind":1,"placements":["inbox",2],"ends_at":"soon","title":"T","body":["b"]})",
      R"({"id":"k","kind":"ad","title":"T","dismissible":true,"priority":null})");
  row("campaign: empty kind stays", "DesktopCampaign", R"({"id":"k","kind":""})",
      R"({"id":"k","kind":"","dismissible":true,"priority":null})");
  row("campaign: priority as text", "DesktopCampaign", R"({"id":"k","priority":"10"})",
      R"({"id":"k","kind":"ad","dismissible":true,"priority":10})");
  // Rounded, not cut: 2.5 gives 3. A change to truncation would give 2.
  row("campaign: priority rounded", "DesktopCampaign", R"({"id":"k","priority":2.5})",
      R"({"id":"k","kind":"ad","dismissible":true,"priority":3})");
  row("campaign: without id", "DesktopCampaign", R"({"kind":"ad"})", "!keyNotFound id");
  row("heartbeat: broadcast without title", "DesktopHeartbeat", R"({"broadcasts":[{"id":"b"}]})",
      "!keyNotFound broadcasts[0].title");
  // The interval given as text is read as 30, the null sequence stays null, and the missing list
  // is simply left out.
  row("heartbeat: without broadcasts", "DesktopHeartbeat", R"({"interval_seconds":"30","latest_seq":null})",
      R"({"intervalSeconds":30,"latestSeq":null})");
  row("broadcast: unreadable date", "DesktopBroadcast", R"({"id":"b","title":"t","created_at":"x"})",
      "!dataCorrupted createdAt");
}
// Runs one row through its kind's decoder and takes one of two paths. A row starting with "!" must
// fail with exactly that error; any other row must encode to the expected JSON and then survive a
// second pass.
void RecordsTest::decoding() {
  QFETCH(QString, kind);
  QFETCH(QByteArray, input);
  QFETCH(QByteArray, expected);
  // Checked before the lookup, so that a misspelt kind in a row is reported by name and the test
  // does not go on to call an entry that is not in the table.
  QVERIFY2(testing::recordKinds().contains(kind), qPrintable(kind));
  const testing::Outcome outcome = testing::recordKinds().value(kind)(input);
  if (expected.startsWith('!')) {
    // The message argument may be evaluated even when the check holds, so the optional is tested
    // again before it is dereferenced. On failure it prints what was decoded by mistake.
    QVERIFY2(!outcome.encoded, outcome.encoded ? compact(*outcome.encoded).constData() : "");
    // Dropping the leading "!" leaves the text in the form of the outcome: "!keyNotFound status"
    // is compared as "keyNotFound status".
    QCOMPARE(outcome.error, QString::fromUtf8(expected.mid(1)));
    return;
  }
  QVERIFY2(outcome.encoded, qPrintable(outcome.description));
  // The expected text is parsed and written again by the same function as the result, so spacing
  // in a row and the spelling of a number cannot cause a difference.
  QCOMPARE(compact(*outcome.encoded), compact(parseJson(expected)));
  // The encoded form is the cache form: it decodes back to the same record.
  const testing::Outcome again = testing::recordKinds().value(kind)(compact(*outcome.encoded));
  QVERIFY2(again.encoded, qPrintable(again.description));
  // The second pass starts from the camel keys and normalised values, so it exercises the other
  // spelling. A date first given as 1714557600 now arrives as ISO text and has to come out the
  // same.
  QCOMPARE(compact(*again.encoded), compact(*outcome.encoded));
}

// Each row gives two JSON texts of one kind and says whether the decoded records are equal. The
// kind has to be in comparableKinds(), a separate table from the one used for decoding.
void RecordsTest::equality_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QByteArray>("a");
  QTest::addColumn<QByteArray>("b");
  QTest::addColumn<bool>("equal");
  // A local helper, because these rows have two inputs and a flag and so do not fit row(). The
  // order of the cells follows the columns above.
  const auto add = [](const char* name, const char* kind, const char* a, const char* b, bool equal) {
    QTest::newRow(name) << QString::fromLatin1(kind) << QByteArray(a) << QByteArray(b) << equal;
  };
  // Comparison works on decoded values: "2" equals 2, and 1714557600 equals its ISO text, so a
  // record fresh from the server matches its cached copy.
  add("conversation: wire and cache forms", "Conversation",
      R"({"id":"c","workspace_id":"w","status":"open","unread_count":"2","created_at":1714557600})",
      R"({"id":"c","workspaceId":"w","status":"open","unreadCount":2,"createdAt":"2024-05-01T10:00:00.000Z"})", true);
  // Absent and empty metadata must stay unequal, or a change from one to the other would go
  // unnoticed.
  add("conversation: metadata {} against none", "Conversation",
      R"({"id":"c","workspace_id":"w","status":"open","metadata":{}})",
      R"({"id":"c","workspace_id":"w","status":"open"})", false);
  add("conversation: one metadata value", "Conversation",
      R"({"id":"c","workspace_id":"w","status":"open","metadata":{"a":1}})",
      R"({"id":"c","workspace_id":"w","status":"open","metadata":{"a":2}})", false);
  add("conversation: last message preview", "Conversation",
      R"({"id":"c","workspace_id":"w","status":"open","last_message":{"body":"a"}})",
      R"({"id":"c","workspace_id":"w","status":"open","last_message":{"body":"b"}})", false);
  // The first text holds the single character U+00E9 as bytes, the second an e followed by the
  // combining accent U+0301 as a JSON escape. They count as the same subject, and the hash must
  // agree, so it cannot simply be taken from the raw characters.
  add("conversation: canonically equivalent subjects", "Conversation",
      "{\"id\":\"c\",\"workspace_id\":\"w\",\"status\":\"open\",\"subject\":\"caf\u00e9\"}",
      R"({"id":"c","workspace_id":"w","status":"open","subject":"cafe\u0301"})", true);
  // An unknown count and a count of zero are different, even though both may look like "nothing to
  // show".
  add("counters: none against 0", "SidebarCounts", R"({"spam":null})", R"({"spam":0})", false);
  add("message: metadata null against {}", "Message", R"({"id":"m","metadata":null})", R"({"id":"m","metadata":{}})",
      false);
  add("message: one attachment differs", "Message", R"({"id":"m","attachments":[{"id":"a","kind":"image"}]})",
      R"({"id":"m","attachments":[{"id":"a","kind":"file"}]})", false);
  // Once decoded, a default leaves no trace of having been filled in, so it equals the same value
  // sent explicitly.
  add("message: defaulted and explicit", "Message", R"({"id":"m"})", R"({"id":"m","senderType":"contact","body":""})",
      true);
  add("prefs: empty and explicit defaults", "NotificationPrefs", "{}",
      R"({"disable_all":false,"push_scope":"all","push_preview":true,"play_sound":true})", true);
  add("session: spam marker", "CallSession", R"({"id":"s","metadata":{}})",
      R"({"id":"s","metadata":{"spam":{"marked_by":"u"}}})", false);
  // The difference sits two levels down, inside the metadata of the nested session, so a
  // comparison by session id alone would miss it.
  add("queue: nested session metadata", "QueueEntry",
      R"({"id":"q","call_session_id":"s","call_session":{"id":"s","metadata":{"a":1}}})",
      R"({"id":"q","call_session_id":"s","call_session":{"id":"s","metadata":{"a":2}}})", false);
  // Lists compare by position, so the same two warnings in another order are a different token.
  add("token: warnings order", "CallToken", R"({"token":"t","warnings":["a","b"]})",
      R"({"token":"t","warnings":["b","a"]})", false);
  add("overview: callbacks pending", "CallCenterOverview", R"({"callbacks_pending":1})", R"({"callbacks_pending":2})",
      false);
  add("availability: time zone", "Availability", R"({"prefs":{"timezone":"Asia/Tehran"},"status":{"state":"online"}})",
      R"({"prefs":{"timezone":"Europe/Istanbul"},"status":{"state":"online"}})", false);
  // The times differ by a single second, which is enough to make the records unequal.
  add("presence: last seen", "TeamPresence", R"({"user_id":"u","last_seen_at":1714557600})",
      R"({"user_id":"u","last_seen_at":1714557601})", false);
  add("profile: empty geo against none", "VisitorProfile", R"({"geo":{}})", R"({})", false);
  add("profile: equal devices, no geo", "VisitorProfile", R"({"device":{"os":"iOS"}})", R"({"device":{"os":"iOS"}})",
      true);
  add("campaign: dismissible", "DesktopCampaign", R"({"id":"k","dismissible":false})", R"({"id":"k"})", false);
  add("page view: identity takes no part", "PageView", R"({"id":1,"title":"a"})", R"({"id":1,"title":"a"})", true);
}
// Compares the two records and then holds the hash to the result, since equality and hash are only
// useful in a hashed container if they agree.
void RecordsTest::equality() {
  QFETCH(QString, kind);
  QFETCH(QByteArray, a);
  QFETCH(QByteArray, b);
  QFETCH(bool, equal);
  QVERIFY2(testing::comparableKinds().contains(kind), qPrintable(kind));
  const testing::Comparison c = testing::comparableKinds().value(kind)(a, b);
  QCOMPARE(c.equal, equal);
  // Equal records with different hashes would be stored twice in a hashed container, so this half
  // is a strict requirement.
  if (equal)
    QVERIFY(c.sameHash);
  else
    QVERIFY(!c.sameHash); // as a rule; these pairs do not collide
}

// The channel name is tried first and the source second, both matched without regard to case. If
// neither is a known name the answer is "widget".
void RecordsTest::channelKey_data() {
  QTest::addColumn<QByteArray>("metadata"); // empty: no metadata
  QTest::addColumn<QString>("expected");
  QTest::newRow("no metadata") << QByteArray() << "widget";
  QTest::newRow("Instagram lowered") << QByteArray(R"({"channel":"Instagram"})") << "instagram";
  // "sms" is a text but not a known channel, so it does not end the search and the source decides.
  QTest::newRow("unknown channel, known source")
      << QByteArray(R"({"channel":"sms","source":"Telegram"})") << "telegram";
  // Case is folded but blanks are not trimmed, so " telegram" is unknown and falls through to
  // "widget".
  QTest::newRow("blank in front") << QByteArray(R"({"channel":" telegram"})") << "widget";
  QTest::newRow("channel a number") << QByteArray(R"({"channel":3,"source":"x"})") << "x";
  QTest::newRow("each known name") << QByteArray(R"({"source":"BALE"})") << "bale";
  // Only an object is searched. A list or a plain text that happens to contain a channel name does
  // not count.
  QTest::newRow("metadata a list") << QByteArray(R"(["telegram"])") << "widget";
  QTest::newRow("metadata a string") << QByteArray(R"("telegram")") << "widget";
  QTest::newRow("neither names one") << QByteArray(R"({"channel":"fax","source":"pigeon"})") << "widget";
}
void RecordsTest::channelKey() {
  QFETCH(QByteArray, metadata);
  QFETCH(QString, expected);
  // The object is left open on purpose: the optional metadata is appended next and the closing
  // brace is added at decoding. Without metadata the key is missing altogether, not null.
  QByteArray json = R"({"id":"c","workspace_id":"w","status":"open")";
  if (!metadata.isEmpty())
    json += ",\"metadata\":" + metadata;
  QCOMPARE(decoded<Conversation>(json + "}").channelKey(), expected);
}

// The state in the metadata comes before the ai_state field of the conversation. Each row supplies
// the members added after the required ones.
void RecordsTest::aiStateValue_data() {
  QTest::addColumn<QByteArray>("fields");
  QTest::addColumn<QString>("expected"); // "none" for none
  QTest::newRow("no metadata, no state") << QByteArray() << "none";
  QTest::newRow("no metadata") << QByteArray(R"("ai_state":"human_active")") << "human_active";
  QTest::newRow("metadata wins") << QByteArray(R"("ai_state":"human_active","metadata":{"ai_state":"ai_managed"})")
                                 << "ai_managed";
  // The camel key is consulted only when the exact key is missing. Here ai_state is present but
  // null, so "ai_managed" is never looked at and the conversation's own "human_active" is
  // returned.
  QTest::newRow("exact key null hides camel")
      << QByteArray(R"("ai_state":"human_active","metadata":{"ai_state":null,"aiState":"ai_managed"})")
      << "human_active";
  QTest::newRow("camel key alone") << QByteArray(R"("metadata":{"aiState":"ai_managed"})") << "ai_managed";
  QTest::newRow("exact key not a string")
      << QByteArray(R"("ai_state":"human_active","metadata":{"ai_state":1})") << "human_active";
  // An empty text in the metadata counts as an answer and does not fall back to the field.
  QTest::newRow("empty string kept") << QByteArray(R"("ai_state":"human_active","metadata":{"ai_state":""})") << "";
  QTest::newRow("unchanged, not lowered") << QByteArray(R"("metadata":{"ai_state":"AI_Managed "})") << "AI_Managed ";
}
void RecordsTest::aiStateValue() {
  QFETCH(QByteArray, fields);
  QFETCH(QString, expected);
  QByteArray json = R"({"id":"c","workspace_id":"w","status":"open")";
  // The comma is added only together with a fragment, since a trailing comma before the closing
  // brace would not be valid JSON.
  if (!fields.isEmpty())
    json += "," + fields;
  const std::optional<QString> v = decoded<Conversation>(json + "}").aiStateValue();
  QCOMPARE(v.value_or(QStringLiteral("none")), expected);
}

// The result is the first time present in a fixed order: last message, update, creation. The times
// are small numbers of seconds, which keeps the expected texts short.
void RecordsTest::lastActivity_data() {
  QTest::addColumn<QByteArray>("fields");
  QTest::addColumn<QString>("expected");
  QTest::newRow("nothing") << QByteArray() << "none";
  QTest::newRow("last message first") << QByteArray(
                                             R"("last_message":{"created_at":300},"updated_at":200,"created_at":100)")
                                      << "300";
  // This row tells a fixed order from a maximum: the update at 200 is chosen although the creation
  // at 900 is later. A preview without a time is passed over.
  QTest::newRow("preview without time: updated, even with a later creation")
      << QByteArray(R"("last_message":{"body":"x"},"updated_at":200,"created_at":900)") << "200";
  QTest::newRow("only created") << QByteArray(R"("created_at":100)") << "100";
}
void RecordsTest::lastActivity() {
  QFETCH(QByteArray, fields);
  QFETCH(QString, expected);
  QByteArray json = R"({"id":"c","workspace_id":"w","status":"open")";
  if (!fields.isEmpty())
    json += "," + fields;
  const std::optional<QDateTime> d = decoded<Conversation>(json + "}").lastActivity();
  // Converted back to seconds so that the input number can be compared directly, for example
  // created_at 100 with "100".
  QCOMPARE(d ? QString::number(d->toSecsSinceEpoch()) : QStringLiteral("none"), expected);
}

// Agent, ai and bot count as the operator's side. The match is exact, so "Agent" and "AI" do not.
void RecordsTest::operatorSide_data() {
  QTest::addColumn<QByteArray>("message");
  QTest::addColumn<bool>("outgoing");
  QTest::newRow("agent") << QByteArray(R"({"id":"m","sender_type":"agent"})") << true;
  QTest::newRow("ai") << QByteArray(R"({"id":"m","sender_type":"ai"})") << true;
  QTest::newRow("bot") << QByteArray(R"({"id":"m","sender_type":"bot"})") << true;
  QTest::newRow("contact") << QByteArray(R"({"id":"m","sender_type":"contact"})") << false;
  QTest::newRow("system") << QByteArray(R"({"id":"m","sender_type":"system"})") << false;
  QTest::newRow("Agent") << QByteArray(R"({"id":"m","sender_type":"Agent"})") << false;
  QTest::newRow("AI") << QByteArray(R"({"id":"m","sender_type":"AI"})") << false;
  QTest::newRow("empty") << QByteArray(R"({"id":"m","sender_type":""})") << false;
  // A message without a sender type is given "contact" while decoding and therefore counts as
  // incoming.
  QTest::newRow("defaulted") << QByteArray(R"({"id":"m"})") << false;
}
void RecordsTest::operatorSide() {
  QFETCH(QByteArray, message);
  QFETCH(bool, outgoing);
  const Message m = decoded<Message>(message);
  QCOMPARE(m.isOutgoing(), outgoing);
  // The message method and the free-standing rule must give the same answer, so that neither can
  // be changed alone.
  QCOMPARE(SenderType::isOperatorSide(m.senderType), outgoing);
}

// An absent sender type is not the operator's side. The second check makes sure the function is
// not just answering false to everything.
void RecordsTest::operatorSideOfNone() {
  QVERIFY(!SenderType::isOperatorSide(std::nullopt));
  QVERIFY(SenderType::isOperatorSide(QStringLiteral("bot")));
}

// Null and the number 7 are replaced while decoding. The defaults must then be stable: encoding
// and decoding again has to give an equal message, or a cached copy would look like a change.
void RecordsTest::defaultedFieldsSurviveTheCache() {
  const Message m = decoded<Message>(R"({"id":"m","sender_type":null,"body":7})");
  const Message again = JSON::decode<Message>(JSON::encode(m));
  QCOMPARE(again.senderType, QStringLiteral("contact"));
  QCOMPARE(again.body, QString());
  QVERIFY(again == m);
}

// What marks a call as spam is a "spam" key with any value but null in a metadata object; the
// value itself is not judged.
void RecordsTest::isSpam_data() {
  QTest::addColumn<QByteArray>("metadata");
  QTest::addColumn<bool>("spam");
  QTest::newRow("marked by") << QByteArray(R"({"spam":{"marked_by":"u"}})") << true;
  QTest::newRow("true") << QByteArray(R"({"spam":true})") << true;
  // Even false marks the call, so a marker is taken away by removing the key or setting it to
  // null, not by writing false.
  QTest::newRow("false still marks") << QByteArray(R"({"spam":false})") << true;
  QTest::newRow("0 still marks") << QByteArray(R"({"spam":0})") << true;
  QTest::newRow("empty text still marks") << QByteArray(R"({"spam":""})") << true;
  QTest::newRow("null") << QByteArray(R"({"spam":null})") << false;
  QTest::newRow("no spam key") << QByteArray(R"({"ham":1})") << false;
  // The word has to be a key. As a list element, as the whole text or with a capital S it has no
  // effect.
  QTest::newRow("a list holding spam") << QByteArray(R"(["spam"])") << false;
  QTest::newRow("a text") << QByteArray(R"("spam")") << false;
  QTest::newRow("capital S") << QByteArray(R"({"Spam":true})") << false;
  QTest::newRow("no metadata") << QByteArray() << false;
}
void RecordsTest::isSpam() {
  QFETCH(QByteArray, metadata);
  QFETCH(bool, spam);
  const QByteArray json =
      metadata.isEmpty() ? QByteArray(R"({"id":"s"})") : R"({"id":"s","metadata":)" + metadata + "}";
  QCOMPARE(decoded<CallSession>(json).isSpam(), spam);
}

// The answer must be worked out from the metadata at the time of the call. A flag stored while
// decoding would stay false after the first assignment and fail here.
void RecordsTest::spamFollowsReplacedMetadata() {
  CallSession s = decoded<CallSession>(R"({"id":"s"})");
  QVERIFY(!s.isSpam());
  s.metadata = JSONValue{{"spam", JSONValue{{"marked_by", "u-1"}}}};
  QVERIFY(s.isSpam());
  // Replacing the metadata with an object without the key must also switch the answer back.
  s.metadata = JSONValue{{"other", 1}};
  QVERIFY(!s.isSpam());
}

// Either the entry's channel or the nested session's call type is enough, and both are compared
// exactly with "video".
void RecordsTest::isVideo_data() {
  QTest::addColumn<QByteArray>("entry");
  QTest::addColumn<bool>("video");
  // The two sources disagree in this row and the next, once each way, which proves that one cannot
  // overrule the other.
  QTest::newRow("channel video") << QByteArray(R"({"channel":"video","call_session":{"id":"s","call_type":"voice"}})")
                                 << true;
  QTest::newRow("audio channel, video session")
      << QByteArray(R"({"channel":"audio","call_session":{"id":"s","call_type":"video"}})") << true;
  QTest::newRow("capital V, no session") << QByteArray(R"({"channel":"Video"})") << false;
  QTest::newRow("nothing") << QByteArray(R"({})") << false;
  QTest::newRow("session Video") << QByteArray(R"({"call_session":{"id":"s","call_type":"Video"}})") << false;
}
void RecordsTest::isVideo() {
  QFETCH(QByteArray, entry);
  QFETCH(bool, video);
  QByteArray json = entry;
  // The required keys go in right behind the opening brace. {"channel":"Video"} becomes
  // {"id":"q","call_session_id":"s","channel":"Video"}; for {} the comma must be left off, as
  // nothing follows it.
  json.insert(1, entry == "{}" ? R"("id":"q","call_session_id":"s")" : R"("id":"q","call_session_id":"s",)");
  QCOMPARE(decoded<QueueEntry>(json).isVideo(), video);
}

// The full name is preferred, then the e-mail, then the user id, but the tests for "missing" are
// not the same for each.
void RecordsTest::displayName_data() {
  QTest::addColumn<QByteArray>("profile"); // empty: no profile
  QTest::addColumn<QString>("expected");
  QTest::newRow("no profile") << QByteArray() << "u-7";
  QTest::newRow("empty profile") << QByteArray("{}") << "u-7";
  QTest::newRow("full name") << QByteArray(R"({"full_name":"Sara","email":"s@x"})") << "Sara";
  // An empty full name is passed over in favour of the e-mail.
  QTest::newRow("empty full name") << QByteArray(R"({"full_name":"","email":"s@x"})") << "s@x";
  // An empty e-mail, by contrast, is used as it is, so the result can be an empty text and callers
  // cannot count on having something to show.
  QTest::newRow("empty e-mail is used") << QByteArray(R"({"email":""})") << "";
  // The name is not trimmed before the test, so a single space wins over the e-mail.
  QTest::newRow("a space is a name") << QByteArray(R"({"full_name":" ","email":"s@x"})") << " ";
}
void RecordsTest::displayName() {
  QFETCH(QByteArray, profile);
  QFETCH(QString, expected);
  QByteArray json = R"({"id":"m","user_id":"u-7")";
  if (!profile.isEmpty())
    json += ",\"profile\":" + profile;
  QCOMPARE(decoded<WorkspaceMember>(json + "}").displayName(), expected);
}

// The visitor_code field is tried first, then anon_code in the metadata. The two are trimmed by
// different rules, which the rows keep apart.
void RecordsTest::visitorCode_data() {
  QTest::addColumn<QByteArray>("fields");
  QTest::addColumn<QString>("expected");
  QTest::newRow("code trimmed") << QByteArray(R"("visitor_code":"  AB12 ")") << "AB12";
  // A code of blanks only counts as missing. In the metadata value the line break, written as a
  // JSON escape, is trimmed as well.
  QTest::newRow("blank code, metadata") << QByteArray(R"("visitor_code":"   ","metadata":{"anon_code":"xy9\n"})")
                                        << "xy9";
  // In the field itself only blanks are trimmed, so the line break remains part of the code.
  QTest::newRow("line break kept in the code") << QByteArray(R"("visitor_code":"AB12\n")") << "AB12\n";
  // An exact key with an unusable value still hides the camel one, so "Q1" is not found although
  // it is there. The null in the next row has the same effect.
  QTest::newRow("exact key a number") << QByteArray(R"("metadata":{"anon_code":42,"anonCode":"Q1"})") << "none";
  QTest::newRow("exact key null") << QByteArray(R"("metadata":{"anon_code":null,"anonCode":"Q1"})") << "none";
  QTest::newRow("camel key alone") << QByteArray(R"("metadata":{"anonCode":" Q1 "})") << "Q1";
  QTest::newRow("empty metadata") << QByteArray(R"("metadata":{})") << "none";
  QTest::newRow("metadata a text") << QByteArray(R"("metadata":"Q1")") << "none";
  QTest::newRow("metadata a list") << QByteArray(R"("metadata":["Q1"])") << "none";
  QTest::newRow("nothing") << QByteArray() << "none";
}
void RecordsTest::visitorCode() {
  QFETCH(QByteArray, fields);
  QFETCH(QString, expected);
  QByteArray json = R"({"id":"c")";
  if (!fields.isEmpty())
    json += "," + fields;
  QCOMPARE(decoded<VisitorContact>(json + "}").code().value_or(QStringLiteral("none")), expected);
}

// The identifier is the id, the url and the time in seconds, joined by hyphens. Missing parts
// become 0, an empty text and 0.0, which is how an empty view yields "0--0.0".
void RecordsTest::pageViewId_data() {
  QTest::addColumn<QByteArray>("view");
  QTest::addColumn<QString>("expected");
  QTest::newRow("nothing") << QByteArray("{}") << "0--0.0";
  QTest::newRow("all three") << QByteArray(R"({"id":42,"url":"/p","viewed_at":90.25})") << "42-/p-90.25";
  // Whole seconds keep one decimal, so 90 is written as "90.0". Code that compares stored
  // identifiers depends on this exact form.
  QTest::newRow("whole seconds") << QByteArray(R"({"url":"/p","viewed_at":90})") << "0-/p-90.0";
  QTest::newRow("id without url") << QByteArray(R"({"id":42})") << "42--0.0";
  // The minus of the id comes first, then two hyphens around the empty url, and the half second is
  // kept as .5.
  QTest::newRow("negative id") << QByteArray(R"({"id":-3,"viewed_at":"2024-05-01T10:00:00.5Z"})") << "-3--1714557600.5";
  QTest::newRow("title takes no part") << QByteArray(R"({"id":1,"title":"Home"})") << "1--0.0";
  // The number arrives with an exponent but must be written out in full, without cutting zeros
  // that belong to the whole part.
  QTest::newRow("many trailing zeros") << QByteArray(R"({"id":7,"viewed_at":1.7e9})") << "7--1700000000.0";
  QTest::newRow("round thousands") << QByteArray(R"({"viewed_at":"2001-09-09T01:46:40Z"})") << "0--1000000000.0";
  QTest::newRow("a millisecond") << QByteArray(R"({"viewed_at":"1970-01-01T00:00:00.001Z"})") << "0--0.001";
  // Three hyphens in a row: two separators around the empty url and the minus sign of the time.
  QTest::newRow("before 1970") << QByteArray(R"({"viewed_at":-1e9})") << "0---1000000000.0";
  // So large a number is taken as milliseconds: 3e17 divided by 1000 is 300000000000000 seconds,
  // again written without an exponent.
  QTest::newRow("far future") << QByteArray(R"({"viewed_at":3e17})") << "0--300000000000000.0";
}
void RecordsTest::pageViewId() {
  QFETCH(QByteArray, view);
  QFETCH(QString, expected);
  QCOMPARE(decoded<PageView>(view).id(), expected);
}

// Looks up one text in a contact's metadata. Missing metadata, a null, a value of another kind and
// blank text all come out as none.
void RecordsTest::metaString_data() {
  QTest::addColumn<QByteArray>("metadata");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("expected");
  QTest::newRow("no metadata") << QByteArray() << "company"
                               << "none";
  QTest::newRow("metadata null") << QByteArray("null") << "company"
                                 << "none";
  // Asked for anon_code, the lookup also finds anonCode when the exact key is missing, and trims
  // blanks and the line break from the value.
  QTest::newRow("camel form, trimmed") << QByteArray(R"({"anonCode":"  K9 \n"})") << "anon_code"
                                       << "K9";
  QTest::newRow("a number is not text") << QByteArray(R"({"company":12})") << "company"
                                        << "none";
  // Only the requested key is considered. The blank company does not lead to org, which has to be
  // asked for separately, as in the next row.
  QTest::newRow("blank text") << QByteArray(R"({"company":"  ","org":"Acme"})") << "company"
                              << "none";
  QTest::newRow("the next key") << QByteArray(R"({"company":"  ","org":"Acme"})") << "org"
                                << "Acme";
  // The number under the exact key ends the search, so the usable text under the camel key is not
  // returned.
  QTest::newRow("exact key wins though unusable") << QByteArray(R"({"anon_code":7,"anonCode":"K9"})") << "anon_code"
                                                  << "none";
  QTest::newRow("metadata a list") << QByteArray(R"(["company"])") << "company"
                                   << "none";
  QTest::newRow("metadata a text") << QByteArray(R"("Acme")") << "company"
                                   << "none";
}
void RecordsTest::metaString() {
  QFETCH(QByteArray, metadata);
  QFETCH(QString, key);
  QFETCH(QString, expected);
  QByteArray json = R"({"id":"c")";
  if (!metadata.isEmpty())
    json += ",\"metadata\":" + metadata;
  QCOMPARE(decoded<Contact>(json + "}").metaString(key).value_or(QStringLiteral("none")), expected);
}

// The texts are the raw values of the filters, matched with their capitals. The enumerators are
// stored as int so that -1 can stand for no match.
void RecordsTest::inboxFilter_data() {
  QTest::addColumn<QString>("raw");
  QTest::addColumn<int>("filter"); // -1 for none
  QTest::newRow("Open") << "Open" << int(InboxFilter::open);
  QTest::newRow("NeedsHuman") << "NeedsHuman" << int(InboxFilter::needsHuman);
  QTest::newRow("Pending") << "Pending" << int(InboxFilter::pending);
  QTest::newRow("Ai") << "Ai" << int(InboxFilter::ai);
  QTest::newRow("Resolved") << "Resolved" << int(InboxFilter::resolved);
  QTest::newRow("Spam") << "Spam" << int(InboxFilter::spam);
  // This is the spelling of the C++ enumerator, not of the raw value, and must not be accepted.
  QTest::newRow("needsHuman") << "needsHuman" << -1;
  QTest::newRow("open") << "open" << -1;
  QTest::newRow("empty") << "" << -1;
}
void RecordsTest::inboxFilter() {
  QFETCH(QString, raw);
  QFETCH(int, filter);
  // The leading :: is needed because inside this class the plain name refers to the test slot,
  // which hides the free function.
  const std::optional<InboxFilter> f = ::inboxFilter(raw);
  QCOMPARE(f ? int(*f) : -1, filter);
  // For a match the way back must give the same text, so the two conversions cannot drift apart.
  if (f)
    QCOMPARE(rawValue(*f), raw);
}

// Fixes the number of filters and both ends of the list. A new filter means a new count here and a
// new row in the table above.
void RecordsTest::inboxFiltersInOrder() {
  const auto& all = allInboxFilters();
  QCOMPARE(all.size(), size_t(6));
  QCOMPARE(all.front(), InboxFilter::open);
  QCOMPARE(all.back(), InboxFilter::spam);
  // The raw value is used inside longer keys, so changing its spelling would change those keys
  // too.
  QCOMPARE(QStringLiteral("list:") + rawValue(InboxFilter::needsHuman), QStringLiteral("list:NeedsHuman"));
}

void RecordsTest::campaignDefaults() {
  const DesktopCampaign c = decoded<DesktopCampaign>(R"({"id":"k"})");
  QCOMPARE(c.kind, QStringLiteral("ad"));
  QVERIFY(c.dismissible);
  // Fields without a default stay absent in the record. The priority is none here, even though the
  // encoded form writes it as null.
  QVERIFY(!c.placements && !c.title && !c.priority && !c.endsAt);
}

// The defaults exist in two places, the decoder and the default constructor, and this keeps them
// the same.
void RecordsTest::notificationDefaults() { QVERIFY(decoded<NotificationPrefs>("{}") == NotificationPrefs()); }

// A session built field by field must equal one decoded from the same values, so members left
// unset have to start out just as decoding leaves them when their keys are missing.
void RecordsTest::callSessionMadeInCode() {
  CallSession s;
  s.id = QStringLiteral("s-1");
  s.callType = QStringLiteral("video");
  QVERIFY(s == decoded<CallSession>(R"({"id":"s-1","call_type":"video"})"));
}

// Supplies main() with a core application object only, so the tests run without a display.
QTEST_GUILESS_MAIN(RecordsTest)
