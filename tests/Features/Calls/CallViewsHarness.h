#pragma once

// The call views over a real call against the in-process simulator: the process's call
// coordinator (the one QML sees) with the simulator's media room, or our media client against
// the simulator's media server, plain call windows, and the views in a host window
// (CallHost.qml).

#include "CallHarness.h"
#include "CallLook.h"
#include "DesignSystem/AppEnvironment.h"
#include "Platform/Media/LiveKit/LiveKitPlatform.h"
#include "QtCallWindows.h"
#include "ViewSupport.h"
#include "media/MediaServer.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

#include <functional>
#include <memory>

namespace call_testing {
inline QString s(const char* text) { return QString::fromUtf8(text); }

inline QQuickItem* findPrefix(QQuickItem* root, const QString& prefix) {
  return viewtest::findShownPrefix(root, prefix);
}

inline QQuickItem* find(QQuickItem* root, const QString& name) { return viewtest::findShown(root, name); }

// Controls and list rows that a screen reader would meet without a name.
inline const QList<QAccessible::Role> kNamedRoles{
    QAccessible::Button, QAccessible::PushButton,   QAccessible::ListItem,   QAccessible::PageTab,
    QAccessible::List,   QAccessible::EditableText, QAccessible::PageTabList};

// A signed-in application with the process's call coordinator (the one QML sees), the
// simulator's media room and plain call windows; the call views in a host window.
struct Views : model_testing::Harness {
  testing::SimMediaPlatform media;
  CallCoordinator& coordinator = CallCoordinator::shared();
  sim::SimRoomServer* rooms = sim::SimRoomServer::of(fixture.sim());
  QtCallWindows windows;
  std::unique_ptr<LiveKitPlatform> live;
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
  // Tells the calls that the host window switched the language.
  AppEnvironment environment;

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

  // Our media client against the simulator's media server instead of the simulated room,
  // over loopback; a test picture stands in for the camera (a ball on blue, easy to tell from
  // the visitor's colour bars) and a tone for the microphone.
  static QString ballCamera() {
    return s("videotestsrc is-live=true pattern=ball background-color=0xff2a4d8f ! "
             "video/x-raw,format=I420,width=1280,height=720");
  }
  // `addresses`: where ICE gathers; empty: what the application does for a room on this machine.
  void useRealMedia(const QString& camera = ballCamera(), const QStringList& addresses = {s("127.0.0.1")}) {
    MediaDevices devices;
    devices.microphone = s("audiotestsrc is-live=true freq=440 volume=0.2");
    devices.camera = camera;
    devices.speaker = s("fakesink sync=false async=false");
    live = std::make_unique<LiveKitPlatform>(LiveKitPlatform::Settings{devices, addresses});
    coordinator.setMediaPlatform(live.get());
  }
  QVideoSink* sinkOf(const QString& name) const {
    QQuickItem* it = find(window->contentItem(), name);
    return it ? it->property("videoSink").value<QVideoSink*>() : nullptr;
  }
  // Waits until the sink shows a picture, then until the picture changes (it moves).
  bool moving(QVideoSink* sink) {
    if (!sink || !waitFor([&] { return sink->videoFrame().isValid(); }, 30000))
      return false;
    const QImage first = sink->videoFrame().toImage();
    return !first.isNull() && waitFor([&] { return sink->videoFrame().toImage() != first; }, 30000);
  }

  bool signIn() {
    storeSession(kOwner);
    make();
    CallInputs in = callInputs(*app);
    // The texts follow the language the host window sets, as the frame's do.
    in.strings = [] {
      return Strings(Language::fromRaw(AppEnvironment::currentLanguage()).value_or(Language::en), Strings::shared());
    };
    in.language = &environment;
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
    call()->tickClock();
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
    viewtest::clickCentre(it);
    settle();
  }
  // Screenshots in English and Persian, light and dark; `check` looks at each.
  void shots(const QString& name, const std::function<void(const QImage&)>& check = {}) {
    for (const char* lang : {"en", "fa"})
      for (bool dark : {false, true}) {
        window->setProperty("language", s(lang));
        window->setProperty("dark", dark);
        settle();
        const QImage frame = viewtest::screenshot(
            *window, QStringLiteral("calls-%1-%2-%3").arg(name, s(lang), dark ? s("dark") : s("light")));
        QVERIFY(!frame.isNull());
        if (check) {
          check(frame);
          if (QTest::currentTestFailed())
            return;
        }
      }
    window->setProperty("language", s("en"));
    window->setProperty("dark", false);
    settle();
  }
  // The buttons met are counted, so a walk that reached nothing cannot pass.
  QStringList unnamedControls() {
    const viewtest::AccessibleWalk walk =
        viewtest::walkAccessible(QAccessible::queryAccessibleInterface(window.get()), kNamedRoles);
    QStringList out = walk.unnamed;
    if (walk.controls == 0)
      out << s("no controls reached");
    return out;
  }
  QQuickItem* statusItem() const {
    QQuickItem* it = nullptr;
    for (const char* name : {"compactStatus", "callStatus", "dockedStatus", "callBarStatus"})
      if (!it)
        it = find(window->contentItem(), s(name));
    return it;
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
} // namespace call_testing
