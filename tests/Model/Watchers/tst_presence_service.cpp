// Presence of the signed-in operator against the simulator: the heartbeat, the own state
// derived from the team's presence and the own availability, invisible mode.
#include "Model/Watchers/PresenceService.h"
#include "WatcherHarness.h"

#include <QSignalSpy>
#include <QTest>

using namespace model_testing;

namespace {
const QString kHeartbeat = QStringLiteral("/api/operator-activity/heartbeat");
const QString kTeam = QStringLiteral("/api/availability/team/");

// An undefined value leaves its key out of the object, which the service must tell apart from a
// key that is there. The user is connected in every entry built here.
QJsonObject presence(const QString& user, const QJsonValue& state, const QJsonValue& presenceState) {
  QJsonObject o{{QStringLiteral("user_id"), user}, {QStringLiteral("connected"), true}};
  if (!state.isUndefined())
    o.insert(QStringLiteral("state"), state);
  if (!presenceState.isUndefined())
    o.insert(QStringLiteral("presence_state"), presenceState);
  return o;
}
// Replaces the owner's whole entry, preferences and status together, so a call without the last
// argument also switches force_offline back off. Entries of other users are kept.
void setAvailability(sim::BackendSim& sim, const QString& state, const QJsonValue& reason, bool forceOffline = false) {
  QJsonObject all = sim.data(QStringLiteral("availability")).toObject();
  all.insert(kOwner,
             QJsonObject{{QStringLiteral("prefs"), QJsonObject{{QStringLiteral("force_offline"), forceOffline}}},
                         {QStringLiteral("status"),
                          QJsonObject{{QStringLiteral("state"), state}, {QStringLiteral("reason"), reason}}}});
  // toObject() gave a copy, so the simulator sees the change only once it is written back.
  sim.data(QStringLiteral("availability")) = all;
}

// The service of the demo workspace, built from its inputs.
struct Presence {
  // The harness must stay declared before the service: members are built in this order, and the
  // service takes its inputs from the harness. They are destroyed in reverse, so the service goes
  // first.
  WatcherHarness h;
  PresenceService service{h.watcherInputs()};

  // Returns null when no team request arrives in time; callers check the pointer before they go
  // on, which ends the test there.
  PresenceService* start() {
    service.start();
    if (!h.waitFor([&] { return h.requests(kTeam) > 0; }))
      return nullptr;
    h.pass(1);
    return &service;
  }
};
} // namespace

class PresenceServiceTest : public QObject {
  Q_OBJECT

  static void refresh(Harness& h, PresenceService* p) {
    // The count is read before the kick so that the wait ends on a new request, not on an earlier
    // one.
    const int before = h.requests(kTeam);
    p->team()->kick();
    // This sees the request, not its answer. The short waits after it keep the event loop turning
    // so that the answer can be received and applied. A timeout is not reported here, so the
    // caller's own checks have to notice it.
    h.waitFor([&] { return h.requests(kTeam) > before; });
    for (int i = 0; i < 10; ++i)
      QTest::qWait(10);
  }

private Q_SLOTS:
  // The first beat reports an interaction and uses it up, so the second says false. Each step
  // passes 121 s, just beyond the 120 s between beats.
  void theHeartbeatReportsAndClearsInteraction() {
    Presence running;
    WatcherHarness& h = running.h;
    PresenceService* p = running.start();
    QVERIFY(p);
    QCOMPARE(h.fixture.sim().journalFor(kHeartbeat).first().json().toObject().value(QStringLiteral("interacted")),
             QJsonValue(true));
    h.pass(121);
    QVERIFY(h.waitFor([&] { return h.requests(kHeartbeat) == 2; }));
    QCOMPARE(h.fixture.sim().journalFor(kHeartbeat).last().json().toObject().value(QStringLiteral("interacted")),
             QJsonValue(false));
    // A failed heartbeat still clears the flag.
    p->interacted = true;
    sim::Fault broken;
    broken.status = 500;
    // Only the third beat fails; the fourth is answered normally again.
    broken.times = 1;
    h.fixture.sim().setFault(QStringLiteral("POST"), kHeartbeat, broken);
    h.pass(121);
    QVERIFY(h.waitFor([&] { return h.requests(kHeartbeat) == 3; }));
    QVERIFY(!p->interacted);
    QVERIFY(h.waitFor([&] { return h.log().contains(QStringLiteral("[error] poll heartbeat: ")); }));
    // The interaction set before the failed beat is not carried over: the next beat says false.
    h.pass(121);
    QVERIFY(h.waitFor([&] { return h.requests(kHeartbeat) == 4; }));
    QCOMPARE(h.fixture.sim().journalFor(kHeartbeat).last().json().toObject().value(QStringLiteral("interacted")),
             QJsonValue(false));
  }

  // Three sources in falling order: the presence state of the own entry, then its plain state,
  // where "online" means active and "busy" offline, and the availability only if the user is not
  // listed. In the two rows that rest on the plain state, the availability points the other way,
  // so using it by mistake would show.
  void theOwnState_data() {
    QTest::addColumn<QJsonArray>("team");
    QTest::addColumn<QString>("availability");
    QTest::addColumn<QString>("state");
    // Makes presence() omit the key.
    const QJsonValue none = QJsonValue(QJsonValue::Undefined);
    QTest::newRow("presence state wins") << QJsonArray{presence(kOwner, QStringLiteral("online"),
                                                                QStringLiteral("away"))}
                                         << "online"
                                         << "away";
    QTest::newRow("online without presence state")
        << QJsonArray{presence(kOwner, QStringLiteral("online"), none)} << "offline"
        << "active";
    QTest::newRow("another state without presence state")
        << QJsonArray{presence(kOwner, QStringLiteral("busy"), none)} << "online"
        << "offline";
    // Only a colleague is listed, so the own state has to come from the availability, not from
    // that entry.
    QTest::newRow("not listed, available")
        << QJsonArray{presence(kAgent, QStringLiteral("online"), QStringLiteral("active"))} << "online"
        << "active";
    QTest::newRow("not listed, unavailable") << QJsonArray{} << "offline"
                                             << "offline";
    QTest::newRow("listed twice: the first counts")
        << QJsonArray{presence(kOwner, QStringLiteral("online"), QStringLiteral("disconnected")),
                      presence(kOwner, QStringLiteral("online"), QStringLiteral("active"))}
        << "online"
        << "disconnected";
  }
  void theOwnState() {
    QFETCH(QJsonArray, team);
    QFETCH(QString, availability);
    QFETCH(QString, state);
    Presence running;
    WatcherHarness& h = running.h;
    PresenceService* p = running.start();
    QVERIFY(p);
    // The heartbeat rewrites the own entry; it runs again only after 120 s.
    h.fixture.sim().data(QStringLiteral("presence")) = team;
    // Both inputs are in place before the one refresh, so the state is derived from the new pair
    // and not from a mixture of old and new.
    setAvailability(h.fixture.sim(), availability, QJsonValue::Null);
    refresh(h, p);
    QCOMPARE(p->state(), state);
    // The space at the end makes the whole state word match, not just the beginning of a longer
    // one.
    QVERIFY(h.log().contains(QStringLiteral("[presence] me ") + state + u' '));
    // Team states are kept per user: the two entries for the owner give one state, and an empty
    // list gives none.
    QCOMPARE(p->teamStates().size(), team.isEmpty() ? 0 : 1);
  }

  void theAvailabilityIsAskedInTheUsersLanguage() {
    Presence running;
    WatcherHarness& h = running.h;
    // Set before start(), so that the very first request must already carry the language; a single
    // one with locale=en fails the test.
    h.language = Language::fa;
    PresenceService* p = running.start();
    QVERIFY(p);
    QVERIFY(h.requestsNaming(QStringLiteral("locale=fa"), QStringLiteral("/api/availability")) > 0);
    QCOMPARE(h.requestsNaming(QStringLiteral("locale=en"), QStringLiteral("/api/availability")), 0);
  }

  // The team lists the owner as away, which would win if the service knew who the user is. Without
  // a user that entry cannot be matched, and "online" availability gives active.
  void withoutAUserTheOwnStateFollowsTheAvailability() {
    Presence running;
    WatcherHarness& h = running.h;
    h.user.reset();
    PresenceService* p = running.start();
    QVERIFY(p);
    h.fixture.sim().data(QStringLiteral("presence")) =
        QJsonArray{presence(kOwner, QStringLiteral("online"), QStringLiteral("away"))};
    setAvailability(h.fixture.sim(), QStringLiteral("online"), QJsonValue::Null);
    refresh(h, p);
    QCOMPARE(p->state(), QStringLiteral("active"));
  }

  void theStateLineIsWrittenOnlyWhenItChanges() {
    Presence running;
    WatcherHarness& h = running.h;
    PresenceService* p = running.start();
    QVERIFY(p);
    // Starting up writes at least one line, so the later count is compared with this one and not
    // with zero. The spies are attached after the start for the same reason.
    const int lines = int(h.log().count(QStringLiteral("[presence] me ")));
    QVERIFY(lines >= 1);
    QSignalSpy state(p, &PresenceService::stateChanged);
    QSignalSpy team(p, &PresenceService::teamStatesChanged);
    refresh(h, p);
    refresh(h, p);
    QCOMPARE(int(h.log().count(QStringLiteral("[presence] me "))), lines);
    QCOMPARE(state.size(), 0);
    QCOMPARE(team.size(), 0);
  }

  // The two requests of a refresh do not depend on each other: a 500 for the availability is
  // logged, the team is still asked, and the availability obtained at the start is kept.
  void anAvailabilityErrorStillRefreshesTheTeam() {
    Presence running;
    WatcherHarness& h = running.h;
    PresenceService* p = running.start();
    QVERIFY(p);
    sim::Fault broken;
    broken.status = 500;
    h.fixture.sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/availability"), broken);
    const int before = h.requests(kTeam);
    refresh(h, p);
    QVERIFY(h.log().contains(QStringLiteral("[error] availability: ")));
    QVERIFY(h.requests(kTeam) > before);
    QVERIFY(p->availability()); // the earlier one stays
  }

  // Of the reasons for being offline, "outside_schedule" is passed on while "holiday" gives none,
  // although the state is the same in both cases.
  void invisibleAndOffSchedule() {
    Presence running;
    WatcherHarness& h = running.h;
    PresenceService* p = running.start();
    QVERIFY(p);
    QVERIFY(!p->isInvisible());
    QCOMPARE(p->offScheduleReason(), std::nullopt);
    setAvailability(h.fixture.sim(), QStringLiteral("offline"), QStringLiteral("outside_schedule"));
    refresh(h, p);
    QCOMPARE(p->offScheduleReason(), std::optional<QString>(QStringLiteral("outside_schedule")));
    setAvailability(h.fixture.sim(), QStringLiteral("offline"), QStringLiteral("holiday"));
    refresh(h, p);
    QCOMPARE(p->offScheduleReason(), std::nullopt);

    // Read before the change, so that a refresh sent while finish() is still waiting counts as
    // well.
    const int before = h.requests(kTeam);
    QVERIFY(h.finish(p->setInvisible(true)));
    QVERIFY(p->isInvisible()); // from the answer, at once
    QCOMPARE(p->offScheduleReason(), std::nullopt);
    QVERIFY(h.waitFor([&] { return h.requests(kTeam) > before; })); // a refresh without the 10 s wait
    QVERIFY(h.finish(p->setInvisible(false)));
    QVERIFY(!p->isInvisible());
  }
};

// A QCoreApplication is enough: the tests need an event loop for timers and requests, but no
// window system.
QTEST_GUILESS_MAIN(PresenceServiceTest)
#include "tst_presence_service.moc"
