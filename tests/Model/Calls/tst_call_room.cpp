// Joining the media room against the simulated room: the token request, the URL choice,
// ICE and relay, the log lines, the devices in order with their failures and the
// permission answers, the switches, and no token or query in any log line.
#include "CallHarness.h"
#include "Model/Calls/CallRoomObserver.h"

#include <QJsonDocument>
#include <QTest>
#include <QThread>

#include <thread>

using namespace call_testing;

namespace {
// Starts calls whose visitor has already joined and follows them into a simulated media room. The
// call reads the scripted joined answer, asks for a token, connects with the URL and ICE servers
// from it, and then publishes its devices. The tests compare three views of this: the connects
// recorded by the media double, the tracks the room reports, and the state and log of the call.
// Faults, held joins and permission answers have to be set before the step they affect, as the
// call goes on by itself once started.
const QString kTokenRoute = QStringLiteral("/api/calls/:id/token");

// Takes the simulator's address, port included, and changes just the scheme and path. The same
// string serves as the URL in a token answer and as the one expected in the connect.
QString wsUrl(CallHarness& h) {
  QUrl u = h.fixture.origin();
  u.setScheme(QStringLiteral("ws"));
  u.setPath(QStringLiteral("/rtc"));
  return u.toString();
}

// The token request answers `answer`; its token lets the owner into the session's room.
void answerToken(CallHarness& h, const QString& session, QJsonObject answer) {
  // The fault replaces the body of the token response with this text, so a test can leave out or
  // empty single fields.
  sim::Fault f;
  f.body = sim::Fault::Body::Text;
  f.text = QJsonDocument(answer).toJson(QJsonDocument::Compact);
  h.fixture.sim().setFault(QStringLiteral("POST"), kTokenRoute, f);
  // The token is read from the answer itself, so the one admitted and the one returned cannot
  // drift apart. The identity is the operator's, as the room would see it.
  h.rooms->admit(answer.value(QStringLiteral("token")).toString(), sim::SimRoomServer::roomOf(session),
                 QStringLiteral("operator:") + kOwner, QStringLiteral("Leyla Karimi"));
}

// The client participant's tracks in the simulator, as "source" or "source/muted".
QStringList publishedBy(CallHarness& h, const QString& room) {
  // Reads the room's side, not the call's, so it shows what was really published. The order of the
  // tracks is kept, and one test relies on it. A muted track gives "microphone/muted", a different
  // entry from "microphone", so a contains() check on the plain name means unmuted.
  QStringList out;
  for (const QJsonValue& v : h.rooms->state(room).value(QStringLiteral("participants")).toArray()) {
    const QJsonObject p = v.toObject();
    // Other participants, such as a guest put in by a test, do not count.
    if (!p.value(QStringLiteral("client")).toBool())
      continue;
    for (const QJsonValue& t : p.value(QStringLiteral("tracks")).toArray())
      out << t.toObject().value(QStringLiteral("source")).toString() +
                 (t.toObject().value(QStringLiteral("muted")).toBool() ? QStringLiteral("/muted") : QString());
  }
  return out;
}
} // namespace

// Lets the device be a column of test data. It stands outside the unnamed namespace because the
// macro specialises a Qt template.
Q_DECLARE_METATYPE(LiveCall::Device)

class CallRoomTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void aJoinedVisitorBringsTheOperatorIntoTheRoom() {
    CallHarness h;
    QVERIFY(h.signIn());
    h.media.setCaptureAllowed(media::TrackKind::video, true);
    QVERIFY(h.joinedCall(QStringLiteral("cs-join"), QStringLiteral("video")));
    LiveCall* call = h.call();
    QCOMPARE(call->sessionId(), QStringLiteral("cs-join"));
    // The token request names the operator.
    const QList<sim::JournalEntry> tokens = h.fixture.sim().journalFor(QStringLiteral("/api/calls/cs-join/token"));
    QCOMPARE(tokens.size(), 1);
    QCOMPARE(tokens.first().json().toObject(),
             (QJsonObject{{QStringLiteral("participant_type"), QStringLiteral("operator")},
                          {QStringLiteral("display_name"), QStringLiteral("Leyla Karimi")}}));
    QCOMPARE(h.media.connects.size(), 1);
    const auto& connect = h.media.connects.first();
    QCOMPARE(connect.url, wsUrl(h));
    QVERIFY(connect.options.autoSubscribe);
    QCOMPARE(connect.options.reconnectAttempts, 10);
    QCOMPARE(connect.options.iceServers.size(), 1); // the simulator's TURN entry
    QCOMPARE(connect.options.iceTransportPolicy, media::IceTransportPolicy::all);
    // Connecting must not switch the microphone on. It is published as a step of its own
    // afterwards, where a refusal or failure can be shown without losing the call.
    QVERIFY(!connect.options.enableMicrophoneOnConnect);
    // Microphone first, then the camera.
    QVERIFY(h.waitFor([&] { return publishedBy(h, h.room()).size() == 2; }));
    QCOMPARE(publishedBy(h, h.room()), (QStringList{QStringLiteral("microphone"), QStringLiteral("camera")}));
    // The line holds the host without port or path, the number of ICE servers and whether the
    // token asked for relay.
    QCOMPARE(h.lines(QStringLiteral("[call] joining ")),
             QStringList{QStringLiteral("[call] joining 127.0.0.1 ice=1 relay=false")});
    QCOMPARE(h.lines(QStringLiteral("[call] in room ")), QStringList{QStringLiteral("[call] in room cs-join")});
    QVERIFY(!call->isMuted());
    QVERIFY(call->isCameraOn());
    QVERIFY(!call->warningKey());
    QVERIFY(call->localVideoTrack());
    // One question per device: joining must not ask for the same permission twice.
    QCOMPARE(h.media.asked(media::TrackKind::audio), 1);
    QCOMPARE(h.media.asked(media::TrackKind::video), 1);
  }

  void theTokenDecidesUrlAndRelay_data() {
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QString>("url"); // empty: no connect
    QTest::addColumn<int>("ice");
    QTest::addColumn<bool>("relayOnly");
    QTest::addColumn<QString>("joining");
    QTest::addColumn<QString>("warning");
    const QJsonObject turn{{QStringLiteral("urls"), QJsonArray{QStringLiteral("turn:127.0.0.1:3478")}},
                           {QStringLiteral("username"), QStringLiteral("u")},
                           {QStringLiteral("credential"), QStringLiteral("c-secret")}};
    // "@ws" marks where the test writes the simulator's address, which is not known before a
    // harness runs. Relay alone without a TURN server could find no path, so the policy becomes
    // all and a warning shows. The log still says relay=true, since it tells what the token asked
    // for.
    QTest::newRow("relay without TURN entries falls back to all")
        << QJsonObject{{QStringLiteral("token"), QStringLiteral("tok-a1")},
                       {QStringLiteral("ws_url"), QStringLiteral("@ws")},
                       {QStringLiteral("ice_policy"), QStringLiteral("relay")},
                       {QStringLiteral("turn"), QJsonObject{{QStringLiteral("urls"), QJsonArray()}}},
                       {QStringLiteral("warnings"), QJsonArray{QStringLiteral("turn_missing")}}}
        << QStringLiteral("@ws") << 0 << false << QStringLiteral("ice=0 relay=true")
        << QStringLiteral("callRelayWarning");
    // The same policy with a usable entry is kept: one server, relay only, no warning.
    QTest::newRow("relay with one TURN entry")
        << QJsonObject{{QStringLiteral("token"), QStringLiteral("tok-a2")},
                       {QStringLiteral("ws_url"), QStringLiteral("@ws")},
                       {QStringLiteral("ice_policy"), QStringLiteral("relay")},
                       {QStringLiteral("turn"), turn}}
        << QStringLiteral("@ws") << 1 << true << QStringLiteral("ice=1 relay=true") << QString();
    // Here the ws_url key is missing altogether, which is what makes rtc_url count.
    QTest::newRow("rtc url when there is no ws url")
        << QJsonObject{{QStringLiteral("token"), QStringLiteral("tok-a3")},
                       {QStringLiteral("rtc_url"), QStringLiteral("@ws")}}
        << QStringLiteral("@ws") << 0 << false << QStringLiteral("ice=0 relay=false") << QString();
    QTest::newRow("no url") << QJsonObject{{QStringLiteral("token"), QStringLiteral("tok-a4")}} << QString() << 0
                            << false << QString() << QString();
    // What matters is whether the key is there, not whether it has text. An empty ws_url still
    // wins over rtc_url, and the call ends for want of an address.
    QTest::newRow("an empty ws url is not replaced") << QJsonObject{{QStringLiteral("token"), QStringLiteral("tok-a5")},
                                                                    {QStringLiteral("ws_url"), QString()},
                                                                    {QStringLiteral("rtc_url"), QStringLiteral("@ws")}}
                                                     << QString() << 0 << false << QString() << QString();
  }
  void theTokenDecidesUrlAndRelay() {
    QFETCH(QJsonObject, answer);
    QFETCH(QString, url);
    QFETCH(int, ice);
    QFETCH(bool, relayOnly);
    QFETCH(QString, joining);
    QFETCH(QString, warning);
    CallHarness h;
    QVERIFY(h.signIn());
    // Has to come before answerToken, which turns the answer into the text that is sent.
    for (const QString& key : {QStringLiteral("ws_url"), QStringLiteral("rtc_url")})
      if (answer.value(key).toString() == QLatin1String("@ws"))
        answer.insert(key, wsUrl(h));
    answerToken(h, QStringLiteral("cs-url"), answer);
    h.script(QJsonArray{read(QStringLiteral("joined"), QStringLiteral("cs-url"))});
    h.startCall();
    // Holding the call keeps it alive for the checks after its end, when the coordinator may let
    // it go.
    auto call = h.held();
    // Without an address the call fails before a media room is even made, so the rest of the
    // checks do not apply.
    if (url.isEmpty()) {
      QVERIFY(h.waitFor([&] { return call->ended(); }));
      QCOMPARE(call->phase(), CallPhase::ended(CallOutcome::failed));
      QCOMPARE(h.lines(QStringLiteral("[call] ended ")),
               QStringList{QStringLiteral("[call] ended failed no_server_url")});
      QCOMPARE(h.media.roomsMade, 0);
      QVERIFY(h.media.connects.isEmpty());
      return;
    }
    QVERIFY(h.connected());
    QCOMPARE(h.media.connects.size(), 1);
    QCOMPARE(h.media.connects.first().url, wsUrl(h));
    QCOMPARE(h.media.connects.first().options.iceServers.size(), ice);
    QCOMPARE(h.media.connects.first().options.iceTransportPolicy,
             relayOnly ? media::IceTransportPolicy::relay : media::IceTransportPolicy::all);
    // The username and credential must arrive unchanged beside the URL, as the server checks them.
    if (ice == 1)
      QCOMPARE(
          h.media.connects.first().options.iceServers.first(),
          (media::IceServer{{QStringLiteral("turn:127.0.0.1:3478")}, QStringLiteral("u"), QStringLiteral("c-secret")}));
    QCOMPARE(h.lines(QStringLiteral("[call] joining ")),
             QStringList{QStringLiteral("[call] joining 127.0.0.1 ") + joining});
    QCOMPARE(call->warningKey().value_or(QString()), warning);
  }

  void permissionsDecideTheDevices_data() {
    QTest::addColumn<QString>("channel");
    QTest::addColumn<bool>("microphone");
    QTest::addColumn<bool>("camera");
    QTest::addColumn<QStringList>("published");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<bool>("cameraOn");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<LiveCall::Device>("blocked");
    QTest::addColumn<int>("cameraAsked");
    const QString mic = QStringLiteral("microphone");
    const QString cam = QStringLiteral("camera");
    // With both refused, two values tell different things: the warning names the camera, which is
    // tried second, while the blocked device stays the microphone.
    QTest::newRow("video, both refused") << QStringLiteral("video") << false << false << QStringList() << true << false
                                         << QStringLiteral("callNoCamera") << LiveCall::Device::Audio << 1;
    QTest::newRow("video, camera refused") << QStringLiteral("video") << true << false << QStringList{mic} << false
                                           << false << QStringLiteral("callNoCamera") << LiveCall::Device::Video << 1;
    // A refused microphone does not stop the camera, so the operator is seen though not heard.
    QTest::newRow("video, microphone refused")
        << QStringLiteral("video") << false << true << QStringList{cam} << true << true
        << QStringLiteral("callNoMicrophone") << LiveCall::Device::Audio << 1;
    // The camera would be allowed here, yet the count of 0 shows that a voice call does not ask
    // for it.
    QTest::newRow("voice, microphone refused")
        << QStringLiteral("audio") << false << true << QStringList() << true << false
        << QStringLiteral("callNoMicrophone") << LiveCall::Device::Audio << 0;
    QTest::newRow("voice") << QStringLiteral("audio") << true << true << QStringList{mic} << false << false << QString()
                           << LiveCall::Device::None << 0;
  }
  void permissionsDecideTheDevices() {
    QFETCH(QString, channel);
    QFETCH(bool, microphone);
    QFETCH(bool, camera);
    QFETCH(QStringList, published);
    QFETCH(bool, muted);
    QFETCH(bool, cameraOn);
    QFETCH(QString, warning);
    QFETCH(LiveCall::Device, blocked);
    QFETCH(int, cameraAsked);
    CallHarness h;
    QVERIFY(h.signIn());
    // Both answers are set before the call starts, because the questions come as soon as the room
    // is joined.
    h.media.setCaptureAllowed(media::TrackKind::audio, microphone);
    h.media.setCaptureAllowed(media::TrackKind::video, camera);
    QVERIFY(h.joinedCall(QStringLiteral("cs-perm"), channel));
    // A fixed time is passed rather than a condition awaited, since some rows expect that nothing
    // is published.
    h.pass(0.5);
    QCOMPARE(publishedBy(h, h.room()), published);
    QCOMPARE(h.call()->isMuted(), muted);
    QCOMPARE(h.call()->isCameraOn(), cameraOn);
    QCOMPARE(h.call()->warningKey().value_or(QString()), warning);
    QCOMPARE(h.call()->mediaBlockedValue(), blocked);
    QCOMPARE(h.media.asked(media::TrackKind::video), cameraAsked);
    // A refused permission is an answer, not an error, so it leaves no error line.
    QVERIFY(h.lines(QStringLiteral("[error]")).isEmpty());
  }

  void aFailingDeviceIsLoggedAndShown_data() {
    QTest::addColumn<QString>("source");
    QTest::newRow("microphone") << QStringLiteral("microphone");
    QTest::newRow("camera") << QStringLiteral("camera");
  }
  void aFailingDeviceIsLoggedAndShown() {
    QFETCH(QString, source);
    CallHarness h;
    QVERIFY(h.signIn());
    // Fails one publish of this source. It is set before joining, because publishing follows on
    // its own.
    h.rooms->failPublish(source, QStringLiteral("device busy"), 1);
    QVERIFY(h.joinedCall(QStringLiteral("cs-busy"), QStringLiteral("video")));
    h.pass(0.5);
    const bool mic = source == QLatin1String("microphone");
    QCOMPARE(h.lines(QStringLiteral("[error] call ")),
             QStringList{QStringLiteral("[error] call ") + source + QStringLiteral(": device busy")});
    // Both checks compare with the same flag. If the microphone fails, the call is muted and the
    // camera stays on; if the camera fails, the call is not muted and the camera is off.
    QCOMPARE(h.call()->isMuted(), mic);
    QCOMPARE(h.call()->isCameraOn(), mic);
    QCOMPARE(h.call()->warningKey(), mic ? QStringLiteral("callNoMicrophone") : QStringLiteral("callNoCamera"));
    // A busy device was not refused by the user, so nothing counts as blocked, unlike in the
    // permission rows.
    QCOMPARE(h.call()->mediaBlockedValue(), LiveCall::Device::None);
    QCOMPARE(publishedBy(h, h.room()), QStringList{mic ? QStringLiteral("camera") : QStringLiteral("microphone")});
  }

  void theSwitches() {
    CallHarness h;
    QVERIFY(h.signIn());
    // Holding the token request keeps the call in the connecting stage for as long as the test
    // needs.
    sim::Fault hold;
    hold.hold = true;
    h.fixture.sim().setFault(QStringLiteral("POST"), kTokenRoute, hold);
    h.script(QJsonArray{read(QStringLiteral("joined"), QStringLiteral("cs-switch"))});
    h.startCall(QStringLiteral("video"));
    LiveCall* call = h.call();
    QVERIFY(h.waitFor([&] { return call->phase().stage == CallPhase::Stage::connecting; }));
    // Not connected yet: the buttons do nothing.
    call->toggleMute();
    call->toggleCamera();
    QVERIFY(!call->isMuted());
    QVERIFY(call->isCameraOn());
    // The fault goes first, so that a further token request would not be held; then the waiting
    // one is let through.
    h.fixture.sim().clearFaults();
    h.fixture.sim().release(QStringLiteral("POST"), kTokenRoute);
    QVERIFY(h.connected());
    QVERIFY(h.waitFor([&] { return publishedBy(h, h.room()).size() == 2; }));

    call->toggleMute();
    QVERIFY(call->isMuted()); // at once, before the device
    QVERIFY(h.waitFor([&] { return publishedBy(h, h.room()).contains(QStringLiteral("microphone/muted")); }));
    call->toggleCamera();
    QVERIFY(!call->isCameraOn());
    QVERIFY(h.waitFor([&] { return publishedBy(h, h.room()).contains(QStringLiteral("camera/muted")); }));
    // The local picture goes away once the camera has really stopped, later than the button, so it
    // is waited for.
    QVERIFY(h.waitFor([&] { return !call->localVideoTrack(); }));

    // Switching back on fails: the button goes back and the warning shows.
    h.rooms->failPublish(QStringLiteral("microphone"), QStringLiteral("no device"), 1);
    call->toggleMute();
    // The button shows the wish at once and is put back when the device reports the failure. Hence
    // the direct check here and the wait on the next line.
    QVERIFY(!call->isMuted());
    QVERIFY(h.waitFor([&] { return call->isMuted(); }));
    QCOMPARE(call->warningKey(), QStringLiteral("callNoMicrophone"));
    h.rooms->failPublish(QStringLiteral("camera"), QStringLiteral("no device"), 1);
    call->toggleCamera();
    // The warning is part of the condition because it was the microphone's before. Its change
    // proves that the camera's failure has arrived and replaced the older warning.
    QVERIFY(h.waitFor([&] { return !call->isCameraOn() && call->warningKey() == QStringLiteral("callNoCamera"); }));
    QCOMPARE(h.lines(QStringLiteral("[error] call ")),
             (QStringList{QStringLiteral("[error] call microphone: no device"),
                          QStringLiteral("[error] call camera: no device")}));
    // A failed switch-off changes nothing but the log.
    call->toggleMute(); // unmute: works now
    // Matches whole entries, so "microphone/muted" would not do.
    QVERIFY(h.waitFor([&] { return publishedBy(h, h.room()).contains(QStringLiteral("microphone")); }));
    h.rooms->failPublish(QStringLiteral("microphone"), QStringLiteral("stuck"), 1);
    call->toggleMute();
    h.pass(0.5);
    QVERIFY(call->isMuted());
  }

  void aVoiceCallHasNoCamera() {
    CallHarness h;
    QVERIFY(h.signIn());
    QVERIFY(h.joinedCall(QStringLiteral("cs-voice")));
    QVERIFY(!h.call()->isCameraOn());
    h.call()->toggleCamera();
    // Time for a camera to appear if the switch had any effect.
    h.pass(0.5);
    QVERIFY(!h.call()->isCameraOn());
    QCOMPARE(publishedBy(h, h.room()), QStringList{QStringLiteral("microphone")});
    QCOMPARE(h.media.asked(media::TrackKind::video), 0);
  }

  void hangingUpDuringTheConnect() {
    CallHarness h;
    QVERIFY(h.signIn());
    // The join stays unanswered, so the hang-up falls in the middle of the connect.
    h.rooms->holdJoins(true);
    h.script(QJsonArray{read(QStringLiteral("joined"), QStringLiteral("cs-held"))});
    h.startCall(QStringLiteral("video"));
    auto call = h.held();
    QVERIFY(h.waitFor([&] { return h.media.connects.size() == 1; }));
    h.pass(0.5);
    call->hangUp();
    // The join is let through after the call has ended. The late success must not bring the call
    // back: the client has to be out of the room, and the outcome stays hungUp.
    h.rooms->holdJoins(false);
    h.rooms->releaseJoins();
    h.pass(1);
    QCOMPARE(call->phase(), CallPhase::ended(CallOutcome::hungUp));
    QCOMPARE(h.rooms->clients(sim::SimRoomServer::roomOf(QStringLiteral("cs-held"))), 0);
    // The call ended before the join came through, so entering the room is not logged, nor is the
    // abandoned connect an error.
    QVERIFY(h.lines(QStringLiteral("[call] in room")).isEmpty());
    QVERIFY(h.lines(QStringLiteral("[error]")).isEmpty());
    // The space at the end is part of the line; a hang-up has no further detail to put after it.
    QCOMPARE(h.lines(QStringLiteral("[call] ended ")), QStringList{QStringLiteral("[call] ended hungUp ")});
  }

  void aRoomNotConnectedAfterTheConnectIsLeft() {
    CallHarness h;
    QVERIFY(h.signIn());
    h.rooms->holdJoins(true);
    h.script(QJsonArray{read(QStringLiteral("joined"), QStringLiteral("cs-shaky"))});
    h.startCall();
    auto call = h.held();
    QVERIFY(h.waitFor([&] { return h.media.connects.size() == 1; }));
    h.pass(0.5);
    // Joined, and at once reconnecting: the connect returns into a room that is not connected.
    h.rooms->holdJoins(false);
    // Release and interruption follow each other with no time passed between, so the call meets
    // the room already reconnecting when its connect returns.
    h.rooms->releaseJoins();
    h.rooms->interrupt(sim::SimRoomServer::roomOf(QStringLiteral("cs-shaky")));
    QVERIFY(h.waitFor([&] { return call->ended(); }));
    // The join itself worked, so the outcome is not failed, as it is for a refused connect.
    QCOMPARE(call->phase(), CallPhase::ended(CallOutcome::visitorLeft));
  }

  void aRefusedConnectLeavesNoTokenInTheLog() {
    CallHarness h;
    QVERIFY(h.signIn());
    h.rooms->refuseJoins(QStringLiteral("room closed"));
    h.script(QJsonArray{read(QStringLiteral("joined"), QStringLiteral("cs-refused"))});
    h.startCall();
    auto call = h.held();
    QVERIFY(h.waitFor([&] { return call->ended(); }));
    QCOMPARE(call->phase(), CallPhase::ended(CallOutcome::failed));
    // The views tell why: the media connection never came up.
    QCOMPARE(call->failureKey(), QStringLiteral("callFailedMedia"));
    // The simulator issued this token, so it is taken from the recorded connect.
    const QString token = h.media.connects.first().token;
    // A very short token could turn up in the log by chance and make the search below meaningless.
    QVERIFY(token.size() > 8);
    // The client's message quotes the URL with the token in its query; the log line does not.
    QUrl used = h.fixture.origin();
    used.setScheme(QStringLiteral("ws"));
    used.setPath(QStringLiteral("/__sim/room"));
    QCOMPARE(h.lines(QStringLiteral("[call] ended ")),
             QStringList{QStringLiteral("[call] ended failed could not join ") + used.toString() +
                         QStringLiteral(": room closed")});
    const QString log = h.log();
    QVERIFY(!log.contains(token));
    QVERIFY(!log.contains(QStringLiteral("access_token")));
    QVERIFY(!log.contains(QStringLiteral("/__sim/room?")));
  }

  void roomEventsFromOtherThreadsReachTheCallOnTheMainThread() {
    CallHarness h;
    QVERIFY(h.signIn());
    const QString room = sim::SimRoomServer::roomOf(QStringLiteral("cs-thread"));
    h.rooms->join(room, QStringLiteral("guest:1"));
    QVERIFY(h.joinedCall(QStringLiteral("cs-thread")));
    // A weak reference, so the test itself does not keep the call alive and can see when it is
    // gone.
    std::weak_ptr<LiveCall> weak = h.held();
    QThread* main = QThread::currentThread();
    QThread* seen = nullptr;
    QObject::connect(h.call(), &LiveCall::phaseChanged, h.call(), [&] { seen = QThread::currentThread(); });
    auto observer = std::make_shared<CallRoomObserver>(weak);
    // A media client reports from its own threads.
    std::thread([observer] {
      observer->connectionStateChanged(media::ConnectionState::disconnected, media::ConnectionState::connected);
    }).join();
    // Still connected: the report was queued, not carried out on the foreign thread. It takes
    // effect when the wait below runs the event loop.
    QCOMPARE(h.call()->phase(), CallPhase::connected());
    QVERIFY(h.waitFor([&] { return h.held()->ended(); }));
    QCOMPARE(h.held()->phase(), CallPhase::ended(CallOutcome::visitorLeft));
    QCOMPARE(seen, main);
    // Held like a room holds it, the observer does not keep the call alive.
    h.pass(6);
    QCOMPARE(h.call(), nullptr);
    // The observer still exists at this point, so an expired reference proves that it does not own
    // the call.
    QVERIFY(weak.expired());
    // Reports that come after the call is gone must do nothing. The lambda holds the observer, so
    // it is the call that is missing here, not the receiver.
    std::thread([observer] {
      observer->participantDisconnected(media::Participant());
      observer->reconnected();
    }).join();
    h.pass(5);
    QVERIFY(weak.expired());
  }

  void theLogHidesTokensAndQueries_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("logged");
    // The cut runs from the question mark to the end of the query. The colon and the status after
    // it stay, so the reason for the failure can still be read.
    QTest::newRow("a URL's query") << QStringLiteral("could not join wss://media.example/rtc?access_token=abc&x=1: 401")
                                   << QStringLiteral("could not join wss://media.example/rtc: 401");
    QTest::newRow("a fragment") << QStringLiteral("see https://h.example/p#frag now")
                                << QStringLiteral("see https://h.example/p now");
    // A query is also cut from a bare path, without scheme or host.
    QTest::newRow("a path's query") << QStringLiteral("GET /rtc/v1?join_request=AAAA failed")
                                    << QStringLiteral("GET /rtc/v1 failed");
    // No URL is near, so here it is the registered secret that is found and replaced.
    QTest::newRow("the token anywhere") << QStringLiteral("token sekret-token-1 refused")
                                        << QStringLiteral("token <hidden> refused");
    // Brackets, commas and colons alone must not set off the cutting.
    QTest::newRow("plain text stays") << QStringLiteral("ApiError(server, status: 502, )")
                                      << QStringLiteral("ApiError(server, status: 502, )");
  }
  void theLogHidesTokensAndQueries() {
    QFETCH(QString, text);
    QFETCH(QString, logged);
    CallLog log;
    // The secret has to be registered before a text is cleaned, as the log cannot recognise a
    // token by its look.
    log.addSecret(QStringLiteral("sekret-token-1"));
    QCOMPARE(log.redacted(text), logged);
  }
};

// Media here is simulated and no window opens, so a core application with its event loop is
// enough.
QTEST_GUILESS_MAIN(CallRoomTest)
#include "tst_call_room.moc"
