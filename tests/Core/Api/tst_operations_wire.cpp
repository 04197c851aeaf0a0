/*
 * Runs LumoraAPI calls against a simulated server and checks, from that server's journal, what
 * each call put on the wire. One harness lives for the whole run and is reset before every test
 * function and data row, so checks can assume the journal holds just their own traffic. The main
 * table pairs a stored call with the method, raw target and body it must produce. The later tests
 * cover ids that are dot segments, which must be refused before a request leaves, then display
 * names and exact body values. What a call returns or throws is checked only in the dot-segment
 * tests.
 */
#include "OperationsSupport.h"

#include <QTest>

using namespace ops;

// Every operation's request as the server receives it: method, the raw target with its
// encoding and query order, and the body's keys with their JSON kinds.
class OperationsWireTest : public QObject {
  Q_OBJECT
  std::unique_ptr<Harness> h;

private Q_SLOTS:
  // Built once and shared by all rows. Tests must therefore not count on state left by an earlier
  // one, since init() resets the harness in between.
  void initTestCase() { h = std::make_unique<Harness>(); }
  void cleanupTestCase() { h.reset(); }
  // Qt Test calls this before each data row as well as before each plain test. The check for
  // exactly one journal entry in request() depends on that.
  void init() { h->reset(); }

  // Qt Test calls this once, before the first row runs. The rows only store calls, and nothing is
  // sent until request() runs them.
  void request_data() {
    QTest::addColumn<Op>("operation");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("values"); // body members that must hold exactly these values
    const QString ws = kWorkspace;
    // A slash and a space in one id show whether a path segment is encoded in full: it must arrive
    // as a%2Fb%20c. A bare slash would split the id into two segments.
    const QString odd = QStringLiteral("a/b c");
    // The body argument is "-" for a request without a body, otherwise key:kind pairs in
    // alphabetical key order. Leaving out values gives "{}", which has no members and so adds no
    // value checks to the row.
    auto row = [](const char* name, Op o, const char* method, const char* target, const char* body,
                  const char* values = "{}") {
      // The conversions make each streamed value match its column's type. Qt Test stores a plain
      // const char* as a QString, which would not fit the QByteArray columns for target and
      // values.
      QTest::newRow(name) << o << QString::fromLatin1(method) << QByteArray(target) << QString::fromLatin1(body)
                          << QByteArray(values);
    };

    // Inbox lists, counters, plug-ins, members
    row("conversations open", op([=](LumoraAPI& a) { return a.conversations(ws, InboxFilter::open, std::nullopt); }),
        "GET", "/api/conversations?workspace_id=ws-demo&queue=main&status=open", "-");
    // This filter is not a single status: it asks for three statuses and adds needs_human=true.
    // The commas between statuses travel as %2C, here and in the resolved filter.
    row("conversations needsHuman",
        op([=](LumoraAPI& a) { return a.conversations(ws, InboxFilter::needsHuman, std::nullopt); }), "GET",
        "/api/conversations?workspace_id=ws-demo&queue=main&status=open%2Cpending%2Cresolved&needs_human=true", "-");
    row("conversations pending",
        op([=](LumoraAPI& a) { return a.conversations(ws, InboxFilter::pending, std::nullopt); }), "GET",
        "/api/conversations?workspace_id=ws-demo&queue=main&status=pending", "-");
    // The ai filter changes the queue and sends no status at all, as the spam filter does further
    // down. The open, pending and resolved filters stay in the main queue and differ only by
    // status.
    row("conversations ai", op([=](LumoraAPI& a) { return a.conversations(ws, InboxFilter::ai, std::nullopt); }), "GET",
        "/api/conversations?workspace_id=ws-demo&queue=automated", "-");
    // One filter stands for two server statuses, so closed conversations are asked for along with
    // resolved ones.
    row("conversations resolved",
        op([=](LumoraAPI& a) { return a.conversations(ws, InboxFilter::resolved, std::nullopt); }), "GET",
        "/api/conversations?workspace_id=ws-demo&queue=main&status=resolved%2Cclosed", "-");
    row("conversations spam", op([=](LumoraAPI& a) { return a.conversations(ws, InboxFilter::spam, std::nullopt); }),
        "GET", "/api/conversations?workspace_id=ws-demo&queue=spam", "-");
    row("sidebarCounts", op([=](LumoraAPI& a) { return a.sidebarCounts(ws, QStringLiteral("mine")); }), "GET",
        "/api/conversations/inbox-counts?workspace_id=ws-demo&scope=mine", "-");
    row("pluginInboxes", op([=](LumoraAPI& a) { return a.pluginInboxes(ws); }), "GET",
        "/api/plugins/catalog?workspace_id=ws-demo", "-");
    // The parameter is spelled workspaceId here but workspace_id in the inbox rows above. Both
    // spellings occur across the endpoints, so a shared helper must not settle on one of them.
    row("members", op([=](LumoraAPI& a) { return a.members(ws); }), "GET", "/api/workspace-members?workspaceId=ws-demo",
        "-");

    // Threads and attachments
    row("messagePage full", op([=](LumoraAPI& a) { return a.messagePage(QStringLiteral("c-1001"), std::nullopt); }),
        "GET", "/api/conversations/c-1001/messages", "-");
    // The cursor is encoded as fully in the query as an id is in the path: "rev 1/2" becomes
    // rev%201%2F2, slash included.
    row("messagePage delta",
        op([=](LumoraAPI& a) { return a.messagePage(QStringLiteral("c-1001"), QStringLiteral("rev 1/2")); }), "GET",
        "/api/conversations/c-1001/messages?since=rev%201%2F2", "-");
    // An empty cursor is still a cursor. QString() fills the optional, so since= goes out with no
    // value, while std::nullopt in the first messagePage row leaves the parameter out.
    row("messagePage empty cursor",
        op([=](LumoraAPI& a) { return a.messagePage(QStringLiteral("c-1001"), QString()); }), "GET",
        "/api/conversations/c-1001/messages?since=", "-");
    row("messagePage odd id", op([=](LumoraAPI& a) { return a.messagePage(odd, std::nullopt); }), "GET",
        "/api/conversations/a%2Fb%20c/messages", "-");
    // A POST may go out with no body. The "-" also means request() does not check a Content-Type
    // for it.
    row("markSeen", op([=](LumoraAPI& a) { return a.markSeen(QStringLiteral("c-1001")); }), "POST",
        "/api/conversations/c-1001/seen", "-");
    row("attachmentData", op([=](LumoraAPI& a) { return a.attachmentData(odd); }), "GET",
        "/api/conversation-attachments/a%2Fb%20c/file", "-");

    // Conversation actions
    row("aiSayNow with locale", op([=](LumoraAPI& a) {
          return a.aiSayNow(QStringLiteral("c-1017"), QStringLiteral("Hello"), QStringLiteral("assistant"),
                            QStringLiteral("fa"));
        }),
        "POST", "/api/ai-agent/conversations/c-1017/ai-say-now", "attribution:string body:string locale:string");
    // An empty locale drops the key from the body, unlike the empty message cursor above, which is
    // still sent.
    row("aiSayNow empty locale", op([=](LumoraAPI& a) {
          return a.aiSayNow(QStringLiteral("c-1017"), QStringLiteral("Hello"), QStringLiteral("specialist"), QString());
        }),
        "POST", "/api/ai-agent/conversations/c-1017/ai-say-now", "attribution:string body:string");
    // The shape alone would also accept assign_to_me set to false, so this row pins the values
    // too. The body key is workspaceId here, whereas claim just below sends workspace_id.
    row("takeOver", op([=](LumoraAPI& a) { return a.takeOver(QStringLiteral("c-1017"), ws); }), "POST",
        "/api/conversations/c-1017/take-over", "assign_to_me:bool workspaceId:string",
        R"({"assign_to_me":true,"workspaceId":"ws-demo"})");
    row("claim", op([=](LumoraAPI& a) { return a.claim(QStringLiteral("c-1005"), ws); }), "POST",
        "/api/conversations/c-1005/claim", "workspace_id:string");
    // The id travels in the body and the path is fixed, so this id needs no path encoding. That is
    // also why markSpam and unmarkSpam have no rows in the dot-segment table.
    row("markSpam", op([=](LumoraAPI& a) { return a.markSpam(odd, ws); }), "POST", "/api/conversations/spam",
        "conversation_id:string workspace_id:string");
    row("unmarkSpam", op([=](LumoraAPI& a) { return a.unmarkSpam(QStringLiteral("c-1029"), ws); }), "POST",
        "/api/conversations/not-spam", "conversation_id:string workspace_id:string");
    row("notes", op([=](LumoraAPI& a) { return a.notes(QStringLiteral("c-1001"), ws); }), "GET",
        "/api/conversations/c-1001/notes?workspace_id=ws-demo", "-");
    row("addNote",
        op([=](LumoraAPI& a) { return a.addNote(QStringLiteral("c-1001"), ws, QStringLiteral("Call back")); }), "POST",
        "/api/conversations/c-1001/notes", "body:string workspace_id:string");
    // Both ids are path segments and each is encoded on its own: "n/1" becomes n%2F1. The
    // workspace goes in the query because this DELETE has no body.
    row("deleteNote", op([=](LumoraAPI& a) { return a.deleteNote(odd, ws, QStringLiteral("n/1")); }), "DELETE",
        "/api/conversations/a%2Fb%20c/notes/n%2F1?workspace_id=ws-demo", "-");
    row("setTags", op([=](LumoraAPI& a) { return a.setTags(QStringLiteral("c-1001"), ws, {QStringLiteral("vip")}); }),
        "PATCH", "/api/conversations/c-1001", "tags:array workspace_id:string");
    // An empty list must still be sent as an array and not be left out. The shape cannot tell an
    // empty array from a full one, so bodyValues() checks the exact bytes.
    row("setTags empty", op([=](LumoraAPI& a) { return a.setTags(QStringLiteral("c-1001"), ws, {}); }), "PATCH",
        "/api/conversations/c-1001", "tags:array workspace_id:string");
    // Spaces and tabs around the search text are removed before it becomes q, so " \tship\t " is
    // sent as ship. The limit of 50 is not an argument of the call.
    row("cannedResponses trimmed",
        op([=](LumoraAPI& a) { return a.cannedResponses(ws, QStringLiteral("en"), QStringLiteral(" \tship\t ")); }),
        "GET", "/api/canned-responses?workspace_id=ws-demo&locale=en&limit=50&q=ship", "-");
    // Text that is blank after trimming leaves q out altogether instead of sending an empty q=.
    row("cannedResponses blank",
        op([=](LumoraAPI& a) { return a.cannedResponses(ws, QStringLiteral("en"), QStringLiteral(" \t ")); }), "GET",
        "/api/canned-responses?workspace_id=ws-demo&locale=en&limit=50", "-");
    // Trimming covers spaces and tabs but not line breaks: the newline survives and is sent as
    // %0A. Replacing the trim with QString::trimmed() would strip it and fail this row.
    row("cannedResponses line break",
        op([=](LumoraAPI& a) { return a.cannedResponses(ws, QStringLiteral("en"), QStringLiteral("ship\n")); }), "GET",
        "/api/canned-responses?workspace_id=ws-demo&locale=en&limit=50&q=ship%0A", "-");
    row("trackCannedUse", op([=](LumoraAPI& a) { return a.trackCannedUse(QStringLiteral("cr-1"), ws); }), "POST",
        "/api/canned-responses/cr-1/track-use", "workspace_id:string");

    // Call center
    row("callQueue", op([=](LumoraAPI& a) { return a.callQueue(ws); }), "GET",
        "/api/call-center/queue?workspaceId=ws-demo", "-");
    // This shares its path with callHistory and differs by status=active and a limit of 20,
    // neither of which the caller passes.
    row("activeCalls", op([=](LumoraAPI& a) { return a.activeCalls(ws); }), "GET",
        "/api/call-center/calls?workspaceId=ws-demo&status=active&limit=20", "-");
    row("callOverview", op([=](LumoraAPI& a) { return a.callOverview(ws); }), "GET",
        "/api/call-center/overview?workspaceId=ws-demo", "-");
    row("agentCallStatuses", op([=](LumoraAPI& a) { return a.agentCallStatuses(ws); }), "GET",
        "/api/call-center/agent-status?workspaceId=ws-demo", "-");
    // The workspace is sent twice, in the query and in the body. The accept, reject, end and
    // transfer rows below expect the same.
    row("setAgentCallStatus", op([=](LumoraAPI& a) { return a.setAgentCallStatus(ws, QStringLiteral("away")); }),
        "POST", "/api/call-center/agent-status?workspaceId=ws-demo", "status:string workspaceId:string");
    row("callAgentPresence", op([=](LumoraAPI& a) { return a.callAgentPresence(ws); }), "GET",
        "/api/call-center/agents/presence?workspaceId=ws-demo", "-");
    row("callDepartments", op([=](LumoraAPI& a) { return a.callDepartments(ws); }), "GET",
        "/api/call-center/departments?workspaceId=ws-demo", "-");
    row("callHistory 50", op([=](LumoraAPI& a) { return a.callHistory(ws, 50); }), "GET",
        "/api/call-center/calls?workspaceId=ws-demo&limit=50", "-");
    // A second limit shows that the argument reaches the query; with 50 alone, a fixed number
    // would pass too.
    row("callHistory 100", op([=](LumoraAPI& a) { return a.callHistory(ws, 100); }), "GET",
        "/api/call-center/calls?workspaceId=ws-demo&limit=100", "-");
    row("callDetail", op([=](LumoraAPI& a) { return a.callDetail(ws, odd); }), "GET",
        "/api/call-center/calls/a%2Fb%20c?workspaceId=ws-demo", "-");
    row("callNotes", op([=](LumoraAPI& a) { return a.callNotes(ws, QStringLiteral("call-2001")); }), "GET",
        "/api/call-center/calls/call-2001/notes?workspaceId=ws-demo", "-");
    row("acceptCall", op([=](LumoraAPI& a) { return a.acceptCall(ws, QStringLiteral("call-2101")); }), "POST",
        "/api/call-center/calls/call-2101/accept?workspaceId=ws-demo", "workspaceId:string");
    row("rejectCall", op([=](LumoraAPI& a) { return a.rejectCall(ws, QStringLiteral("call-2102")); }), "POST",
        "/api/call-center/calls/call-2102/reject?workspaceId=ws-demo", "workspaceId:string");
    row("endCall", op([=](LumoraAPI& a) { return a.endCall(ws, QStringLiteral("call-2013")); }), "POST",
        "/api/call-center/calls/call-2013/end?workspaceId=ws-demo", "workspaceId:string");
    // The flag picks the path, spam for true and not-spam for false, and is not repeated in a
    // body.
    row("markCallSpam", op([=](LumoraAPI& a) { return a.markCallSpam(ws, QStringLiteral("call-2001"), true); }), "POST",
        "/api/call-center/calls/call-2001/spam?workspaceId=ws-demo", "-");
    row("markCallSpam off", op([=](LumoraAPI& a) { return a.markCallSpam(ws, QStringLiteral("call-2008"), false); }),
        "POST", "/api/call-center/calls/call-2008/not-spam?workspaceId=ws-demo", "-");
    // Here the workspace is in the query only and the body holds just the note, unlike the accept,
    // reject and end calls above.
    row("addCallNote",
        op([=](LumoraAPI& a) { return a.addCallNote(ws, QStringLiteral("call-2001"), QStringLiteral("ok")); }), "POST",
        "/api/call-center/calls/call-2001/notes?workspaceId=ws-demo", "note:string");

    // Invitations, media tokens, transfer, hang-up
    row("createInvitation",
        op([=](LumoraAPI& a) { return a.createInvitation(ws, QStringLiteral("c-1001"), QStringLiteral("video")); }),
        "POST", "/api/call-invitations", "channel:string conversation_id:string workspace_id:string",
        R"({"channel":"video","conversation_id":"c-1001","workspace_id":"ws-demo"})");
    row("invitation", op([=](LumoraAPI& a) { return a.invitation(odd); }), "GET", "/api/call-invitations/a%2Fb%20c",
        "-");
    row("cancelInvitation", op([=](LumoraAPI& a) { return a.cancelInvitation(QStringLiteral("inv-1")); }), "POST",
        "/api/call-invitations/inv-1/cancel", "-");
    // The display name loses its surrounding spaces and tabs, so " \tLeyla\t " is sent as Leyla.
    // The caller does not pass participant_type; the call adds it as operator.
    row("callToken named", op([=](LumoraAPI& a) { return a.callToken(odd, QStringLiteral(" \tLeyla\t ")); }), "POST",
        "/api/calls/a%2Fb%20c/token", "display_name:string participant_type:string",
        R"({"display_name":"Leyla","participant_type":"operator"})");
    // Three spaces trim down to nothing, and then display_name is left out instead of being sent
    // empty.
    row("callToken blank name",
        op([=](LumoraAPI& a) { return a.callToken(QStringLiteral("cs-1"), QStringLiteral("   ")); }), "POST",
        "/api/calls/cs-1/token", "participant_type:string");
    // Only the chosen target appears: to_department_id is absent because its argument is
    // std::nullopt. The empty reason is dropped as well.
    row("transferCall agent", op([=](LumoraAPI& a) {
          return a.transferCall(ws, QStringLiteral("call-2013"), QStringLiteral("u-admin"), std::nullopt, QString());
        }),
        "POST", "/api/call-center/calls/call-2013/transfer?workspaceId=ws-demo",
        "to_agent_id:string workspaceId:string");
    // A reason of one space is not trimmed and still counts as given, so the key is present.
    // bodyValues() checks that the space itself arrives.
    row("transferCall department", op([=](LumoraAPI& a) {
          return a.transferCall(ws, QStringLiteral("call-2013"), std::nullopt, QStringLiteral("dep-sales"),
                                QStringLiteral(" "));
        }),
        "POST", "/api/call-center/calls/call-2013/transfer?workspaceId=ws-demo",
        "reason:string to_department_id:string workspaceId:string");
    row("hangUp", op([=](LumoraAPI& a) { return a.hangUp(QStringLiteral("cs-1")); }), "POST", "/api/calls/cs-1/hangup",
        "-");

    // Profiles
    row("visitorProfiles", op([=](LumoraAPI& a) { return a.visitorProfiles(ws, {QStringLiteral("c-1001")}); }), "POST",
        "/api/visitor-intel/network/batch", "conversation_ids:array workspace_id:string");
    // The profile calls share one batch path, and the name of the array key tells the server which
    // kind of id it holds. Only the kind is compared here, not the ids inside the array.
    row("sessionProfiles", op([=](LumoraAPI& a) {
          return a.sessionProfiles(ws, {QStringLiteral("abc"), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")});
        }),
        "POST", "/api/visitor-intel/network/batch", "session_ids:array workspace_id:string");
    // The call for a single profile uses the same batch request, with its id in an array. A null
    // id does not stop the request.
    row("visitorProfile", op([=](LumoraAPI& a) { return a.visitorProfile(ws, QString()); }), "POST",
        "/api/visitor-intel/network/batch", "conversation_ids:array workspace_id:string");
    row("contactProfiles", op([=](LumoraAPI& a) { return a.contactProfiles(ws, {QStringLiteral("ct-001")}); }), "POST",
        "/api/visitor-intel/network/batch", "contact_ids:array workspace_id:string");

    // Contacts
    row("contacts", op([=](LumoraAPI& a) { return a.contacts(ws); }), "GET", "/api/contacts?workspace_id=ws-demo", "-");
    row("contact", op([=](LumoraAPI& a) { return a.contact(odd); }), "GET", "/api/contacts/a%2Fb%20c", "-");
    row("contactConversations", op([=](LumoraAPI& a) { return a.contactConversations(QStringLiteral("ct-001")); }),
        "GET", "/api/contacts/ct-001/conversations", "-");
    // Both arguments are path segments here, the workspace included, so both are encoded: "w s"
    // becomes w%20s.
    row("contactCalls", op([=](LumoraAPI& a) { return a.contactCalls(QStringLiteral("w s"), odd); }), "GET",
        "/api/workspace-integrations/w%20s/contacts/a%2Fb%20c/calls", "-");

    // Visitors
    row("liveVisitors", op([=](LumoraAPI& a) { return a.liveVisitors(ws, false); }), "GET",
        "/api/visitor-intel/live?workspace_id=ws-demo&limit=200", "-");
    // include_offline=1 is added only for true. For false the parameter is missing, as the row
    // above shows, and not sent as 0.
    row("liveVisitors offline", op([=](LumoraAPI& a) { return a.liveVisitors(ws, true); }), "GET",
        "/api/visitor-intel/live?workspace_id=ws-demo&limit=200&include_offline=1", "-");
    row("visitorMapConfig", op([=](LumoraAPI& a) { return a.visitorMapConfig(ws); }), "GET",
        "/api/visitor-intel/map-config?workspace_id=ws-demo", "-");
    row("visitorMap", op([=](LumoraAPI& a) { return a.visitorMap(ws); }), "GET",
        "/api/visitor-intel/map?workspace_id=ws-demo", "-");
    // This sends the same request as visitorMap, so a change to the target of one must be matched
    // in the other.
    row("visitorMapAnswer", op([=](LumoraAPI& a) { return a.visitorMapAnswer(ws); }), "GET",
        "/api/visitor-intel/map?workspace_id=ws-demo", "-");
    row("pageHistory", op([=](LumoraAPI& a) { return a.pageHistory(ws, odd); }), "GET",
        "/api/visitor-intel/a%2Fb%20c/page-history?workspace_id=ws-demo&limit=20", "-");
    row("startChatWithVisitor", op([=](LumoraAPI& a) { return a.startChatWithVisitor(ws, QStringLiteral("s-1")); }),
        "POST", "/api/conversations/start-from-visitor", "visitor_session_id:string workspace_id:string");

    // Team chat
    row("colleagues", op([=](LumoraAPI& a) { return a.colleagues(ws); }), "GET",
        "/api/team-chat/colleagues?workspace_id=ws-demo", "-");
    row("teamThread", op([=](LumoraAPI& a) { return a.teamThread(ws, QStringLiteral("u-admin")); }), "GET",
        "/api/team-chat/thread?workspace_id=ws-demo&peer_id=u-admin", "-");
    row("markTeamRead", op([=](LumoraAPI& a) { return a.markTeamRead(ws, QStringLiteral("u-admin")); }), "POST",
        "/api/team-chat/read", "peer_id:string workspace_id:string");
    row("sendTeamMessage text", op([=](LumoraAPI& a) {
          return a.sendTeamMessage(ws, QStringLiteral("u-admin"), QStringLiteral("hi"), std::nullopt);
        }),
        "POST", "/api/team-chat/messages", "body:string recipient_id:string workspace_id:string");
    // With an attachment the body key stays, even though the text is empty. attachment_id, in
    // contrast, appears only when it is given, as the text row above shows.
    row("sendTeamMessage file", op([=](LumoraAPI& a) {
          return a.sendTeamMessage(ws, QStringLiteral("u-admin"), QString(), QStringLiteral("att-1"));
        }),
        "POST", "/api/team-chat/messages", "attachment_id:string body:string recipient_id:string workspace_id:string");
    row("teamPresence", op([=](LumoraAPI& a) { return a.teamPresence(QStringLiteral("w s/x")); }), "GET",
        "/api/availability/team/w%20s%2Fx", "-");

    // Realtime credentials
    row("realtimeConnect", op([=](LumoraAPI& a) { return a.realtimeConnect(ws, QStringLiteral("initial")); }), "POST",
        "/api/realtime/operator-connect", "intent:string workspace_id:string",
        R"({"intent":"initial","workspace_id":"ws-demo"})");
    row("realtimeInboxSubscribe", op([=](LumoraAPI& a) { return a.realtimeInboxSubscribe(ws); }), "POST",
        "/api/realtime/operator-inbox-subscribe", "workspace_id:string");
    row("realtimePresenceSubscribe", op([=](LumoraAPI& a) { return a.realtimePresenceSubscribe(ws); }), "POST",
        "/api/realtime/operator-presence-subscribe", "workspace_id:string");
    row("realtimeUserSubscribe", op([=](LumoraAPI& a) { return a.realtimeUserSubscribe(ws); }), "POST",
        "/api/realtime/operator-user-subscribe", "workspace_id:string");
    row("realtimeVisitorsSubscribe", op([=](LumoraAPI& a) { return a.realtimeVisitorsSubscribe(ws); }), "POST",
        "/api/realtime/operator-visitors-subscribe", "workspace_id:string");

    // Availability, presence, engagement
    row("availability", op([=](LumoraAPI& a) { return a.availability(QStringLiteral("fa")); }), "GET",
        "/api/availability?locale=fa", "-");
    // The force_offline and schedule_enabled calls PATCH the same path, and each sends only its
    // own key, so neither request carries a value for the other setting. Both flag values are
    // pinned because the shape would not notice an inverted flag.
    row("setForceOffline", op([=](LumoraAPI& a) { return a.setForceOffline(true); }), "PATCH", "/api/availability",
        "force_offline:bool", R"({"force_offline":true})");
    row("setForceOffline off", op([=](LumoraAPI& a) { return a.setForceOffline(false); }), "PATCH", "/api/availability",
        "force_offline:bool", R"({"force_offline":false})");
    row("setScheduleEnabled", op([=](LumoraAPI& a) { return a.setScheduleEnabled(false); }), "PATCH",
        "/api/availability", "schedule_enabled:bool", R"({"schedule_enabled":false})");
    row("setScheduleEnabled on", op([=](LumoraAPI& a) { return a.setScheduleEnabled(true); }), "PATCH",
        "/api/availability", "schedule_enabled:bool", R"({"schedule_enabled":true})");
    row("heartbeat", op([=](LumoraAPI& a) { return a.heartbeat(ws, true); }), "POST",
        "/api/operator-activity/heartbeat", "interacted:bool workspace_id:string",
        R"({"interacted":true,"workspace_id":"ws-demo"})");
    // The values column need not list the whole body: here it pins only interacted, and
    // workspace_id is checked by kind alone.
    row("heartbeat idle", op([=](LumoraAPI& a) { return a.heartbeat(ws, false); }), "POST",
        "/api/operator-activity/heartbeat", "interacted:bool workspace_id:string", R"({"interacted":false})");
    // The call takes no arguments, so platform=web is part of the call itself. The desktop rows
    // below use macos instead.
    row("notificationPrefs", op([=](LumoraAPI& a) { return a.notificationPrefs(); }), "GET",
        "/api/notifications/prefs?platform=web", "-");
    row("desktopCampaigns",
        op([=](LumoraAPI& a) { return a.desktopCampaigns(ws, QStringLiteral("en"), QStringLiteral("macos")); }), "GET",
        "/api/desktop-app/campaigns?workspace_id=ws-demo&locale=en&platform=macos", "-");
    // Absent optionals leave their keys out instead of sending null. os is listed by kind only;
    // its value comes from LumoraAPI::systemDescription() and is compared in bodyValues().
    row("desktopHeartbeat bare", op([=](LumoraAPI& a) {
          return a.desktopHeartbeat(QStringLiteral("abc"), std::nullopt, std::nullopt, std::nullopt);
        }),
        "POST", "/api/desktop-app/heartbeat", "os:string platform:string session_id:string",
        R"({"platform":"macos","session_id":"abc"})");
    // The kind int, not a general number, is expected for after_seq. bodyValues() checks the
    // digits for a value that a double cannot hold.
    row("desktopHeartbeat full", op([=](LumoraAPI& a) {
          return a.desktopHeartbeat(QStringLiteral("abc"), ws, QStringLiteral("2.3.1"), qint64(41));
        }),
        "POST", "/api/desktop-app/heartbeat",
        "after_seq:int os:string platform:string session_id:string version:string workspace_id:string");
    row("desktopGoodbye", op([=](LumoraAPI& a) { return a.desktopGoodbye(QStringLiteral("abc")); }), "POST",
        "/api/desktop-app/goodbye", "session_id:string");
  }

  // Runs one stored call, then compares the single journal entry it caused with the row.
  void request() {
    QFETCH(Op, operation);
    QFETCH(QString, method);
    QFETCH(QByteArray, target);
    QFETCH(QString, body);
    QFETCH(QByteArray, values);
    failureOf(operation, *h->api); // the answer does not matter here
    const QList<sim::JournalEntry> sent = h->sim().journal();
    // This must come before the first() calls below, which are not allowed on an empty list. It
    // also fails a call that sends a second request or repeats the first.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, method);
    // Compares the target as raw bytes. Once decoded, a%2Fb and a/b would look the same, and a
    // change in query order could go unnoticed.
    QCOMPARE(sent.first().rawTarget, target);
    QCOMPARE(bodyShape(sent.first().body), body);
    if (body != QLatin1String("-"))
      QCOMPARE(sent.first().header("Content-Type"), QByteArray("application/json"));
    const QJsonObject expected = QJsonDocument::fromJson(values).object();
    // For a row whose body is "-", expected is empty, so the loop below makes no comparison.
    const QJsonObject got = sent.first().json().toObject();
    // Walks the expected members only, so extra members in the request are left to the shape
    // check. A missing member reads as undefined and fails the comparison.
    for (auto it = expected.begin(); it != expected.end(); ++it)
      QCOMPARE(got.value(it.key()), it.value());
  }

  // Percent-encoding cannot protect these ids, because a dot is an unreserved character and URL
  // handling may resolve dot segments. For example, /api/conversations/../messages would become
  // /api/messages, a different endpoint.
  void dotSegmentIdsAreRefused_data() {
    QTest::addColumn<Op>("operation");
    QTest::addColumn<bool>("neverFails");
    const QString ws = kWorkspace;
    for (const QString& dots : {QStringLiteral(".."), QStringLiteral(".")}) {
      const QByteArray suffix = dots.toLatin1();
      // Captures by reference, which is fine because it is used only within this turn of the loop.
      // The stored calls outlive the loop and so must capture dots and ws by value.
      auto row = [&](const char* name, Op o, bool neverFails = false) {
        // The suffix keeps row names distinct between the two passes, for example "claim .." and
        // "claim .".
        QTest::addRow("%s %s", name, suffix.constData()) << o << neverFails;
      };
      // Every operation that puts an id in its path, with that id made of dots.
      row("messagePage", op([=](LumoraAPI& a) { return a.messagePage(dots, std::nullopt); }));
      row("markSeen", op([=](LumoraAPI& a) { return a.markSeen(dots); }));
      row("attachmentData", op([=](LumoraAPI& a) { return a.attachmentData(dots); }));
      row("aiSayNow", op([=](LumoraAPI& a) {
            return a.aiSayNow(dots, QStringLiteral("Hi"), QStringLiteral("assistant"), std::nullopt);
          }));
      row("takeOver", op([=](LumoraAPI& a) { return a.takeOver(dots, ws); }));
      row("claim", op([=](LumoraAPI& a) { return a.claim(dots, ws); }));
      row("notes", op([=](LumoraAPI& a) { return a.notes(dots, ws); }));
      row("addNote", op([=](LumoraAPI& a) { return a.addNote(dots, ws, QStringLiteral("x")); }));
      // Two rows, because the path holds two ids and each must be refused when the other is
      // ordinary.
      row("deleteNote conversation", op([=](LumoraAPI& a) { return a.deleteNote(dots, ws, QStringLiteral("n-1")); }));
      row("deleteNote note", op([=](LumoraAPI& a) { return a.deleteNote(QStringLiteral("c-1001"), ws, dots); }));
      row("setTags", op([=](LumoraAPI& a) { return a.setTags(dots, ws, {}); }));
      row("trackCannedUse", op([=](LumoraAPI& a) { return a.trackCannedUse(dots, ws); }));
      row("callDetail", op([=](LumoraAPI& a) { return a.callDetail(ws, dots); }));
      row("callNotes", op([=](LumoraAPI& a) { return a.callNotes(ws, dots); }));
      row("acceptCall", op([=](LumoraAPI& a) { return a.acceptCall(ws, dots); }));
      row("rejectCall", op([=](LumoraAPI& a) { return a.rejectCall(ws, dots); }));
      row("endCall", op([=](LumoraAPI& a) { return a.endCall(ws, dots); }));
      row("markCallSpam", op([=](LumoraAPI& a) { return a.markCallSpam(ws, dots, true); }));
      row("addCallNote", op([=](LumoraAPI& a) { return a.addCallNote(ws, dots, QStringLiteral("x")); }));
      row("invitation", op([=](LumoraAPI& a) { return a.invitation(dots); }));
      row("cancelInvitation", op([=](LumoraAPI& a) { return a.cancelInvitation(dots); }));
      row("callToken", op([=](LumoraAPI& a) { return a.callToken(dots, std::nullopt); }));
      row("transferCall", op([=](LumoraAPI& a) {
            return a.transferCall(ws, dots, QStringLiteral("u-admin"), std::nullopt, std::nullopt);
          }));
      row("hangUp", op([=](LumoraAPI& a) { return a.hangUp(dots); }));
      row("contact", op([=](LumoraAPI& a) { return a.contact(dots); }));
      row("contactConversations", op([=](LumoraAPI& a) { return a.contactConversations(dots); }));
      // Both contactCalls rows set neverFails: the call must finish without an error even though
      // its id is refused. The test then proves the refusal by the empty journal alone.
      row("contactCalls workspace", op([=](LumoraAPI& a) { return a.contactCalls(dots, QStringLiteral("ct-001")); }),
          true);
      row("contactCalls contact", op([=](LumoraAPI& a) { return a.contactCalls(ws, dots); }), true);
      row("pageHistory", op([=](LumoraAPI& a) { return a.pageHistory(ws, dots); }));
      row("teamPresence", op([=](LumoraAPI& a) { return a.teamPresence(dots); }));
    }
  }
  void dotSegmentIdsAreRefused() {
    QFETCH(Op, operation);
    QFETCH(bool, neverFails);
    const std::exception_ptr failure = failureOf(operation, *h->api);
    // Checked for every row, ahead of the neverFails branch, since a request that left would be
    // wrong whether or not the call reports an error.
    QVERIFY(h->sim().journal().isEmpty());
    if (neverFails) {
      QVERIFY(!failure);
      return;
    }
    const std::optional<ApiError> error = apiErrorOf(failure);
    // Must precede the uses of error below: the optional is empty if the call did not fail or
    // failed with something other than an ApiError.
    QVERIFY(error);
    QCOMPARE(error->failure, ApiFailure::transport);
    // underlying is optional too, so it is tested before it is read. Only the start of the text is
    // compared because the rest of the path differs from row to row.
    QVERIFY2(error->underlying && error->underlying->startsWith(QLatin1String("bad url /api/")),
             qPrintable(error->description()));
  }

  void planWithDotSegmentId() {
    // Two of the plan's four requests put the id in their path: none of the four goes out.
    const auto error = apiErrorOf(failureOf(op([](LumoraAPI& a) { return a.plan(QStringLiteral("..")); }), *h->api));
    QVERIFY(error);
    QCOMPARE(error->failure, ApiFailure::transport);
    // Compares whole optionals, so a missing text fails the check instead of being dereferenced.
    // The message shows the path with its dots as given, and it must be the one ending in
    // effective that is reported.
    QCOMPARE(error->underlying, std::optional<QString>(QStringLiteral("bad url /api/plans/workspace/../effective")));
    QVERIFY(h->sim().journal().isEmpty());
  }

  // The caller's input is ordinary here; the bad id comes back in a server answer. The same
  // refusal must apply to ids the client receives and then puts in a later path.
  void dotSegmentIdFromTheServerIsRefused() {
    sim::Fault reserve;
    reserve.body = sim::Fault::Body::Text;
    reserve.text = R"({"attachment_id":".."})";
    // Must be set before the upload starts, because the init request is the one whose answer
    // supplies the attachment id.
    h->sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/conversation-attachments/init"), reserve);
    const auto error = apiErrorOf(failureOf(op([](LumoraAPI& a) {
                                              return a.uploadAttachment(kWorkspace, std::nullopt, QStringLiteral("a"),
                                                                        QStringLiteral("text/plain"), "x");
                                            }),
                                            *h->api));
    QVERIFY(error);
    QCOMPARE(error->failure, ApiFailure::transport);
    // The init request went out and was answered; the upload stopped when the returned id was
    // needed for the next step.
    QCOMPARE(h->sim().journal().size(), 1); // the reservation only
  }

  void displayName_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("sent");
    // A name is cut to 100 characters instead of being refused.
    QTest::newRow("150 letters") << QString(150, QLatin1Char('x')) << QString(100, QLatin1Char('x'));
    QTest::newRow("blanks and a tab") << QStringLiteral("  \tLeyla \t") << QStringLiteral("Leyla");
    // As with canned-response search, only spaces and tabs are trimmed, so the line break reaches
    // the server.
    QTest::newRow("line break kept") << QStringLiteral("Leyla\n") << QStringLiteral("Leyla\n");
    // 100 user-perceived characters, each a letter with a combining mark
    QTest::newRow("graphemes") << QString(120, QChar(0x65)).replace(QStringLiteral("e"), QStringLiteral("e\u0301"))
                               << QString(100, QChar(0x65)).replace(QStringLiteral("e"), QStringLiteral("e\u0301"));
  }
  void displayName() {
    QFETCH(QString, given);
    QFETCH(QString, sent);
    failureOf(op([=](LumoraAPI& a) { return a.callToken(QStringLiteral("cs-1"), given); }), *h->api);
    QCOMPARE(h->sim().journal().last().json().toObject().value(QStringLiteral("display_name")).toString(), sent);
  }

  void bodyValues() {
    // 64-bit sequence numbers travel as exact JSON integers, never through a double.
    failureOf(op([](LumoraAPI& a) {
                return a.desktopHeartbeat(QStringLiteral("abc"), std::nullopt, std::nullopt, qint64(9007199254740993));
              }),
              *h->api);
    const sim::JournalEntry beat = h->sim().journal().last();
    QVERIFY2(beat.body.contains("\"after_seq\":9007199254740993"), beat.body.constData());
    const QJsonObject o = beat.json().toObject();
    QCOMPARE(o.value(QStringLiteral("platform")).toString(), QStringLiteral("macos"));
    QCOMPARE(o.value(QStringLiteral("os")).toString(), LumoraAPI::systemDescription());
    QVERIFY(!LumoraAPI::systemDescription().startsWith(QLatin1String("macOS")));

    failureOf(op([](LumoraAPI& a) { return a.takeOver(QStringLiteral("c-1017"), kWorkspace); }), *h->api);
    QCOMPARE(h->sim().journal().last().json().toObject().value(QStringLiteral("assign_to_me")), QJsonValue(true));

    failureOf(op([](LumoraAPI& a) {
                return a.transferCall(kWorkspace, QStringLiteral("call-2013"), std::nullopt,
                                      QStringLiteral("dep-sales"), QStringLiteral(" "));
              }),
              *h->api);
    QCOMPARE(h->sim().journal().last().json().toObject().value(QStringLiteral("reason")).toString(),
             QStringLiteral(" "));

    failureOf(op([](LumoraAPI& a) { return a.setTags(QStringLiteral("c-1001"), kWorkspace, {}); }), *h->api);
    QVERIFY(h->sim().journal().last().body.contains("\"tags\":[]"));
  }
};

QTEST_GUILESS_MAIN(OperationsWireTest)
#include "tst_operations_wire.moc"
