// The call desk with the real call coordinator and the simulator's media room: accepting
// joins the room, a running conversation call refuses the answer, ending the desk call on the
// backend also leaves the room, and the desk notices the end.
#include "Calls/CallHarness.h"
#include "Model/App/SectionComposition.h"
#include "Model/CallDesk/CallCenterModel.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace call_testing;

namespace {
struct DeskOnCalls {
  CallHarness h;
  std::unique_ptr<CallCenterModel> desk;

  bool open() {
    if (!h.signIn() || !h.waitFor([&] { return h.app->live()->callQueue() != nullptr; }))
      return false;
    QObject::disconnect(h.app->live()->callQueue(), &CallQueueWatcher::activeCallsRead, nullptr, nullptr);
    desk = std::make_unique<CallCenterModel>();
    CallCenterInputs in = callCenterInputs(*h.app);
    in.calls = &h.coordinator;
    desk->setInputs(std::move(in));
    desk->activate();
    h.app->live()->callQueue()->poller()->kick();
    return h.waitFor([&] { return desk->queue()->waitingCount() == 3; });
  }
  ~DeskOnCalls() { desk.reset(); }
};
} // namespace

class DeskWithCoordinatorTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void acceptJoinsTheRoomAndEndingLeavesIt() {
    DeskOnCalls d;
    QVERIFY(d.open());
    QAbstractItemModelTester tester(d.desk->queue()->rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    d.desk->selection()->select(kDeskCall);
    d.desk->actions()->accept();
    QVERIFY(d.h.waitFor([&] { return !d.desk->actions()->accepting(); }));
    QCOMPARE(d.desk->actions()->onCallId(), kDeskCall);
    QVERIFY(d.h.connected());
    QVERIFY(d.h.call()->isDesk());
    QCOMPARE(d.h.call()->deskCallId(), kDeskCall);
    QVERIFY(!d.h.coordinator.answering());
    QCOMPARE(d.h.coordinator.docksHereDesk(kDeskCall), d.h.call());

    d.desk->actions()->end();
    QVERIFY(d.h.waitFor([&] { return !d.desk->actions()->ending(); }));
    QVERIFY(d.desk->actions()->onCallId().isEmpty());
    // The media stop with the call, not when the room notices.
    QVERIFY(d.h.call() == nullptr || d.h.call()->ended());
    QVERIFY(!d.h.coordinator.running());
    d.h.tick(1.2);
    QVERIFY(d.desk->hasNotice()); // the wrap-up prompt for the selected call
    QCOMPARE(d.desk->notice().action, QStringLiteral("addNote"));
  }

  void aConversationCallRefusesTheAnswer() {
    DeskOnCalls d;
    QVERIFY(d.open());
    QVERIFY(d.h.joinedCall(QStringLiteral("sess-visitor")));
    d.desk->selection()->select(kDeskCall);
    d.h.fixture.sim().clearJournal();
    d.desk->actions()->accept();
    QVERIFY(!d.desk->actions()->accepting());
    QCOMPARE(d.desk->notice().message, d.h.app->preferences()->strings().get(QStringLiteral("ccOnCall")));
    QCOMPARE(d.h.count(QStringLiteral("POST"), QStringLiteral("/api/call-center/calls/") + kDeskCall), 0);
  }

  void aRefusedAcceptLeavesTheCoordinatorFree() {
    DeskOnCalls d;
    QVERIFY(d.open());
    sim::Fault refused;
    refused.status = 409;
    refused.times = 1;
    d.h.fixture.sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/call-center/calls/:id/accept"), refused);
    d.desk->selection()->select(kDeskCall);
    d.desk->actions()->accept();
    QVERIFY(d.h.waitFor([&] { return !d.desk->actions()->accepting(); }));
    QCOMPARE(d.desk->notice().severity, Severity::Error);
    QVERIFY(!d.h.coordinator.answering());
    QVERIFY(d.h.call() == nullptr);
    QVERIFY(d.desk->actions()->onCallId().isEmpty());

    d.desk->actions()->accept();
    QVERIFY(d.h.waitFor([&] { return !d.desk->actions()->accepting(); }));
    QVERIFY(d.h.connected());
    QCOMPARE(d.desk->actions()->onCallId(), kDeskCall);
  }

  void theDeskNoticesACallEndedInItsWindow() {
    DeskOnCalls d;
    QVERIFY(d.open());
    d.desk->selection()->select(kDeskCall);
    d.desk->actions()->accept();
    QVERIFY(d.h.waitFor([&] { return !d.desk->actions()->accepting(); }));
    QVERIFY(d.h.connected());
    d.h.call()->hangUp(); // the call window's button
    d.h.tick(1.2);
    QVERIFY(d.desk->actions()->onCallId().isEmpty());
    QVERIFY(d.desk->hasNotice());
  }

  // A desk call whose media never connects dropped the caller: the desk says the call failed,
  // why, and what to do, instead of the wrap-up prompt; an ordinary end after it prompts again.
  void aCallWhoseMediaNeverConnectsIsReportedFailed() {
    DeskOnCalls d;
    QVERIFY(d.open());
    d.h.rooms->refuseJoins(QStringLiteral("the media connection did not come up"));
    d.desk->selection()->select(kDeskCall);
    d.desk->actions()->accept();
    QVERIFY(d.h.waitFor([&] { return !d.desk->actions()->accepting(); }));
    QVERIFY(d.h.waitFor([&] { return d.h.call() && d.h.call()->ended(); }));
    QCOMPARE(d.h.call()->outcomeText(), QStringLiteral("failed"));
    QCOMPARE(d.h.call()->failureKey(), QStringLiteral("callFailedMedia"));
    QCOMPARE(d.h.coordinator.deskFailure(kDeskCall), QStringLiteral("callFailedMedia"));
    QCOMPARE(d.h.coordinator.deskFailure(QStringLiteral("call-other")), std::nullopt);
    d.h.tick(1.2);
    QVERIFY(d.desk->actions()->onCallId().isEmpty());
    const Strings strings(Language::en);
    QVERIFY(d.desk->hasNotice());
    QCOMPARE(d.desk->notice().severity, Severity::Warning);
    QCOMPARE(d.desk->notice().title, strings.get(QStringLiteral("callFailed")));
    QCOMPARE(d.desk->notice().message, strings.get(QStringLiteral("callFailedMedia")));
    QVERIFY(d.desk->notice().message != QStringLiteral("callFailedMedia"));
    // Released after its pause, the coordinator still knows how that call ended.
    QVERIFY(d.h.tickUntil([&] { return d.h.call() == nullptr; }, 10));
    QCOMPARE(d.h.coordinator.deskFailure(kDeskCall), QStringLiteral("callFailedMedia"));
  }
};

QTEST_GUILESS_MAIN(DeskWithCoordinatorTest)
#include "tst_desk_with_coordinator.moc"
