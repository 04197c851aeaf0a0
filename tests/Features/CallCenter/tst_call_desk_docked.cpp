// The running desk call docked in the desk's detail pane: a waiting call accepted from the
// caller card joins the simulator's media room through the process's call coordinator (the one
// QML sees), the call views' docked panel shows in the pane and counts with the coordinator,
// screenshots in English and Persian, light and dark; hanging up takes the panel away again.
#include "CallViewsHarness.h"
#include "Model/App/SectionComposition.h"
#include "Model/CallDesk/CallCenterModel.h"

#include <QTest>

#include <memory>

using namespace call_testing;

namespace {
// The call views' signed-in application and coordinator, with the call desk and the desk's
// two panes in a host window of their own.
struct DockedDesk : Views {
  std::unique_ptr<CallCenterModel> desk;

  ~DockedDesk() {
    window.reset();
    desk.reset();
  }

  bool open() {
    if (!signIn() || !waitFor([&] { return app->live()->callQueue() != nullptr; }))
      return false;
    // The watcher's reads of active calls share the history's route; the desk needs none.
    QObject::disconnect(app->live()->callQueue(), &CallQueueWatcher::activeCallsRead, nullptr, nullptr);
    desk = std::make_unique<CallCenterModel>();
    CallCenterInputs in = callCenterInputs(*app);
    in.calls = &coordinator;
    desk->setInputs(std::move(in));

    viewtest::prepareEngine(engine);
    QQmlComponent component(
        &engine, QUrl::fromLocalFile(s(VANTIK_SOURCE_DIR "/tests/Features/CallCenter/CallDeskDockedHost.qml")));
    QObject* root = component.createWithInitialProperties(
        {{"model", QVariant::fromValue<QObject*>(desk.get())}, {"width", 1400}, {"height", 900}});
    window.reset(qobject_cast<QQuickWindow*>(root));
    if (!window) {
      qWarning().noquote() << component.errorString();
      delete root;
      return false;
    }
    if (!QTest::qWaitForWindowExposed(window.get()))
      return false;
    settle();
    app->live()->callQueue()->poller()->kick();
    return desk->viewers() == 2 && waitFor([&] { return desk->queue()->waitingCount() == 3; });
  }
  QQuickItem* pane() const { return find(window->contentItem(), s("callCenterDetail")); }
  // A click that tells whether its target was there.
  bool press(const QString& name) {
    QQuickItem* target = item(name);
    if (!target)
      return false;
    viewtest::clickCentre(target);
    settle();
    return true;
  }
  void language(const QString& lang) {
    CallCenterInputs in = desk->inputs();
    in.strings = Strings(*Language::fromRaw(lang));
    desk->setInputs(in);
    window->setProperty("language", lang);
  }
};
} // namespace

class CallDeskDockedTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() { viewtest::prepareProcess(); }

  void anAcceptedCallDocksInTheDetailPaneUntilItIsHungUp() {
    viewtest::WarningTrap warnings;
    DockedDesk d;
    QVERIFY(d.open());
    QVERIFY(d.press(s("queueRow-") + kDeskCall));
    QCOMPARE(d.desk->selection()->selectedId(), kDeskCall);
    QVERIFY(!find(d.pane(), s("dockedCallPanel")));

    QVERIFY(d.press(s("acceptButton")));
    QVERIFY(d.waitFor([&] { return d.call() && d.call()->phase().stage == CallPhase::Stage::connected; }));
    d.rooms->join(sim::SimRoomServer::roomOf(d.call()->sessionId().value_or(QString())), s("visitor:desk"),
                  s("Caller"));
    QVERIFY(d.waitFor([&] { return bool(d.call()->connectedAt()); }));
    QCOMPARE(d.desk->actions()->onCallId(), kDeskCall);
    QCOMPARE(d.coordinator.docksHereDesk(kDeskCall), d.call());
    d.settle();

    // In the desk's own pane, above the caller card, and counted once by the coordinator.
    QQuickItem* panel = find(d.pane(), s("dockedCallPanel"));
    QVERIFY(panel);
    QVERIFY(find(d.pane(), s("dockedCallSlot"))->height() > 0);
    QVERIFY(find(d.pane(), s("callView")));
    QCOMPARE(d.coordinator.dockedPanels(), 1);
    QVERIFY(find(panel, s("hangUpButton")));

    for (const char* lang : {"en", "fa"})
      for (bool dark : {false, true}) {
        d.language(s(lang));
        d.window->setProperty("dark", dark);
        d.settle();
        QVERIFY(find(d.pane(), s("dockedCallPanel")));
        const QImage frame = viewtest::screenshot(
            *d.window, QStringLiteral("calldesk-docked-%1-%2").arg(s(lang), dark ? s("dark") : s("light")));
        QVERIFY(!frame.isNull());
      }
    d.language(s("en"));
    d.window->setProperty("dark", false);
    d.settle();
    QCOMPARE(d.coordinator.dockedPanels(), 1);

    // Hanging up in the panel: the call ends, the panel leaves the pane and stops counting,
    // and the desk, still on the call, asks for the wrap-up note.
    QVERIFY(d.press(s("hangUpButton")));
    // The pointer leaves the panel, whose button's tooltip would outlive it.
    QTest::mouseMove(d.window.get(), QPoint(2, 2));
    QVERIFY(d.call() && d.call()->ended());
    // The ended call stays on screen for its pause, then goes.
    QVERIFY(d.waitFor([&] {
      d.pass(0.5);
      d.settle();
      return !find(d.pane(), s("dockedCallPanel")) && d.coordinator.dockedPanels() == 0;
    }));
    QVERIFY(d.waitFor([&] {
      d.pass(1.2);
      return d.desk->actions()->onCallId().isEmpty() && d.desk->hasNotice();
    }));
    QCOMPARE(d.desk->notice().action, s("addNote"));
    QCOMPARE(d.desk->selection()->selectedId(), kDeskCall);
    d.settle();
    QVERIFY(find(d.pane(), s("callView")));

    QVERIFY2(warnings.warnings().isEmpty(), qPrintable(warnings.warnings().join(QLatin1Char('\n'))));
  }
};

QTEST_MAIN(CallDeskDockedTest)
#include "tst_call_desk_docked.moc"
