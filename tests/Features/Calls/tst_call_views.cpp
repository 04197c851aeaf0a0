// The call views over a real call against the in-process simulator and its media room: the
// call window's content, the docked panel and the call bar in English and Persian, light and
// dark (screenshots), the docked-panel count across the column coming and going and a pop-out,
// the controls acting on the call, the notes and transfer panels end to end, and the names a
// screen reader meets.
#include <QGuiApplication>
#include <QTest>

#include "CallClock.h"
#include "CallHarness.h"
#include "CallLook.h"
#include "DesignSystem/AppEnvironment.h"
#include "QtCallWindows.h"
#include "ViewSupport.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

using namespace call_testing;

namespace {
QString s(const char* text) { return QString::fromUtf8(text); }

QQuickItem* findPrefix(QQuickItem* root, const QString& prefix) {
  if (!root)
    return nullptr;
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName().startsWith(prefix) && child->isVisible())
      return child;
    if (QQuickItem* found = findPrefix(child, prefix))
      return found;
  }
  return nullptr;
}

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

// Controls and list rows that a screen reader would meet without a name; `controls` counts
// the buttons met, so a walk that reached nothing cannot pass.
void unnamed(QAccessibleInterface* node, QStringList& out, int& controls, int depth = 0) {
  if (!node || depth > 60)
    return;
  static const QList<QAccessible::Role> named{
      QAccessible::Button, QAccessible::PushButton,   QAccessible::ListItem,   QAccessible::PageTab,
      QAccessible::List,   QAccessible::EditableText, QAccessible::PageTabList};
  const QAccessible::State state = node->state();
  if (!state.invisible && named.contains(node->role())) {
    ++controls;
    if (node->text(QAccessible::Name).trimmed().isEmpty()) {
      QObject* o = node->object();
      out << QStringLiteral("%1 %2").arg(int(node->role())).arg(o ? o->objectName() : QString());
    }
  }
  for (int i = 0; i < node->childCount(); ++i)
    unnamed(node->child(i), out, controls, depth + 1);
}

// A signed-in application with the process's call coordinator (the one QML sees), the
// simulator's media room and plain call windows; the call views in a host window.
struct Views : model_testing::Harness {
  testing::SimMediaPlatform media;
  CallCoordinator& coordinator = CallCoordinator::shared();
  sim::SimRoomServer* rooms = sim::SimRoomServer::of(fixture.sim());
  QtCallWindows windows;
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;

  Views() : Harness(false) {
    coordinator.setMediaPlatform(&media);
    coordinator.setWindowHost(&windows);
  }
  ~Views() {
    window.reset();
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

  bool signIn() {
    storeSession(kOwner);
    make();
    CallInputs in = model_testing::callInputs(*app);
    // The texts follow the language the host window sets, as the frame's do.
    in.strings = [] {
      return Strings(Language::fromRaw(AppEnvironment::currentLanguage()).value_or(Language::en), Strings::shared());
    };
    coordinator.setInputs(in);
    app->setCallControl(&coordinator);
    if (!start())
      return false;
    pass(1);
    return true;
  }
  bool show(const QString& mode, QSize size, const QVariantMap& extra = {}) {
    viewtest::prepareEngine(engine);
    QQmlComponent component(&engine, QUrl::fromLocalFile(s(VANTIK_SOURCE_DIR "/tests/Features/Calls/CallHost.qml")));
    QVariantMap props{
        {"mode", mode}, {"width", size.width()}, {"height", size.height()}, {"conversationId", kConversation}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
      props.insert(it.key(), it.value());
    QObject* root = component.createWithInitialProperties(props);
    window.reset(qobject_cast<QQuickWindow*>(root));
    if (!window) {
      qWarning().noquote() << component.errorString();
      delete root;
      return false;
    }
    if (!QTest::qWaitForWindowExposed(window.get()))
      return false;
    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window.get()))
      qWarning() << "the window did not become active";
    settle();
    return true;
  }
  void settle() {
    for (int i = 0; i < 6; ++i) {
      time.clock.advance(0);
      QTest::qWait(10);
    }
    if (window)
      viewtest::settle(*window);
  }

  LiveCall* call() const { return coordinator.call().get(); }
  QString room() const {
    return sim::SimRoomServer::roomOf(call() ? call()->sessionId().value_or(QString()) : QString());
  }
  void script(const QJsonArray& reads) {
    QJsonArray scripts = fixture.sim().array(QStringLiteral("call_invitation_scripts"));
    scripts.append(reads);
    fixture.sim().data(QStringLiteral("call_invitation_scripts")) = scripts;
  }
  bool connected() {
    return waitFor([&] { return call() && call()->phase().stage == CallPhase::Stage::connected; });
  }
  // A conversation call whose visitor has joined the room `seconds` ago.
  bool conversationCall(const QString& channel, const QString& session, double seconds) {
    script(QJsonArray{read(QStringLiteral("joined"), session)});
    coordinator.start(conversation(), channel);
    if (!connected())
      return false;
    rooms->join(room(), QStringLiteral("visitor:") + session, QStringLiteral("Maryam"));
    if (channel == QLatin1String("video"))
      rooms->publish(room(), QStringLiteral("visitor:") + session, QStringLiteral("video"));
    if (!waitFor([&] { return bool(call()->connectedAt()); }))
      return false;
    pass(seconds);
    CallClock::shared().tick();
    return true;
  }
  bool deskCall() {
    if (!coordinator.beginAnswering())
      return false;
    auto accepting = app->api().acceptCall(kWs, kDeskCall);
    const std::optional<CallAccept> accept = resultOf(std::move(accepting));
    if (!accept)
      return false;
    auto detail = app->api().callDetail(kWs, kDeskCall);
    const std::optional<CallDetail> d = resultOf(std::move(detail));
    coordinator.joinAccepted(*accept, d ? std::optional<CallSession>(d->call) : std::nullopt, kDeskCall);
    if (!connected())
      return false;
    rooms->join(room(), QStringLiteral("visitor:desk"), QStringLiteral("Caller"));
    return waitFor([&] { return bool(call()->connectedAt()); });
  }

  QQuickItem* item(const QString& name) const { return find(window->contentItem(), name); }
  int count(const QString& method, const QString& path) {
    int n = 0;
    for (const sim::JournalEntry& e : fixture.sim().journalFor(path))
      n += e.method == method;
    return n;
  }
  void click(const QString& name) {
    QQuickItem* it = item(name);
    QVERIFY2(it, qPrintable(name));
    const QPointF at = it->mapToScene(QPointF(it->width() / 2, it->height() / 2));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, at.toPoint());
    settle();
  }
  // Screenshots in English and Persian, light and dark.
  void shots(const QString& name) {
    for (const char* lang : {"en", "fa"})
      for (bool dark : {false, true}) {
        window->setProperty("language", s(lang));
        window->setProperty("dark", dark);
        settle();
        const QImage frame = viewtest::screenshot(
            *window, QStringLiteral("calls-%1-%2-%3").arg(name, s(lang), dark ? s("dark") : s("light")));
        QVERIFY(!frame.isNull());
      }
    window->setProperty("language", s("en"));
    window->setProperty("dark", false);
    settle();
  }
  QStringList unnamedControls() {
    QStringList out;
    int controls = 0;
    unnamed(QAccessible::queryAccessibleInterface(window.get()), out, controls);
    if (controls == 0)
      out << s("no controls reached");
    return out;
  }
  QString statusText() const {
    QQuickItem* it = find(window->contentItem(), s("callStatus"));
    if (!it)
      it = find(window->contentItem(), s("dockedStatus"));
    if (!it)
      it = find(window->contentItem(), s("callBarStatus"));
    return it ? it->property("text").toString() : QString();
  }
};
} // namespace

class CallViews : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() {
    viewtest::prepareProcess();
    QAccessible::setActive(true);
  }

  // The views and the frame share the one coordinator and the one clock.
  void qmlSeesTheProcessSingletons() {
    QQmlEngine engine;
    viewtest::prepareEngine(engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Vantik.Model\nimport Vantik.Calls\n"
                      "QtObject { property var coordinator: CallCoordinator; property var clock: CallClock }",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    QCOMPARE(root->property("coordinator").value<QObject*>(), &CallCoordinator::shared());
    QCOMPARE(root->property("clock").value<QObject*>(), &CallClock::shared());
  }

  void voiceCallInItsWindow() {
    Views v;
    QVERIFY(v.signIn());
    v.script(QJsonArray{read(QStringLiteral("pending"))});
    v.coordinator.start(conversation(), QStringLiteral("audio"));
    QVERIFY(v.call());
    QVERIFY(v.show(s("window"), {420, 560}));
    QCOMPARE(v.statusText(), Texts(s("callWaiting")));
    // While waiting, mute is off and its shortcut does nothing; hang-up works.
    QVERIFY(!v.item(s("muteButton"))->isEnabled());
    QTest::keyClick(v.window.get(), Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(!v.call()->isMuted());
    QVERIFY(v.item(s("hangUpButton"))->isEnabled());
    QVERIFY(!v.item(s("cameraButton")));
    QVERIFY(!v.item(s("fullScreenButton")));
    QVERIFY(!v.item(s("transferButton")));
    v.shots(s("voice-waiting"));
    QCOMPARE(v.unnamedControls(), QStringList());
  }

  void connectedVoiceCall() {
    Views v;
    QVERIFY(v.signIn());
    QVERIFY(v.conversationCall(s("audio"), s("cs-voice"), 65));
    QVERIFY(v.show(s("window"), {420, 560}));
    QCOMPARE(v.statusText(), s("01:05"));
    // The flag flips at once, and the button with it.
    QTest::keyClick(v.window.get(), Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(v.call()->isMuted());
    v.settle();
    QCOMPARE(v.item(s("muteButton"))->property("symbol").toString(), s("mic.slash.fill"));
    v.shots(s("voice-connected"));
    v.window->setProperty("language", s("fa"));
    v.settle();
    QCOMPARE(v.statusText(), s("۰۱:۰۵"));
    v.window->setProperty("language", s("en"));
    v.settle();

    // In its own window, the notes panel widens a voice call's window to 780 and gives the
    // width back when it closes.
    v.coordinator.popOut();
    QVERIFY(v.waitFor([&] { return v.coordinator.presentation() == CallCoordinator::Presentation::window; }));
    QCOMPARE(v.windows.opened.size(), 1);
    const auto callWindow = v.windows.opened.first();
    QCOMPARE(callWindow->frame().width(), 420.0);
    v.click(s("notesButton"));
    QVERIFY(v.item(s("sideNotes")));
    QCOMPARE(callWindow->frame().width(), CallCoordinator::kSidePanelWidth);
    v.click(s("notesClose"));
    QVERIFY(!v.item(s("sideNotes")));
    QCOMPARE(callWindow->frame().width(), 420.0);

    v.click(s("hangUpButton"));
    QVERIFY(v.waitFor([&] { return !v.call() || v.call()->ended(); }));
    if (v.call()) {
      v.settle();
      QCOMPARE(v.statusText(), Texts(s("callEnded")));
      QCOMPARE(v.item(s("controls"))->opacity(), 0.4);
      QVERIFY(!v.item(s("notices")));
      v.shots(s("voice-ended"));
    }
  }

  // A refused microphone: the warning, then the permission notice with its button where the
  // desktop has a settings program; both go the moment the call ends.
  void noticesOfABlockedDevice() {
    Views v;
    QVERIFY(v.signIn());
    v.media.setCaptureAllowed(media::TrackKind::audio, false);
    QVERIFY(v.conversationCall(s("video"), s("cs-blocked"), 2));
    QVERIFY(v.show(s("window"), {960, 640}));
    QQuickItem* warning = v.item(s("warningNotice"));
    QQuickItem* permission = v.item(s("permissionNotice"));
    QVERIFY(warning);
    QVERIFY(permission);
    QVERIFY(warning->mapToScene({0, 0}).y() < permission->mapToScene({0, 0}).y());
    QCOMPARE(bool(v.item(s("openPrivacySettings"))), !CallLook::settingsProgram().isEmpty());
    v.shots(s("blocked-microphone"));
    v.call()->hangUp();
    QVERIFY(v.waitFor([&] { return !v.call() || v.call()->ended(); }));
    v.settle();
    QVERIFY(!v.item(s("warningNotice")));
    QVERIFY(!v.item(s("permissionNotice")));
  }

  void connectedVideoCall() {
    Views v;
    QVERIFY(v.signIn());
    QVERIFY(v.conversationCall(s("video"), s("cs-video"), 3));
    QVERIFY(v.show(s("window"), {960, 640}));
    QVERIFY(v.item(s("videoStage")));
    QVERIFY(v.item(s("compactWho")));
    QVERIFY(!v.item(s("centeredWho")));
    QVERIFY(v.item(s("fullScreenButton")));
    QVERIFY(v.item(s("cameraButton"))->isEnabled());
    // The visitor's picture is never mirrored.
    QQuickItem* remote = find(v.item(s("videoStage")), s("remoteVideo"));
    QVERIFY(remote);
    QVERIFY(!remote->property("mirrored").toBool());
    QQmlListProperty<QQuickTransform> transforms = remote->transform();
    QCOMPARE(transforms.count(&transforms), 0);
    v.shots(s("video-connected"));
    QCOMPARE(v.unnamedControls(), QStringList());
  }

  void deskCallNotesAndTransfer() {
    Views v;
    QVERIFY(v.signIn());
    QVERIFY(v.deskCall());
    QVERIFY(v.show(s("window"), {420, 560}));
    QVERIFY(v.item(s("transferButton")));
    v.click(s("notesButton"));
    QVERIFY(v.item(s("sideNotes")));
    QVERIFY(v.waitFor([&] { return !v.call()->notesLoading(); }));
    QQuickItem* entry = v.item(s("noteEntry"));
    QVERIFY(entry);
    entry->forceActiveFocus();
    for (const QChar c : s("Caller wants a refund"))
      QTest::keyClick(v.window.get(), c.toLatin1());
    // Shift+Return breaks the line at the caret, Return sends.
    QTest::keyClick(v.window.get(), Qt::Key_Home);
    QTest::keyClick(v.window.get(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(v.call()->noteDraft(), s("\nCaller wants a refund"));
    QTest::keyClick(v.window.get(), Qt::Key_Return);
    v.settle();
    QCOMPARE(v.call()->noteDraft(), QString());
    QVERIFY(v.waitFor([&] {
      const auto shown = v.call()->shownNotes();
      return shown && !shown->isEmpty() && shown->last().sending == CallWindowNote::Sending::no;
    }));
    QVERIFY(v.requestsNaming(s("Caller wants a refund"), s("/api/call-center/calls/")) >= 1);
    v.settle();
    v.shots(s("desk-notes"));
    v.click(s("notesClose"));
    QVERIFY(!v.item(s("sideNotes")));

    v.click(s("transferButton"));
    QVERIFY(v.waitFor([&] {
      QQuickItem* list = v.item(s("transferList"));
      return list && !v.item(s("transferLoading"));
    }));
    v.settle();
    v.shots(s("desk-transfer"));
    QCOMPARE(v.unnamedControls(), QStringList());

    // One pick, one submit: the call is handed on and the end button becomes leave.
    QVERIFY(!v.item(s("transferSubmit"))->isEnabled());
    QQuickItem* row = findPrefix(v.item(s("transferList")), s("transferRow:"));
    QVERIFY(row);
    const QString agent = row->objectName().mid(12);
    const QPointF at = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
    QTest::mouseClick(v.window.get(), Qt::LeftButton, {}, at.toPoint());
    v.settle();
    QVERIFY(v.item(s("transferSubmit"))->isEnabled());
    v.click(s("transferSubmit"));
    QVERIFY(v.waitFor([&] { return !v.call()->transferredTo().value_or(QString()).isEmpty(); }));
    v.settle();
    QCOMPARE(v.count(s("POST"), s("/api/call-center/calls/") + kDeskCall + s("/transfer")), 1);
    QVERIFY(!v.item(s("callTransferPanel")));
    QVERIFY(v.item(s("leaveButton")));
    QVERIFY(!v.item(s("hangUpButton")));
    QVERIFY(v.item(s("transferNotice")));
    Q_UNUSED(agent);
  }

  void dockedPanelsAndCallBar() {
    Views v;
    QVERIFY(v.signIn());
    QVERIFY(v.conversationCall(s("video"), s("cs-docked"), 12));
    QVERIFY(v.show(s("docked"), {1000, 640}));
    QVERIFY(v.item(s("dockedCallPanel")));
    QCOMPARE(v.coordinator.dockedPanels(), 1);
    QVERIFY(!v.coordinator.showsCallBar());
    QVERIFY(!v.item(s("callBar")));
    v.shots(s("docked-video"));
    QCOMPARE(v.unnamedControls(), QStringList());

    // The column goes: the panel stops counting and the call bar comes.
    v.window->setProperty("columnShown", false);
    v.settle();
    QCOMPARE(v.coordinator.dockedPanels(), 0);
    QVERIFY(v.coordinator.showsCallBar());
    QVERIFY(v.item(s("callBar")));
    v.shots(s("call-bar"));
    QCOMPARE(v.unnamedControls(), QStringList());
    v.window->setProperty("columnShown", true);
    v.settle();
    QCOMPARE(v.coordinator.dockedPanels(), 1);

    // Popping out moves the call to its window; the docked place lets go of it.
    v.click(s("popOutButton"));
    QVERIFY(v.waitFor([&] { return v.coordinator.presentation() == CallCoordinator::Presentation::window; }));
    v.settle();
    QCOMPARE(v.windows.opened.size(), 1);
    QVERIFY(!v.item(s("dockedCallPanel")));
    QCOMPARE(v.coordinator.dockedPanels(), 0);
    QVERIFY(!v.coordinator.showsCallBar());
    // Docked back: the panel returns.
    v.coordinator.dockBack();
    v.settle();
    QVERIFY(v.item(s("dockedCallPanel")));
    QCOMPARE(v.coordinator.dockedPanels(), 1);
  }

  void dockedVoiceAndDesk() {
    {
      Views v;
      QVERIFY(v.signIn());
      QVERIFY(v.conversationCall(s("audio"), s("cs-dock-voice"), 3700));
      QVERIFY(v.show(s("docked"), {1000, 360}));
      QCOMPARE(v.statusText(), s("01:01:40"));
      QVERIFY(!v.item(s("dockedFullScreen")));
      QVERIFY(!v.item(s("transferButton")));
      v.shots(s("docked-voice"));
    }
    {
      Views v;
      QVERIFY(v.signIn());
      QVERIFY(v.deskCall());
      QVERIFY(v.show(s("docked"), {1000, 360}, {{"deskCallId", kDeskCall}}));
      QVERIFY(v.item(s("dockedCallPanel")));
      QVERIFY(v.item(s("transferButton")));
      v.shots(s("docked-desk"));
    }
  }

private:
  static QString Texts(const QString& key) { return Strings(Language::en, Strings::shared()).get(key); }
};

QTEST_MAIN(CallViews)
#include "tst_call_views.moc"
