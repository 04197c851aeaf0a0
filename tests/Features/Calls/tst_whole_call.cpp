// A whole incoming video call in the application's own main window (Main.qml with the frame
// around a real model, against the simulator, on the real clock), with LiveKit's Node client
// as the visitor: the simulator rings, the visitor waits in the room sending a moving picture
// and a tone, the call card's answer button is clicked, the desk docks the call; the
// visitor's picture reaches our video output and its tone our speaker; the mute button
// mutes at once and the visitor sees our microphone muted; a note typed in the notes panel
// is stored by the simulator; the transfer panel hands the call to a colleague with one
// request; leaving ends the call and the visitor sees us go. Inside the test's private network
// namespace, with its PulseAudio; screenshots at each step (<build>/screenshots/whole-call-*).
#include "App/AppCommands.h"
#include "App/AppFrame.h"
#include "App/AppWindows.h"
#include "App/QmlCallWindows.h"
#include "App/ShellHooks.h"
#include "Core/Cache/LocalStore.h"
#include "Core/Config/AppBrand.h"
#include "DesignSystem/AppEnvironment.h"
#include "DesignSystem/Typeface.h"
#include "LiveKitPeer.h"
#include "Model/App/AppModel.h"
#include "Model/Calls/CallCoordinator.h"
#include "Model/Calls/LiveCall.h"
#include "Platform/Media/LiveKit/LiveKitPlatform.h"
#include "Platform/StatusItem.h"
#include "Services/Preferences.h"
#include "Services/SessionStore.h"
#include "TestSupport.h"
#include "ViewSupport.h"
#include "media/MediaServer.h"

#include <QDir>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

using namespace livekit_testing;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }
const QString kOwner = s("u-owner");
constexpr int kOperatorTone = 440;
constexpr int kVisitorTone = 700;

bool near(int hz, int want) { return std::abs(hz - want) <= want * 3 / 100; }

class NoStatusItem final : public StatusItem {
public:
  void setShown(bool) override {}
  bool isShown() const override { return false; }
  void setLabel(const QString&, const QString&) override {}
  void setEntries(const QList<Entry>&) override {}
};

QQuickItem* find(QQuickItem* root, const QString& name) { return viewtest::findShown(root, name); }

QQuickItem* findPrefix(QQuickItem* root, const QString& prefix) { return viewtest::findShownPrefix(root, prefix); }

// The signed-in application as the program builds it: the frame with the process's call
// coordinator, our media client (a test picture for the camera, PulseAudio for sound), the
// QML call windows and the shell's hooks, and Main.qml.
struct App {
  testing::SimFixture fixture;
  MemorySessionStore store;
  std::unique_ptr<AppModel> model;
  std::unique_ptr<LiveKitPlatform> media;
  NoStatusItem status;
  AppWindows windows;
  QmlCallWindows callWindows;
  std::unique_ptr<AppFrame> frame;
  std::unique_ptr<AppCommands> commands;
  std::unique_ptr<ShellHooks> hooks;
  std::unique_ptr<QQmlApplicationEngine> engine;
  QNetworkAccessManager http;
  qsizetype logStart = 0;

  App() : store(fixture.sim().issueToken(kOwner)) {
    settingsStore()->clear();
    QDir(LocalStore::root()).removeRecursively();
    AppBrand::overrideApiOrigin(fixture.origin());
    logStart = testing::readLog().size();
    sim::media::MediaServer::of(fixture.sim())->setLocalAddresses(namespaceAddresses());
  }
  ~App() {
    if (CallCoordinator::shared().call()) {
      CallCoordinator::shared().hangUpForQuit();
      (void)QTest::qWaitFor([] { return !CallCoordinator::shared().call(); }, 10000);
    }
    engine.reset();
    hooks.reset();
    commands.reset();
    frame.reset();
    model.reset();
    testing::settle(20);
    AppBrand::overrideApiOrigin(QUrl());
    if (QTest::currentTestFailed())
      qWarning().noquote() << "log since the start of the test:\n" << testing::readLog().mid(logStart);
  }

  bool start() {
    MediaDevices devices;
    devices.camera = s("videotestsrc is-live=true pattern=ball background-color=0xff2a4d8f ! "
                       "video/x-raw,format=I420,width=640,height=360");
    media = std::make_unique<LiveKitPlatform>(LiveKitPlatform::Settings{devices, {}});
    AppModel::Options options;
    options.sessionStore = &store;
    model = std::make_unique<AppModel>(options);
    AppFrame::Platform p;
    p.statusItem = &status;
    p.windows = &windows;
    p.calls = &CallCoordinator::shared();
    p.callWindows = &callWindows;
    p.media = media.get();
    frame = std::make_unique<AppFrame>(*model, p);
    commands = std::make_unique<AppCommands>(*model);
    hooks = std::make_unique<ShellHooks>(*model, *frame, *commands);
    engine = std::make_unique<QQmlApplicationEngine>();
    viewtest::prepareEngine(*engine);
    callWindows.setEngine(engine.get());
    engine->load(QUrl(s("qrc:/qt/qml/Vantik/App/Main.qml")));
    if (engine->rootObjects().isEmpty() || !main())
      return false;
    if (!QTest::qWaitForWindowExposed(main()))
      return false;
    frame->finishLaunching(false);
    testing::run(model->start());
    return QTest::qWaitFor(
        [&] { return model->session()->signedIn() && model->workspace()->isOpen() && item(s("sidebarView")); }, 20000);
  }

  static QQuickWindow* main() { return qobject_cast<QQuickWindow*>(AppWindows::find(s("main"))); }
  static QQuickItem* item(const QString& name, QQuickItem* within = nullptr) {
    return find(within ? within : main()->contentItem(), name);
  }
  static LiveCall* call() { return CallCoordinator::shared().call().get(); }

  // A click in the middle of the item, as a person makes it.
  static bool click(QQuickItem* it) {
    if (!it)
      return false;
    viewtest::clickCentre(it);
    return true;
  }
  static void shot(const QString& name) {
    viewtest::settle(*main());
    QVERIFY(!viewtest::screenshot(*main(), s("whole-call-") + name).isNull());
  }

  // The simulator's control: a visitor calls now. The new call's id.
  QString ring(const QString& type, const QString& name) {
    QNetworkRequest request(fixture.origin().resolved(QUrl(s("/__sim/calls/ring"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, s("application/json"));
    const QJsonObject body{{s("call_type"), type}, {s("visitor_name"), name}};
    QNetworkReply* reply = http.post(request, QJsonDocument(body).toJson());
    (void)QTest::qWaitFor([&] { return reply->isFinished(); }, 10000);
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer.value(s("call_session_id")).toString();
  }

  QJsonArray storedNotes(const QString& callId) {
    return fixture.sim().data(s("call_center")).toObject().value(s("notes")).toObject().value(callId).toArray();
  }
  int posts(const QString& path) {
    int n = 0;
    for (const sim::JournalEntry& e : fixture.sim().journalFor(path))
      n += e.method == QLatin1String("POST");
    return n;
  }
};

// The newest picture at the video output named `name` inside `within`, once a picture has
// arrived there and a later one differs from it (the visitor's bar moves).
bool moving(QQuickItem* within, const QString& name, QImage* picture) {
  QVideoSink* sink = nullptr;
  if (!QTest::qWaitFor(
          [&] {
            QQuickItem* output = find(within, name);
            sink = output ? output->property("videoSink").value<QVideoSink*>() : nullptr;
            return sink && sink->videoFrame().isValid();
          },
          60000))
    return false;
  const QImage first = sink->videoFrame().toImage();
  if (first.isNull() || !QTest::qWaitFor([&] { return sink->videoFrame().toImage() != first; }, 60000))
    return false;
  *picture = sink->videoFrame().toImage();
  return !picture->isNull();
}

} // namespace

class WholeCallTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() {
    if (namespaceAddresses().isEmpty())
      QSKIP("needs the private network namespace of support/netns-run");
    if (!canRunVisitor())
      QSKIP("@livekit/rtc-node is not installed (scripts/setup)");
    viewtest::prepareProcess();
    Typeface::registerFonts();
    AppEnvironment::setCurrentLanguage(s("en"));
  }

  void anIncomingVideoCallFromRingToHangUp() {
    PulseRig pulse;
    QVERIFY(pulse.setUp());
    QVERIFY(pulse.playTone(kOperatorTone));
    QVERIFY(pulse.record());
    App app;
    QVERIFY(app.start());
    QQuickWindow* main = App::main();
    // The desk's watcher has read the queue once; what comes now rings.
    QVERIFY(QTest::qWaitFor([&] { return testing::readLog().mid(app.logStart).contains(s("[calls] watching queue")); },
                            20000));

    // The visitor calls and waits in the call's room with a picture and a tone.
    const QString callId = app.ring(s("video"), s("Nadia Farahani"));
    QVERIFY(!callId.isEmpty());
    Visitor visitor;
    QVERIFY(visitor.start(app.fixture.origin(), s("room-") + callId, s("visitor:") + callId,
                          {s("--tone"), QString::number(kVisitorTone), s("--video"), s("640x360")}));
    QVERIFY(visitor.waitForEvent(s("publishedOwn"), 60000).has_value());

    // The card rings; its answer button takes the call.
    QQuickItem* card = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (card = App::item(s("ringingCard"))) != nullptr; }, 20000));
    QVERIFY(QTest::qWaitFor([&] {
      QQuickItem* name = App::item(s("ringingName"), card);
      return name && name->property("text") == s("Nadia Farahani");
    }));
    QCOMPARE(App::item(s("ringingKind"), card)->property("text").toString(), s("Incoming video call"));
    App::shot(s("ringing"));
    QVERIFY(App::click(App::item(s("answerCall"), card)));
    const bool answered = QTest::qWaitFor([] { return App::call() != nullptr; }, 20000);
    App::shot(s("answered"));
    QVERIFY(answered);
    LiveCall* call = App::call();
    QVERIFY(call->isDesk());
    QVERIFY(call->isVideo());
    QCOMPARE(call->deskCallId(), callId);
    QVERIFY(QTest::qWaitFor([&] { return call->connectedAt().has_value(); }, 60000));
    QCOMPARE(app.posts(s("/api/call-center/calls/") + callId + s("/accept")), 1);

    // Docked in the desk: the visitor's picture reaches our output, its tone our speaker.
    QQuickItem* panel = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (panel = App::item(s("dockedCallPanel"))) != nullptr; }, 20000));
    QVERIFY(!App::item(s("ringingCard")));
    QImage remote;
    QVERIFY(moving(panel, s("remoteVideo"), &remote));
    QVERIFY(remote.save(viewtest::screenshotPath(s("whole-call-remote-picture"))));
    QVERIFY(QTest::qWaitFor([&] { return near(pulse.recordedTone(), kVisitorTone); }, 60000));
    QVERIFY(pulse.recordedLevel(kVisitorTone) > 4 * pulse.recordedLevel(kOperatorTone));
    // The visitor hears us and sees our camera.
    const QString us = s("operator:") + kOwner;
    QVERIFY(
        visitor
            .waitForTrack(
                us, s("audio"), [](const QJsonObject& t) { return near(t[s("tone")].toInt(), kOperatorTone); }, 60000)
            .has_value());
    QVERIFY(visitor
                .waitForTrack(
                    us, s("video"), [](const QJsonObject& t) { return t[s("frames")].toInt() > 0; }, 60000)
                .has_value());
    App::shot(s("connected"));

    // Mute: our flag flips with the click; the visitor sees our microphone muted.
    const std::optional<QJsonObject> ourAudio = visitor.waitFor(
        [&](const QJsonObject& e) {
          return e[s("event")].toString() == QLatin1String("subscribed") && e[s("identity")].toString() == us &&
                 e[s("kind")].toString() == QLatin1String("audio");
        },
        60000);
    QVERIFY(ourAudio);
    QVERIFY(!call->isMuted());
    QVERIFY(App::click(App::item(s("muteButton"), panel)));
    QVERIFY(call->isMuted());
    QVERIFY(visitor.waitFor(
        [&](const QJsonObject& e) {
          return e[s("event")].toString() == QLatin1String("muted") && e[s("identity")].toString() == us &&
                 e[s("sid")] == (*ourAudio)[s("sid")];
        },
        60000));
    App::shot(s("muted"));

    // A note, typed into the notes panel and sent with Return, stored by the simulator.
    const QString note = s("Wants the copper kettle in red");
    QVERIFY(App::click(App::item(s("notesButton"), panel)));
    QQuickItem* entry = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (entry = App::item(s("noteEntry"))) != nullptr && !call->notesLoading(); }));
    entry->forceActiveFocus();
    QVERIFY(QTest::qWaitFor([&] { return entry->hasActiveFocus(); }));
    for (const QChar c : note)
      QTest::keyClick(main, c.toLatin1());
    QCOMPARE(call->noteDraft(), note);
    QTest::keyClick(main, Qt::Key_Return);
    QVERIFY(QTest::qWaitFor(
        [&] {
          const QJsonArray stored = app.storedNotes(callId);
          return !stored.isEmpty() && stored.last().toObject().value(s("note")).toString() == note;
        },
        20000));
    QCOMPARE(app.storedNotes(callId).size(), 1);
    QVERIFY(QTest::qWaitFor([&] {
      const auto shown = call->shownNotes();
      return shown && !shown->isEmpty() && shown->last().sending == CallWindowNote::Sending::no;
    }));
    App::shot(s("note"));
    QVERIFY(App::click(App::item(s("notesButton"), panel)));
    QVERIFY(QTest::qWaitFor([] { return !App::item(s("noteEntry")); }));

    // Transfer: a colleague picked, one submit, one request; the call says it was handed on
    // and ending it becomes leaving.
    app.fixture.sim().clearJournal();
    QVERIFY(App::click(App::item(s("transferButton"), panel)));
    QQuickItem* row = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
          row = findPrefix(App::item(s("transferList")), s("transferRow:"));
          return row && !App::item(s("transferLoading"));
        },
        20000));
    const QString colleague = row->objectName().mid(12);
    QVERIFY(!App::item(s("transferSubmit"))->isEnabled());
    QVERIFY(App::click(row));
    QVERIFY(QTest::qWaitFor([] { return App::item(s("transferSubmit"))->isEnabled(); }));
    App::shot(s("transfer"));
    QVERIFY(App::click(App::item(s("transferSubmit"))));
    QVERIFY(QTest::qWaitFor([&] { return !call->transferredTo().value_or(QString()).isEmpty(); }, 20000));
    QCOMPARE(app.posts(s("/api/call-center/calls/") + callId + s("/transfer")), 1);
    const QJsonArray calls = app.fixture.sim().array(s("calls"));
    for (const QJsonValue& v : calls)
      if (v.toObject().value(s("id")).toString() == callId)
        QCOMPARE(v.toObject().value(s("assigned_agent_id")).toString(), colleague);
    QVERIFY(QTest::qWaitFor([] { return !App::item(s("callTransferPanel")); }));
    QVERIFY(QTest::qWaitFor([&] { return App::item(s("transferNotice")) != nullptr; }));
    QVERIFY(App::item(s("leaveButton"), panel));
    QVERIFY(!App::item(s("hangUpButton"), panel));
    QVERIFY(!call->ended());
    App::shot(s("transferred"));

    // Leaving: the call ends here and the visitor sees us go.
    QVERIFY(App::click(App::item(s("leaveButton"), panel)));
    QVERIFY(call->ended());
    QVERIFY(visitor.waitFor(
        [&](const QJsonObject& e) {
          return e[s("event")].toString() == QLatin1String("participantDisconnected") &&
                 e[s("identity")].toString() == us;
        },
        60000));
    // Handed on, the call goes on with the colleague: leaving does not end it on the server.
    QCOMPARE(app.posts(s("/api/call-center/calls/") + callId + s("/end")), 0);
    App::shot(s("ended"));
    QVERIFY(QTest::qWaitFor([] { return !App::call(); }, 20000));
    visitor.leave();
  }
};

QTEST_MAIN(WholeCallTest)
#include "tst_whole_call.moc"
