// The call views over a real call against the in-process simulator and its media room: the
// call window's content, the docked panel and the call bar in English and Persian, light and
// dark (screenshots), the docked-panel count across the column coming and going and a pop-out,
// the controls acting on the call, the notes and transfer panels end to end, and the names a
// screen reader meets.
#include "../MotionWalk.h"
#include "../Shell/ShellWindow.h"
#include "CallViewsHarness.h"
#include "Model/App/Navigation.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

using namespace call_testing;

class CallViews : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() {
    viewtest::prepareProcess();
    QAccessible::setActive(true);
  }

  // The frame and the shell hand the views the one coordinator the process has.
  void qmlSeesTheProcessSingletons() {
    QQmlEngine engine;
    viewtest::prepareEngine(engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Vantik.Model\nimport Vantik.Calls\n"
                      "QtObject { property var coordinator: CallCoordinator }",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    QCOMPARE(root->property("coordinator").value<QObject*>(), &CallCoordinator::shared());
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
    // The host asks for less motion: the name and picture move aside for the notes at once.
    QCOMPARE(motion_testing::moving(v.window.get()), QStringList());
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

  // A refused device: one notice, the permission notice with its button where the desktop has
  // a settings program (the device's own warning says the same and stays away), in the window
  // and the docked panel; it goes the moment the call ends.
  void noticesOfABlockedDevice_data() {
    QTest::addColumn<int>("refused");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("shot");
    QTest::newRow("microphone") << int(media::TrackKind::audio) << s("window") << s("blocked-microphone");
    QTest::newRow("camera") << int(media::TrackKind::video) << s("window") << s("blocked-camera");
    QTest::newRow("camera, docked") << int(media::TrackKind::video) << s("docked") << s("docked-blocked-camera");
  }
  void noticesOfABlockedDevice() {
    QFETCH(int, refused);
    QFETCH(QString, mode);
    QFETCH(QString, shot);
    Views v;
    QVERIFY(v.signIn());
    v.media.setCaptureAllowed(media::TrackKind(refused), false);
    QVERIFY(v.conversationCall(s("video"), s("cs-blocked"), 2));
    QVERIFY(v.show(mode, {960, 640}));
    QVERIFY(!v.call()->warningKeyText().isEmpty());
    QVERIFY(!v.item(s("warningNotice")));
    QVERIFY(v.item(s("permissionNotice")));
    QCOMPARE(bool(v.item(s("openPrivacySettings"))), !CallLook::settingsProgram().isEmpty());
    v.shots(shot);
    if (mode == QLatin1String("docked")) {
      // Without the visitor's picture the avatar shows, above the notice, its flag clear of it.
      const QString visitor = s("visitor:cs-blocked");
      QVERIFY(v.rooms->unpublish(v.room(), v.rooms->trackOf(v.room(), visitor, s("video"))));
      v.pass(2);
      v.settle();
      QQuickItem* avatar = v.item(s("stageAvatar"));
      QVERIFY(avatar);
      const qreal avatarBottom = avatar->mapToScene(QPointF(0, avatar->height() + 3)).y();
      QVERIFY2(avatarBottom <= v.item(s("permissionNotice"))->mapToScene(QPointF(0, 0)).y(),
               qPrintable(QString::number(avatarBottom)));
      v.shots(shot + s("-no-picture"));
    }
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

  // The room loses its connection and tries again: the status line says so in grey, the
  // controls stay; back in the room the clock runs on.
  void reconnectingCall() {
    Views v;
    QVERIFY(v.signIn());
    QVERIFY(v.conversationCall(s("video"), s("cs-retry"), 42));
    QVERIFY(v.show(s("window"), {960, 640}));
    QVERIFY(v.item(s("videoStage")));
    QCOMPARE(v.statusItem()->objectName(), s("compactStatus"));
    QCOMPARE(v.statusItem()->property("text").toString(), s("00:42"));
    v.rooms->interrupt(v.room());
    QVERIFY(v.waitFor([&] { return v.call()->reconnecting(); }));
    v.settle();
    QCOMPARE(v.statusItem()->property("text").toString(), Texts(s("callReconnecting")));
    QCOMPARE(v.statusItem()->property("color").value<QColor>(), CallLook::kMuted);
    QVERIFY(v.item(s("hangUpButton"))->isEnabled());
    v.shots(s("video-reconnecting"));
    v.rooms->resume(v.room());
    QVERIFY(v.waitFor([&] { return !v.call()->reconnecting(); }));
    v.settle();
    QCOMPARE(v.statusItem()->property("text").toString(), s("00:42"));
    QCOMPARE(v.statusItem()->property("color").value<QColor>(), CallLook::success());
  }

  // The visitor is the media server's test participant (scrolling colour bars and a tone):
  // its picture and our own camera's (a ball on blue) arrive through our media client, over
  // loopback, at the stage's video outputs and keep changing.
  void videoCallWithRealPictures() {
    Views v;
    v.useRealMedia();
    QVERIFY(v.signIn());
    v.script(QJsonArray{read(s("joined"), s("cs-live"))});
    v.coordinator.start(conversation(), s("video"));
    QVERIFY(v.waitFor([&] { return v.call() && v.call()->phase().stage == CallPhase::Stage::connected; }, 30000));
    QVERIFY(v.call()->isCameraOn());
    QVERIFY(!v.call()->isMuted());
    auto* server = sim::media::MediaServer::of(v.fixture.sim());
    QVERIFY(!server->publishTestParticipant(v.room(), s("visitor:cs-live"), 700, 1280, 720).isEmpty());
    QVERIFY(v.waitFor([&] { return v.call()->connectedAt().has_value(); }, 30000));
    QVERIFY(v.waitFor([&] { return v.call()->remoteVideoTrack() && v.call()->localVideoTrack(); }, 30000));
    v.pass(7);
    v.call()->tickClock();
    QVERIFY(v.show(s("window"), {960, 640}));
    QVERIFY(v.moving(v.sinkOf(s("remoteVideo"))));
    QVERIFY(v.moving(v.sinkOf(s("localVideo"))));
    // The pictures as they reached the stage's sinks, beside the screenshots (the offscreen
    // scene graph draws no video).
    for (const char* name : {"remoteVideo", "localVideo"}) {
      const QImage picture = v.sinkOf(s(name))->videoFrame().toImage();
      QVERIFY(!picture.isNull());
      QVERIFY(picture.save(viewtest::screenshotPath(s("calls-video-connected-live-") + s(name))));
    }
    v.shots(s("video-connected-live"));
    QCOMPARE(v.unnamedControls(), QStringList());
    v.click(s("hangUpButton"));
    QVERIFY(v.call()->ended());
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
    // Shift+Return and Alt+Return add a line break at the end of the draft, wherever the
    // cursor stands; Return sends.
    QTest::keyClick(v.window.get(), Qt::Key_Home);
    QTest::keyClick(v.window.get(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(v.call()->noteDraft(), s("Caller wants a refund\n"));
    QCOMPARE(entry->property("cursorPosition").toInt(), 0);
    QCOMPARE(entry->property("text").toString(), s("Caller wants a refund\n"));
    QTest::keyClick(v.window.get(), Qt::Key_Right);
    QTest::keyClick(v.window.get(), Qt::Key_Return, Qt::AltModifier);
    QCOMPARE(v.call()->noteDraft(), s("Caller wants a refund\n\n"));
    QCOMPARE(entry->property("cursorPosition").toInt(), 1);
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
    // The people follow a language switch while the popover is open: texts and digits.
    const auto statusLines = [&] {
      QStringList lines;
      std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        for (QQuickItem* child : item->childItems()) {
          if (child->isVisible() && child->objectName().startsWith(s("transferStatus:")))
            lines << child->property("text").toString();
          walk(child);
        }
      };
      walk(v.item(s("transferList")));
      lines.sort();
      return lines;
    };
    const QStringList english = statusLines();
    QVERIFY(!english.isEmpty());
    QStringList persianTexts;
    for (const char* key : {"callAgentAvailable", "callAgentBusy", "callAgentAway", "callAgentOffline"})
      persianTexts << Strings(Language::fa, Strings::shared()).get(s(key));
    v.window->setProperty("language", s("fa"));
    v.settle();
    const QStringList persian = statusLines();
    QCOMPARE(persian.size(), english.size());
    for (const QString& line : persian) {
      QVERIFY2(
          std::any_of(persianTexts.begin(), persianTexts.end(), [&](const QString& t) { return line.startsWith(t); }),
          qPrintable(line));
      QVERIFY2(!line.contains(QRegularExpression(s("[0-9]"))), qPrintable(line));
    }
    v.window->setProperty("language", s("en"));
    v.settle();
    QCOMPARE(statusLines(), english);
    v.shots(s("desk-transfer"));
    QCOMPARE(v.unnamedControls(), QStringList());

    // One pick, one submit: the call is handed on and the end button becomes leave.
    QVERIFY(!v.item(s("transferSubmit"))->isEnabled());
    QQuickItem* row = findPrefix(v.item(s("transferList")), s("transferRow:"));
    QVERIFY(row);
    const QString agent = row->objectName().mid(12);
    viewtest::clickCentre(row);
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

  // In the application's own shell, a docked call whose conversation is not on screen keeps
  // its bar in the sidebar, above the account corner, in English and Persian.
  void theShellsSidebarShowsTheCallBar_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("en") << s("en");
    QTest::newRow("fa") << s("fa");
  }
  void theShellsSidebarShowsTheCallBar() {
    QFETCH(QString, language);
    Views v;
    v.rememberWorkspace(kWs);
    QVERIFY(v.signIn());
    v.app->preferences()->setLanguageCode(language);
    viewtest::prepareEngine(v.engine);
    shell_testing::ShellWindow w(v.engine, false);
    QVERIFY(w);
    v.app->navigation()->setRoute(Route::forPage(s("contacts")));
    QVERIFY(v.waitFor([&] { return shell_testing::find(w.window()->contentItem(), s("contactsList")); }));
    // Where the account corner's top is (the sidebar is built afresh for a new session).
    const auto cornerTop = [&] {
      QQuickItem* corner = w.item(s("accountCorner"));
      return corner ? corner->mapToScene(QPointF(0, 0)).y() : -1.0;
    };
    const qreal atFoot = cornerTop();
    QVERIFY(atFoot > 0);

    QVERIFY(v.conversationCall(s("audio"), s("cs-shell-bar"), 12));
    QVERIFY(v.waitFor([&] { return v.coordinator.showsCallBar(); }));
    w.settle();
    QQuickItem* bar = find(w.window()->contentItem(), s("callBar"));
    QVERIFY(bar);
    QVERIFY(bar->height() > 0);
    const QRectF box(bar->mapToScene(QPointF(0, 0)), bar->size());
    QQuickItem* sidebar = w.item(s("sidebarView"));
    const QRectF side(sidebar->mapToScene(QPointF(0, 0)), sidebar->size());
    QVERIFY2(side.contains(box), qPrintable(language));
    // Just above the corner, which stays at the foot; the rows above give up the room.
    QVERIFY(box.bottom() <= atFoot);
    QVERIFY(box.bottom() > atFoot - 16);
    QCOMPARE(cornerTop(), atFoot);
    QCOMPARE(bar->property("call").value<LiveCall*>(), v.call());
    QVERIFY(find(bar, s("callBarStatus")));
    viewtest::screenshot(*w.window(), s("calls-shell-call-bar-") + language);

    // Hung up: the bar goes.
    v.coordinator.hangUpForQuit();
    v.pass(6);
    QVERIFY(v.waitFor([&] { return !v.coordinator.showsCallBar(); }));
    w.settle();
    QVERIFY(!find(w.window()->contentItem(), s("callBar")));
    QCOMPARE(cornerTop(), atFoot);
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
    // The video card is round at its corners: the column shows there, not the black stage.
    QQuickItem* card = v.item(s("dockedCard"));
    QVERIFY(card);
    v.shots(s("docked-video"), [&](const QImage& frame) {
      if (v.window->property("dark").toBool())
        return;
      const qreal scale = frame.width() / v.window->width();
      const QRectF box(card->mapToScene(QPointF(0, 0)), card->size());
      for (const QPointF corner : {box.topLeft() + QPointF(2, 2), box.topRight() + QPointF(-3, 2),
                                   box.bottomLeft() + QPointF(2, -3), box.bottomRight() + QPointF(-3, -3)}) {
        const QColor c = frame.pixelColor((corner * scale).toPoint());
        QVERIFY2(c.lightness() > 150,
                 qPrintable(QStringLiteral("corner %1,%2 is %3").arg(corner.x()).arg(corner.y()).arg(c.name())));
      }
    });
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

  // Full screen from the dock: the corner button pops the call out, the window enters full
  // screen a quarter second later; docked back, the panel is there at once and the window
  // leaves full screen before it closes.
  void fullScreenFromTheDockedPanel() {
    Views v;
    QVERIFY(v.signIn());
    QVERIFY(v.conversationCall(s("video"), s("cs-full"), 5));
    QVERIFY(v.show(s("docked"), {1000, 640}));
    v.click(s("dockedFullScreen"));
    QCOMPARE(v.coordinator.presentation(), CallCoordinator::Presentation::window);
    QCOMPARE(v.windows.opened.size(), 1);
    QtCallWindow* w = v.windows.opened.first().get();
    QVERIFY(!w->isFullScreen());
    v.settle();
    QVERIFY(!v.item(s("dockedCallPanel")));
    QCOMPARE(v.coordinator.dockedPanels(), 0);
    v.pass(0.2, 0.05);
    QCOMPARE(w->toggles(), 0);
    v.pass(0.1, 0.05);
    QCOMPARE(w->toggles(), 1);
    QVERIFY(v.waitFor([&] { return v.coordinator.isFullScreen(); }));
    QVERIFY(w->isFullScreen());

    v.coordinator.dockBack();
    v.settle();
    QVERIFY(v.item(s("dockedCallPanel")));
    QCOMPARE(v.coordinator.dockedPanels(), 1);
    QVERIFY(!v.coordinator.isFullScreen());
    QVERIFY(!w->isFullScreen());
    QVERIFY(!w->closed());
    v.pass(0.9, 0.05);
    QVERIFY(w->closed());
    QVERIFY(!v.call()->ended());
  }

  // Keep-on-top chosen with the window's button holds for the next call's window.
  void keepOnTopHoldsForTheNextCall() {
    Views v;
    QVERIFY(v.signIn());
    QVERIFY(!v.coordinator.isFloating());
    QVERIFY(v.conversationCall(s("audio"), s("cs-pin-1"), 2));
    v.coordinator.popOut();
    QVERIFY(v.show(s("window"), {420, 560}));
    v.click(s("keepOnTopButton"));
    QVERIFY(v.coordinator.isFloating());
    QVERIFY(v.windows.opened.first()->floating());
    QCOMPARE(v.item(s("keepOnTopButton"))->property("symbol").toString(), s("pin.fill"));
    v.click(s("hangUpButton"));
    QVERIFY(v.call()->ended());
    // The closing pause, then the coordinator lets the call go.
    for (int i = 0; i < 100 && v.call(); ++i)
      v.pass(0.1, 0.05);
    QVERIFY(!v.call());
    QVERIFY(v.coordinator.isFloating());

    QVERIFY(v.conversationCall(s("audio"), s("cs-pin-2"), 2));
    v.coordinator.popOut();
    QCOMPARE(v.windows.opened.size(), 2);
    QVERIFY(v.windows.opened.last()->spec().floating);
    QVERIFY(v.windows.opened.last()->floating());
    v.click(s("keepOnTopButton"));
    QVERIFY(!v.coordinator.isFloating());
    QVERIFY(!v.windows.opened.last()->floating());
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
      // The caller's avatar asks for the session's profile once and shows its system and country.
      QQuickItem* avatar = v.item(s("dockedAvatar"));
      QVERIFY(avatar);
      QCOMPARE(avatar->property("faceless").toBool(), true);
      v.pass(0.2, 0.05);
      QVERIFY(v.waitFor([&] { return avatar->property("countryCode").toString() == s("TR"); }));
      QCOMPARE(avatar->property("os").toString(), s("Android 15"));
      QCOMPARE(v.count(s("POST"), s("/api/visitor-intel/network/batch")), 1);
      v.shots(s("docked-desk"));
    }
  }

  // A desk call whose media never connects: the docked panel and the call window say that it
  // failed, why and what to do, until the call goes.
  void aFailedCallSaysWhy_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("docked") << s("docked");
    QTest::newRow("window") << s("window");
  }
  void aFailedCallSaysWhy() {
    QFETCH(QString, mode);
    Views v;
    QVERIFY(v.signIn());
    v.rooms->refuseJoins(s("the media connection did not come up"));
    QVERIFY(v.coordinator.beginAnswering());
    auto accepting = v.app->api().acceptCall(kWs, kDeskCall);
    const std::optional<CallAccept> accept = v.resultOf(std::move(accepting));
    QVERIFY(accept);
    v.coordinator.joinAccepted(*accept, std::nullopt, kDeskCall);
    QVERIFY(v.show(mode, {960, 640}, {{"deskCallId", kDeskCall}}));
    QVERIFY(v.waitFor([&] { return v.call() && v.call()->ended(); }));
    v.settle();
    QCOMPARE(v.statusText(), Texts(s("callFailed")));
    QQuickItem* notice = v.item(s("failureNotice"));
    QVERIFY(notice);
    QCOMPARE(notice->property("label").toString(), Texts(s("callFailedMedia")));
    v.shots(mode == QLatin1String("docked") ? s("docked-failed") : s("failed"));
    QCOMPARE(v.unnamedControls(), QStringList());
    v.pass(6);
    QVERIFY(v.waitFor([&] { return v.call() == nullptr; }));
    v.settle();
    QVERIFY(!v.item(s("failureNotice")));
  }

private:
  static QString Texts(const QString& key) { return Strings(Language::en, Strings::shared()).get(key); }
};

QTEST_MAIN(CallViews)
#include "tst_call_views.moc"
