// The shared lookups: member names, the visitor profiles of conversations, the batched
// profiles of callers' sessions.
#include "ModelHarness.h"

#include <QSignalSpy>
#include <QTest>

using namespace model_testing;

namespace {
const QString kBatch = QStringLiteral("/api/visitor-intel/network/batch");
const QString kMembers = QStringLiteral("/api/workspace-members");
const QString kSession1 = QStringLiteral("1f004c2d-3b0c-5813-a38f-ea6e7d11c4dc");
const QString kSession2 = QStringLiteral("1f0c9bc6-b40d-5e95-952e-18d32829ed6d");
const QString kSession3 = QStringLiteral("04930bf6-9aee-5d1a-afbd-0d2f97f90554");

Conversation conversation(const QString& id) {
  Conversation c;
  c.id = id;
  // The placeholder city shows later whether a profile replaced it or the conversation came back
  // as it was.
  c.visitorCity = QStringLiteral("Nowhere");
  return c;
}
} // namespace

class LookupsTest : public QObject {
  Q_OBJECT

  static bool signIn(Harness& h) {
    h.storeSession(kOwner);
    h.make();
    if (!h.start())
      return false;
    // Requests that belong to the start get a second to finish and are then wiped from the
    // journal, so the counts in the tests begin at 0.
    h.pass(1);
    h.fixture.sim().clearJournal();
    return true;
  }

private Q_SLOTS:
  void memberNamesLoadOnceInTheBackground() {
    Harness h(false);
    QJsonArray users = h.fixture.sim().array(QStringLiteral("users"));
    // A member with an empty name, for the fallback to the id further down. It has to be both in
    // the users and in the member list of the first workspace.
    users.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("u-quiet")}, {QStringLiteral("name"), QString()}});
    h.fixture.sim().data(QStringLiteral("users")) = users;
    QJsonArray workspaces = h.fixture.sim().array(QStringLiteral("workspaces"));
    QJsonObject w = workspaces.at(0).toObject();
    QJsonArray members = w.value(QStringLiteral("members")).toArray();
    members.append(QStringLiteral("u-quiet"));
    // Qt's JSON values are copies, so the longer member list is put back level by level: into the
    // workspace, into the array, into the simulator's data.
    w.insert(QStringLiteral("members"), members);
    workspaces.replace(0, w);
    h.fixture.sim().data(QStringLiteral("workspaces")) = workspaces;

    // Nothing is asked while no workspace is open.
    h.make();
    QCOMPARE(h.app->lookups()->memberName(kAgent), QString());
    h.pass(1);
    QCOMPARE(h.requests(kMembers), 0);

    h.storeSession(kOwner);
    QVERIFY(h.start());
    h.pass(1);
    h.fixture.sim().clearJournal();
    Lookups* lookups = h.app->lookups();
    QSignalSpy version(lookups, &Lookups::membersVersionChanged);
    // The name is not known yet, so both calls return an empty string at once. The first starts
    // the load and the second adds no request; membersVersionChanged tells when asking again pays
    // off.
    QCOMPARE(lookups->memberName(kAgent), QString());
    QCOMPARE(lookups->memberName(kAgent), QString());
    QVERIFY(h.waitFor([&] { return version.size() == 1; }));
    QCOMPARE(h.requests(kMembers), 1);
    QCOMPARE(lookups->membersVersion(), 1);
    QCOMPARE(lookups->memberName(kAgent), QStringLiteral("Sara Moradi"));
    // A member without a name is shown by id, while an id outside the member list gives an empty
    // string.
    QCOMPARE(lookups->memberName(QStringLiteral("u-quiet")), QStringLiteral("u-quiet"));
    QCOMPARE(lookups->memberName(QStringLiteral("u-stranger")), QString());
    // Three cases: nobody assigned gives the "unassigned" text, the signed-in user gives the text
    // of the key passed in, and another member gives the name.
    QCOMPARE(lookups->assigneeName(std::nullopt, QStringLiteral("you")),
             h.app->preferences()->text(QStringLiteral("unassigned")));
    QCOMPARE(lookups->assigneeName(kOwner, QStringLiteral("you")), h.app->preferences()->text(QStringLiteral("you")));
    QCOMPARE(lookups->assigneeName(kAgent, QStringLiteral("you")), QStringLiteral("Sara Moradi"));
    // Looking up the stranger did not start another request: a loaded list also answers for ids it
    // lacks.
    QCOMPARE(h.requests(kMembers), 1);
  }

  void theMemberListIsKeptForTenMinutes() {
    Harness h(false);
    QVERIFY(signIn(h));
    Lookups* lookups = h.app->lookups();
    QVERIFY(!testing::run(lookups->loadMembers()).isEmpty());
    QCOMPARE(h.requests(kMembers), 1);
    // At 599 s the list still comes from the cache. One second more makes it exactly 600 s old,
    // and that already counts as too old, so a second request goes out and the version rises to 2.
    h.pass(599, 25);
    testing::run(lookups->loadMembers());
    QCOMPARE(h.requests(kMembers), 1);
    h.pass(1);
    testing::run(lookups->loadMembers());
    QCOMPARE(h.requests(kMembers), 2);
    QCOMPARE(lookups->membersVersion(), 2);
  }

  // On a cold cache the callers that come while the members are being read take that answer:
  // one request per workspace at a time, also when it fails.
  void oneMembersRequestInFlight_data() {
    QTest::addColumn<bool>("fails");
    QTest::newRow("answered") << false;
    QTest::newRow("failed") << true;
  }
  void oneMembersRequestInFlight() {
    QFETCH(bool, fails);
    Harness h(false);
    QVERIFY(signIn(h));
    Lookups* lookups = h.app->lookups();
    sim::Fault hold;
    // Held and failing can be combined: the request waits in the simulator and is answered with
    // the 500 once it is released.
    hold.hold = true;
    if (fails)
      hold.status = 500;
    h.fixture.sim().setFault(QStringLiteral("GET"), kMembers, hold);
    auto first = lookups->loadMembers();
    // The first request must have reached the simulator before the others call, or they would not
    // be joining one that is in flight.
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    auto second = lookups->loadMembers();
    auto third = lookups->loadMembers();
    h.pass(1);
    QCOMPARE(h.requests(kMembers), 1);
    // Faults are cleared before the release, so the request already held keeps its outcome while
    // the one made at the end of the test gets a normal answer.
    h.fixture.sim().clearFaults();
    h.fixture.sim().release(QStringLiteral("GET"), kMembers);
    const std::optional<QList<WorkspaceMember>> later = h.resultOf(std::move(second));
    const std::optional<QList<WorkspaceMember>> last = h.resultOf(std::move(third));
    QVERIFY(later && last);
    // Callers that joined the request see a failure as an empty list, not as an exception. The
    // exception goes to the first caller alone, which is checked through settled() below.
    QCOMPARE(later->isEmpty(), fails);
    QCOMPARE(*last, *later);
    // Turns the outcome of a task into a bool, so a thrown error can be compared like a value
    // instead of ending the test.
    auto settled = [](QCoro::Task<QList<WorkspaceMember>> task) -> QCoro::Task<bool> {
      try {
        co_await std::move(task);
      } catch (const std::exception&) {
        co_return false;
      }
      co_return true;
    };
    QCOMPARE(h.resultOf(settled(std::move(first))), std::optional<bool>(!fails));
    QCOMPARE(h.requests(kMembers), 1);
    // After a failure the next caller asks again.
    testing::run(lookups->loadMembers());
    // In the failed row nothing was kept, so this call makes request number 2. In the answered row
    // it is served from the list already loaded.
    QCOMPARE(h.requests(kMembers), fails ? 2 : 1);
  }

  void aMemberListAnsweredAfterASwitchIsNotKept() {
    Harness h(false);
    h.addSecondWorkspace();
    QVERIFY(signIn(h));
    Lookups* lookups = h.app->lookups();
    sim::Fault hold;
    hold.hold = true;
    h.fixture.sim().setFault(QStringLiteral("GET"), kMembers, hold);
    auto loading = lookups->loadMembers();
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    // Cleared before the switch, so that the fault does not also hold requests the new workspace
    // makes. The one already held stays held until the release below.
    h.fixture.sim().clearFaults();
    Workspace two;
    two.id = kWsTwo;
    QVERIFY(h.finish(h.app->switchWorkspace(two)));
    h.fixture.sim().release(QStringLiteral("GET"), kMembers);
    const std::optional<QList<WorkspaceMember>> answer = h.resultOf(std::move(loading));
    // The caller still receives the members it asked for. The version staying at 0 shows that they
    // were not taken over as the list of the workspace now open.
    QVERIFY(answer && !answer->isEmpty());
    QCOMPARE(lookups->membersVersion(), 0);
  }

  void conversationProfilesAreRefreshedAfterTwoMinutes() {
    Harness h(false);
    QVERIFY(signIn(h));
    Lookups* lookups = h.app->lookups();
    // An empty list returns at once and sends no request.
    QCOMPARE(testing::run(lookups->withVisitorProfiles({})), QList<Conversation>());
    QCOMPARE(h.requests(kBatch), 0);

    const QList<Conversation> input{conversation(QStringLiteral("c-1001")), conversation(QStringLiteral("c-1002")),
                                    conversation(QStringLiteral("c-missing"))};
    // The three ids travel in one batch. The result keeps the length and order of the input, and a
    // conversation is changed only where a profile came back.
    QList<Conversation> out = testing::run(lookups->withVisitorProfiles(input));
    QCOMPARE(h.requests(kBatch), 1);
    QCOMPARE(out.size(), 3);
    QCOMPARE(out[0].visitorCity, std::optional<QString>(QStringLiteral("Tehran")));
    QCOMPARE(out[1].visitorCity, std::optional<QString>(QStringLiteral("Berlin")));
    QCOMPARE(out[2].visitorCity, std::optional<QString>(QStringLiteral("Nowhere"))); // no profile: as it came
    QCOMPARE(out[0].id, QStringLiteral("c-1001"));

    // Cached and younger than 120 s: only the uncached id is asked for.
    h.pass(100, 25);
    out = testing::run(lookups->withVisitorProfiles(input.mid(0, 2)));
    QCOMPARE(h.requests(kBatch), 1);
    QCOMPARE(out[1].visitorCity, std::optional<QString>(QStringLiteral("Berlin")));
    // An id without a profile is not remembered as missing. At 100 s "c-missing" is asked for
    // again, alone, while the other two still come from the cache.
    testing::run(lookups->withVisitorProfiles(input));
    QCOMPARE(h.requests(kBatch), 2);
    const QJsonArray asked =
        h.fixture.sim().journalFor(kBatch).last().json().toObject().value(QStringLiteral("conversation_ids")).toArray();
    QCOMPARE(asked, QJsonArray{QStringLiteral("c-missing")});
    // Older than 120 s: every id again.
    h.pass(21);
    // The two profiles were read at 0 s and are now 100 + 21 = 121 s old. The request at 100 s did
    // not renew them, since it did not include them.
    testing::run(lookups->withVisitorProfiles(input.mid(0, 2)));
    QCOMPARE(h.requests(kBatch), 3);
    QCOMPARE(h.fixture.sim()
                 .journalFor(kBatch)
                 .last()
                 .json()
                 .toObject()
                 .value(QStringLiteral("conversation_ids"))
                 .toArray()
                 .size(),
             2);
  }

  void sessionProfilesAreGatheredForAHundredAndFiftyMilliseconds() {
    Harness h(false);
    QVERIFY(signIn(h));
    Lookups* lookups = h.app->lookups();
    // An empty id is ignored: the batch below holds three ids, not four.
    lookups->wantSessionProfile(QString());
    lookups->wantSessionProfile(kSession1);
    lookups->wantSessionProfile(kSession2);
    h.time.clock.advance(0.1);
    testing::settle();
    lookups->wantSessionProfile(kSession3);
    lookups->wantSessionProfile(kSession1);
    // The 150 ms run from the first id and later ids do not restart them. The clock is at 0.14 s
    // here and nothing is sent; at 0.16 s the batch goes out, with the ids added at 0.1 s. A
    // restarted wait would have lasted until 0.25 s.
    h.pass(0.04, 0.04);
    QCOMPARE(h.requests(kBatch), 0);
    h.pass(0.02, 0.02);
    // The first session was wanted twice but is asked for once, so three ids are expected.
    QVERIFY(h.waitFor([&] { return lookups->sessionProfilesAsked().size() == 3; }));
    QCOMPARE(h.requests(kBatch), 1);
    QCOMPARE(h.fixture.sim()
                 .journalFor(kBatch)
                 .first()
                 .json()
                 .toObject()
                 .value(QStringLiteral("session_ids"))
                 .toArray()
                 .size(),
             3);
    QCOMPARE(lookups->sessionProfiles().size(), 3);
    // Asked once per opening.
    lookups->wantSessionProfile(kSession2);
    h.pass(1);
    QCOMPARE(h.requests(kBatch), 1);
  }

  void anIdWantedDuringAFetchIsFetchedRightAfterIt() {
    Harness h(false);
    QVERIFY(signIn(h));
    Lookups* lookups = h.app->lookups();
    sim::Fault hold;
    hold.hold = true;
    // Only the first batch is held; the follow-up request must get through without a release of
    // its own.
    hold.times = 1;
    h.fixture.sim().setFault(QStringLiteral("POST"), kBatch, hold);
    lookups->wantSessionProfile(kSession1);
    // 0.2 s is past the gathering time, so the batch with the first session is sent and then held.
    h.pass(0.2, 0.05);
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    lookups->wantSessionProfile(kSession2);
    QCOMPARE(h.fixture.sim().release(QStringLiteral("POST"), kBatch), 1);
    // No further 150 ms wait: the clock does not move.
    QVERIFY(h.waitFor([&] { return lookups->sessionProfilesAsked().size() == 2; }));
    QCOMPARE(h.requests(kBatch), 2);
    // A new opening forgets them all.
    h.app->workspace()->resetPlan();
    QVERIFY(lookups->sessionProfiles().isEmpty() && lookups->sessionProfilesAsked().isEmpty());
  }
};

QTEST_GUILESS_MAIN(LookupsTest)
#include "tst_lookups.moc"
