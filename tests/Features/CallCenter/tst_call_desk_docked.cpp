// The running desk call docked in the desk's detail pane: a waiting call accepted from the
// caller card joins the simulator's media room through the process's call coordinator (the one
// QML sees), the call views' docked panel shows in the pane and counts with the coordinator,
// screenshots in English and Persian, light and dark; hanging up takes the panel away again.
#include "CallHarness.h"
#include "Model/CallDesk/CallCenterModel.h"
#include "QtCallWindows.h"
#include "ViewSupport.h"

#include "DesignSystem/AppEnvironment.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace call_testing;

namespace {
QString s(const char* text) { return QString::fromUtf8(text); }

QQuickItem* find(QQuickItem* root, const QString& name) {
  if (!root)
    return nullptr;
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name && child->isVisible())
      return child;
    if (QQuickItem* found = find(child, name))
      return found;
  }
  return nullptr;
}

// A signed-in application whose calls run on the shared coordinator and the simulator's media
// room, its call desk, and the desk's two panes in a host window.
struct DockedDesk : model_testing::Harness {
  testing::SimMediaPlatform media;
  CallCoordinator& coordinator = CallCoordinator::shared();
  sim::SimRoomServer* rooms = sim::SimRoomServer::of(fixture.sim());
  QtCallWindows windows;
  std::unique_ptr<CallCenterModel> desk;
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;

  DockedDesk() : Harness(false) {
    coordinator.setMediaPlatform(&media);
    coordinator.setWindowHost(&windows);
  }
  ~DockedDesk() {
    window.reset();
    desk.reset();
    if (coordinator.call()) {
      coordinator.hangUpForQuit();
      pass(6);
    }
    if (app && app->callControl() == &coordinator)
      app->setCallControl(nullptr);
    coordinator.setInputs({});
    coordinator.setWindowHost(nullptr);
    coordinator.setMediaPlatform(nullptr);
    testing::settle(20);
  }

  bool open() {
    storeSession(kOwner);
    make();
    CallInputs in = model_testing::callInputs(*app);
    in.strings = [] {
      return Strings(Language::fromRaw(AppEnvironment::currentLanguage()).value_or(Language::en), Strings::shared());
    };
    coordinator.setInputs(in);
    app->setCallControl(&coordinator);
    if (!start() || !waitFor([&] { return app->live()->callQueue() != nullptr; }))
      return false;
    // The watcher's reads of active calls share the history's route; the desk needs none.
    app->live()->callQueue()->onActiveCalls = nullptr;
    desk = std::make_unique<CallCenterModel>();
    desk->setInputs(model_testing::deskInputs(*app, &coordinator));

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
  void settle() {
    for (int i = 0; i < 6; ++i) {
      time.clock.advance(0);
      QTest::qWait(10);
    }
    if (window)
      viewtest::settle(*window);
  }
  QQuickItem* pane() const { return find(window->contentItem(), s("callCenterDetail")); }
  QQuickItem* item(const QString& name) const { return find(window->contentItem(), name); }
  bool click(const QString& name) {
    QQuickItem* target = item(name);
    if (!target)
      return false;
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    settle();
    return true;
  }
  LiveCall* call() const { return coordinator.call().get(); }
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
    QVERIFY(d.click(s("queueRow-") + kDeskCall));
    QCOMPARE(d.desk->selection()->selectedId(), kDeskCall);
    QVERIFY(!find(d.pane(), s("dockedCallPanel")));

    QVERIFY(d.click(s("acceptButton")));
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
    QVERIFY(d.click(s("hangUpButton")));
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
