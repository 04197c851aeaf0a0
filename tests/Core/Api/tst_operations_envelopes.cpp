/*
 * Checks how the API operations read a successful answer with a hollow body. envelope_data()
 * builds the table: its rows lambda expands one entry per operation into as many as four rows,
 * each carrying the call itself, the route to fake and the expected outcome. envelope() then
 * plants the answer on that route, makes the call through the harness and compares either the text
 * it gave back or the kind of failure. One harness serves the whole run and is reset before each
 * row, because the test counts requests from zero.
 */
#include "OperationsSupport.h"

#include <QTest>

using namespace ops;

// Each answer envelope answered as {}, null, an empty body and an element without its
// id: either the operation completes (empty or default result) or it fails as decoding.
class OperationsEnvelopeTest : public QObject {
  Q_OBJECT
  std::unique_ptr<Harness> h;

private Q_SLOTS:
  void initTestCase() { h = std::make_unique<Harness>(); }
  void cleanupTestCase() { h.reset(); }
  // The arrow matters: this calls the harness's own reset and keeps the object, while h.reset() as
  // in cleanupTestCase would destroy it and leave envelope() with a null pointer. Qt Test runs
  // init() before each data row, so no row sees the requests of the one before.
  void init() { h->reset(); }

  void envelope_data() {
    QTest::addColumn<Op>("operation");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("result"); // what a completed operation gave back
    // The lambdas below capture this by value. They are stored in the table and run after
    // envelope_data() has returned, so a reference to this local would dangle.
    const QString ws = kWorkspace;
    // outcomes for {}, null, empty, element without id: 'o' completes, 'd' decoding, '-' not asked;
    // `results`: what the completed rows give back, in the same order, separated by '|'; one
    // value stands for all of them
    auto rows = [](const char* name, Op o, const char* method, const char* pattern, const char* outcomes,
                   const char* noId, const char* results) {
      // Position ties everything together: character i of outcomes judges answers[i] and names the
      // row with labels[i]. A new kind of answer needs an entry in both arrays, a longer loop and
      // count below, and one more character in each outcomes string.
      const QByteArray answers[4] = {"{}", "null", "", noId};
      const char* labels[4] = {"{}", "null", "empty", "no id"};
      QStringList given = QString::fromUtf8(results).split(u'|');
      // A single value is repeated once per 'o'. For markSeen, "ooo-" and "done" become three
      // times "done"; for callDetail, "dddd" and "" become an empty list, because splitting an
      // empty string still yields one empty part.
      if (given.size() == 1)
        given = QStringList(int(std::count(outcomes, outcomes + 4, 'o')), given.first());
      for (int i = 0; i < 4; ++i) {
        if (outcomes[i] == '-')
          continue;
        // Only a completing row takes a value, so the results line up with the 'o' characters and
        // not with the four answers. For "odod" the second value would belong to the empty body,
        // not to null.
        const QString result = outcomes[i] == 'o' && !given.isEmpty() ? given.takeFirst() : QString();
        QTest::addRow("%s %s", name, labels[i]) << o << QString::fromLatin1(method) << QString::fromLatin1(pattern)
                                                << answers[i] << (outcomes[i] == 'd') << result;
      }
      // Leftover values mean that results lists more than outcomes has 'o' characters, so the
      // entry contradicts itself. The message names the operation.
      QVERIFY2(given.isEmpty(), name);
    };
    // The empty body completes here although null does not, which sets this list apart from
    // members or notes, where both fail as decoding.
    rows("conversations", op([=](LumoraAPI& a) { return a.conversations(ws, InboxFilter::open, std::nullopt); }), "GET",
         "/api/conversations", "odod", R"({"conversations":[{"workspace_id":"ws-demo","status":"open"}]})",
         "conversations [] with etag");
    // The fourth answer is skipped where an operation has no list of records to spoil, and noId is
    // then left empty. An empty object completes with each count null, not zero.
    rows("sidebarCounts", op([=](LumoraAPI& a) { return a.sidebarCounts(ws, QStringLiteral("mine")); }), "GET",
         "/api/conversations/inbox-counts", "odd-", "",
         R"({"automated":null,"main":null,"needsHuman":null,"spam":null})");
    // All four answers complete: a catalogue item that is installed and supports an inbox but has
    // no id is left out of the list and fails nothing.
    rows("pluginInboxes", op([=](LumoraAPI& a) { return a.pluginInboxes(ws); }), "GET", "/api/plugins/catalog", "oooo",
         R"({"items":[{"installed":true,"supports_inbox":true}]})", "[]");
    rows("members", op([=](LumoraAPI& a) { return a.members(ws); }), "GET", "/api/workspace-members", "oddd",
         R"({"members":[{"id":"wm-1"}]})", "[]");
    rows("messagePage", op([=](LumoraAPI& a) { return a.messagePage(QStringLiteral("c-1001"), std::nullopt); }), "GET",
         "/api/conversations/:id/messages", "oddd", R"({"messages":[{"body":"hi"}]})", "[] full cursor none");
    rows("markSeen", op([=](LumoraAPI& a) { return a.markSeen(QStringLiteral("c-1001")); }), "POST",
         "/api/conversations/:id/seen", "ooo-", "", "done");
    rows("notes", op([=](LumoraAPI& a) { return a.notes(QStringLiteral("c-1001"), ws); }), "GET",
         "/api/conversations/:id/notes", "oddd", R"({"notes":[{"body":"x"}]})", "[]");
    rows("cannedResponses", op([=](LumoraAPI& a) { return a.cannedResponses(ws, QStringLiteral("en"), QString()); }),
         "GET", "/api/canned-responses", "oddd", R"({"items":[{"shortcut":"a","title":"b","body":"c"}]})", "[]");
    rows("claim", op([=](LumoraAPI& a) { return a.claim(QStringLiteral("c-1005"), ws); }), "POST",
         "/api/conversations/:id/claim", "ooo-", "", "done");
    rows("callQueue", op([=](LumoraAPI& a) { return a.callQueue(ws); }), "GET", "/api/call-center/queue", "oddd",
         R"({"queue":[{"id":"q-1"}]})", "[]");
    rows("activeCalls", op([=](LumoraAPI& a) { return a.activeCalls(ws); }), "GET", "/api/call-center/calls", "oddd",
         R"({"calls":[{"state":"active"}]})", "[]");
    // As with the sidebar counts, a figure missing from the answer stays null, so it can be told
    // apart from a real zero.
    rows("callOverview", op([=](LumoraAPI& a) { return a.callOverview(ws); }), "GET", "/api/call-center/overview",
         "odd-", "",
         R"({"activeCalls":null,"callbacksPending":null,"missedToday":null,"todayCalls":null,"waitingCalls":null})");
    rows("agentCallStatuses", op([=](LumoraAPI& a) { return a.agentCallStatuses(ws); }), "GET",
         "/api/call-center/agent-status", "oddd", R"({"agents":[{"status":"away"}]})", "[]");
    rows("callAgentPresence", op([=](LumoraAPI& a) { return a.callAgentPresence(ws); }), "GET",
         "/api/call-center/agents/presence", "oddd", R"({"presence":[{"status":"busy"}]})", "[]");
    rows("callDepartments", op([=](LumoraAPI& a) { return a.callDepartments(ws); }), "GET",
         "/api/call-center/departments", "oddd", R"({"departments":[{"name":"Sales"}]})", "[]");
    // Even {} fails here: the operation gives back one call record and has no empty form to fall
    // back on. createInvitation follows the same rule.
    rows("callDetail", op([=](LumoraAPI& a) { return a.callDetail(ws, QStringLiteral("call-2001")); }), "GET",
         "/api/call-center/calls/:id", "dddd", R"({"call":{"state":"ended"}})", "");
    rows("callNotes", op([=](LumoraAPI& a) { return a.callNotes(ws, QStringLiteral("call-2001")); }), "GET",
         "/api/call-center/calls/:id/notes", "oddd", R"({"notes":[{"note":"x"}]})", "[]");
    rows("acceptCall", op([=](LumoraAPI& a) { return a.acceptCall(ws, QStringLiteral("call-2101")); }), "POST",
         "/api/call-center/calls/:id/accept", "odd-", "", "{}");
    rows("endCall", op([=](LumoraAPI& a) { return a.endCall(ws, QStringLiteral("call-2013")); }), "POST",
         "/api/call-center/calls/:id/end", "ooo-", "", "done");
    rows("createInvitation",
         op([=](LumoraAPI& a) { return a.createInvitation(ws, QStringLiteral("c-1001"), QStringLiteral("audio")); }),
         "POST", "/api/call-invitations", "dddd", R"({"invitation":{"status":"pending"}})", "");
    rows("callToken", op([=](LumoraAPI& a) { return a.callToken(QStringLiteral("cs-1"), std::nullopt); }), "POST",
         "/api/calls/:id/token", "ddd-", "", "");
    // When the answer names nobody, the operation gives back the operator it was asked to transfer
    // to, here u-admin. The quotes belong to the expected text.
    rows("transferCall", op([=](LumoraAPI& a) {
           return a.transferCall(ws, QStringLiteral("call-2013"), QStringLiteral("u-admin"), std::nullopt,
                                 std::nullopt);
         }),
         "POST", "/api/call-center/calls/:id/transfer", "odd-", "", R"("u-admin")");
    rows("visitorProfiles", op([=](LumoraAPI& a) { return a.visitorProfiles(ws, {QStringLiteral("c-1001")}); }), "POST",
         "/api/visitor-intel/network/batch", "ooo-", "", "0 profiles");
    rows("contacts", op([=](LumoraAPI& a) { return a.contacts(ws); }), "GET", "/api/contacts", "oddd",
         R"({"contacts":[{"name":"Maryam"}]})", "[]");
    // A missing contact is a valid outcome, shown as "none", but a contact that is present without
    // its id fails as decoding.
    rows("contact", op([=](LumoraAPI& a) { return a.contact(QStringLiteral("ct-001")); }), "GET", "/api/contacts/:id",
         "oddd", R"({"contact":{"name":"Maryam"}})", "none");
    rows("contactConversations", op([=](LumoraAPI& a) { return a.contactConversations(QStringLiteral("ct-001")); }),
         "GET", "/api/contacts/:id/conversations", "oddd", R"({"conversations":[{"status":"open"}]})", "[]");
    // This lookup turns each of the four answers into an empty list. desktopCampaigns below does
    // the same, while contactConversations fails on three of them.
    rows("contactCalls", op([=](LumoraAPI& a) { return a.contactCalls(ws, QStringLiteral("ct-001")); }), "GET",
         "/api/workspace-integrations/:ws/contacts/:id/calls", "oooo", R"({"calls":[{"state":"ended"}]})", "[]");
    rows("liveVisitors", op([=](LumoraAPI& a) { return a.liveVisitors(ws, false); }), "GET", "/api/visitor-intel/live",
         "oddd", R"({"items":[{"status":"online"}]})", "[]");
    // The one entry with differing results: {} comes back as an object, while null and the empty
    // body both come back as null, because the map is handed on as raw JSON.
    rows("visitorMap", op([=](LumoraAPI& a) { return a.visitorMap(ws); }), "GET", "/api/visitor-intel/map", "ooo-", "",
         "{}|null|null");
    rows("pageHistory", op([=](LumoraAPI& a) { return a.pageHistory(ws, QStringLiteral("s-1")); }), "GET",
         "/api/visitor-intel/:session/page-history", "odd-", "", "{}");
    rows("startChatWithVisitor", op([=](LumoraAPI& a) { return a.startChatWithVisitor(ws, QStringLiteral("s-1")); }),
         "POST", "/api/conversations/start-from-visitor", "odd-", "", "{}");
    rows("colleagues", op([=](LumoraAPI& a) { return a.colleagues(ws); }), "GET", "/api/team-chat/colleagues", "oddd",
         R"({"colleagues":[{"full_name":"Emre"}]})", R"({"totalUnread":null})");
    rows("teamThread", op([=](LumoraAPI& a) { return a.teamThread(ws, QStringLiteral("u-admin")); }), "GET",
         "/api/team-chat/thread", "oddd", R"({"messages":[{"sender_id":"u-admin"}]})", "{}");
    rows("markTeamRead", op([=](LumoraAPI& a) { return a.markTeamRead(ws, QStringLiteral("u-admin")); }), "POST",
         "/api/team-chat/read", "ooo-", "", "done");
    rows("teamPresence", op([=](LumoraAPI& a) { return a.teamPresence(ws); }), "GET", "/api/availability/team/:ws",
         "oddd", R"({"presence":[{"state":"online"}]})", "[]");
    // An answer without connection data is of no use to the caller, so {} fails as well. The inbox
    // subscription, availability and callToken behave alike.
    rows("realtimeConnect", op([=](LumoraAPI& a) { return a.realtimeConnect(ws, QStringLiteral("initial")); }), "POST",
         "/api/realtime/operator-connect", "ddd-", "", "");
    rows("realtimeInboxSubscribe", op([=](LumoraAPI& a) { return a.realtimeInboxSubscribe(ws); }), "POST",
         "/api/realtime/operator-inbox-subscribe", "ddd-", "", "");
    rows("availability", op([=](LumoraAPI& a) { return a.availability(QStringLiteral("en")); }), "GET",
         "/api/availability", "ddd-", "", "");
    rows("heartbeat", op([=](LumoraAPI& a) { return a.heartbeat(ws, false); }), "POST",
         "/api/operator-activity/heartbeat", "ooo-", "", "done");
    // An empty object completes with defaults filled in, so the expected text shows real values
    // where the count operations show null.
    rows("notificationPrefs", op([=](LumoraAPI& a) { return a.notificationPrefs(); }), "GET",
         "/api/notifications/prefs", "odd-", "",
         R"({"disableAll":false,"playSound":true,"pushPreview":true,"pushScope":"all","quietHoursEnabled":false})");
    rows("desktopCampaigns",
         op([=](LumoraAPI& a) { return a.desktopCampaigns(ws, QStringLiteral("en"), QStringLiteral("macos")); }), "GET",
         "/api/desktop-app/campaigns", "oooo", R"({"campaigns":[{"kind":"ad"}]})", "[]");
    rows("desktopHeartbeat", op([=](LumoraAPI& a) {
           return a.desktopHeartbeat(QStringLiteral("abc"), std::nullopt, std::nullopt, std::nullopt);
         }),
         "POST", "/api/desktop-app/heartbeat", "oddd", R"({"broadcasts":[{"title":"Hello"}]})",
         R"({"intervalSeconds":null,"latestSeq":null})");
    rows("desktopGoodbye", op([=](LumoraAPI& a) { return a.desktopGoodbye(QStringLiteral("abc")); }), "POST",
         "/api/desktop-app/goodbye", "ooo-", "", "done");
  }

  void envelope() {
    QFETCH(Op, operation);
    QFETCH(QString, method);
    QFETCH(QString, pattern);
    QFETCH(QByteArray, answer);
    QFETCH(bool, fails);
    QFETCH(QString, result);
    sim::Fault fault;
    // The status is a success, so a failure in this test comes from reading the body and not from
    // an HTTP error.
    fault.status = 200;
    // An empty text and no body are set up as different kinds of fault, so the empty answer is
    // asked for by its own kind.
    fault.body = answer.isEmpty() ? sim::Fault::Body::Empty : sim::Fault::Body::Text;
    fault.text = answer;
    h->sim().setFault(method, pattern, fault);
    QString gave;
    std::exception_ptr failure;
    try {
      // The exception is kept instead of ending the test here, so that the request count below is
      // checked for both outcomes.
      gave = run(operation.run(*h->api));
    } catch (...) {
      failure = std::current_exception();
    }
    // One request exactly, also when decoding fails: an unreadable answer must not set off a
    // second try, which could repeat a POST.
    QCOMPARE(h->sim().journal().size(), 1);
    if (!fails) {
      // An unexpected failure prints the API error's description; an exception that carries no
      // ApiError prints just "failed".
      QVERIFY2(!failure,
               qPrintable(apiErrorOf(failure) ? apiErrorOf(failure)->description() : QStringLiteral("failed")));
      QCOMPARE(gave, result);
      return;
    }
    // Failing is not enough. The exception must hold an ApiError, and of the decoding kind, so a
    // transport or server error does not pass for it.
    const std::optional<ApiError> error = apiErrorOf(failure);
    QVERIFY(error);
    QCOMPARE(error->failure, ApiFailure::decoding);
  }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it; without that include the program does not link.
QTEST_GUILESS_MAIN(OperationsEnvelopeTest)
#include "tst_operations_envelopes.moc"
