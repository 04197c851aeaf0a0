// A whole conversation call over our real media-room client, on the real clock: the signed-in
// application model starts the call, the invitation is read until the visitor joins, the call
// joins the session's LiveKit room (token from the API), publishes the microphone, the visitor
// (LiveKit's Node client) arrives and speaks (its tone reaches the null sink; it hears ours),
// a dropped signalling connection shows as reconnecting and heals, the operator hangs up, the
// server is told and the visitor sees the operator go. Inside the test's private network
// namespace, with its PulseAudio.
#include "Core/Cache/LocalStore.h"
#include "Core/Config/AppBrand.h"
#include "LiveKitPeer.h"
#include "Model/App/AppModel.h"
#include "Model/App/SectionComposition.h"
#include "Model/Calls/CallCoordinator.h"
#include "Platform/Media/LiveKit/LiveKitPlatform.h"
#include "Services/Preferences.h"
#include "Services/SessionStore.h"
#include "TestSupport.h"
#include "media/MediaServer.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace livekit_testing;

namespace {

const QString kOwner = QStringLiteral("u-owner");
constexpr int kOperatorTone = 440;
constexpr int kVisitorTone = 700;

Conversation demoConversation() {
  Conversation c;
  c.id = QStringLiteral("c-1001");
  c.workspaceId = QStringLiteral("ws-demo");
  c.status = QStringLiteral("open");
  c.contacts = ConversationContact{QStringLiteral("Maryam Rahimi"), std::nullopt, std::nullopt, std::nullopt};
  return c;
}

bool near(int hz, int want) { return std::abs(hz - want) <= want * 3 / 100; }

} // namespace

class CallOverLiveKitTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() {
    if (namespaceAddresses().isEmpty())
      QSKIP("needs the private network namespace of support/netns-run");
    if (!canRunVisitor())
      QSKIP("@livekit/rtc-node is not installed (scripts/setup)");
  }

  void aWholeCall() {
    settingsStore()->clear();
    QDir(LocalStore::root()).removeRecursively();
    testing::SimFixture fixture;
    sim::media::MediaServer::of(fixture.sim())->setLocalAddresses(namespaceAddresses());
    AppBrand::overrideApiOrigin(fixture.origin());
    PulseRig pulse;
    QVERIFY(pulse.setUp());
    QVERIFY(pulse.playTone(kOperatorTone));
    QVERIFY(pulse.record());
    const qsizetype logStart = testing::readLog().size();

    MemorySessionStore store(fixture.sim().issueToken(kOwner));
    AppModel::Options options;
    options.sessionStore = &store;
    auto app = std::make_unique<AppModel>(options);
    LiveKitPlatform media;
    CallCoordinator coordinator{nullptr};
    coordinator.setMediaPlatform(&media);
    coordinator.setInputs(callInputs(*app));
    app->setCallControl(&coordinator);
    testing::run(app->start());
    QVERIFY(QTest::qWaitFor([&] { return app->session()->signedIn(); }, 10000));

    // Invitation: the visitor joins on its third read, then the room.
    coordinator.start(demoConversation(), QStringLiteral("audio"));
    QVERIFY(coordinator.call());
    std::shared_ptr<LiveCall> call = coordinator.call();
    QVERIFY(QTest::qWaitFor([&] { return call->phase().stage == CallPhase::Stage::connected; }, 30000));
    const QString session = call->sessionId().value_or(QString());
    QVERIFY(!session.isEmpty());
    QVERIFY(!call->isMuted());
    QVERIFY(!call->connectedAt()); // waiting for the visitor in the room

    Visitor visitor;
    QVERIFY(visitor.start(fixture.origin(), QStringLiteral("room-") + session, QStringLiteral("visitor:c-1001"),
                          {QStringLiteral("--tone"), QString::number(kVisitorTone)}));
    QVERIFY(QTest::qWaitFor([&] { return call->connectedAt().has_value(); }, 20000));

    // The visitor speaks and is heard; the operator is heard by the visitor.
    QVERIFY(QTest::qWaitFor([&] { return near(pulse.recordedTone(), kVisitorTone); }, 20000));
    QVERIFY(
        visitor
            .waitForTrack(QStringLiteral("operator:") + kOwner, QStringLiteral("audio"),
                          [](const QJsonObject& t) { return near(t[QStringLiteral("tone")].toInt(), kOperatorTone); })
            .has_value());

    // The signalling drops: the call says it is reconnecting until the room is back, and
    // goes on connected.
    QSignalSpy reconnecting(call.get(), &LiveCall::reconnectingChanged);
    QVERIFY(sim::media::MediaServer::of(fixture.sim())
                ->dropSignalling(QStringLiteral("room-") + session, QStringLiteral("operator:") + kOwner));
    QVERIFY(QTest::qWaitFor([&] { return reconnecting.size() >= 2; }, 30000));
    QCOMPARE(reconnecting.size(), 2);
    QVERIFY(!call->reconnecting());
    QCOMPARE(call->phase(), CallPhase::connected());
    QVERIFY(!call->ended());

    // The operator mutes: the visitor sees it; unmutes.
    call->toggleMute();
    QVERIFY(call->isMuted());
    QVERIFY(visitor.waitForEvent(QStringLiteral("muted")).has_value());
    call->toggleMute();
    QVERIFY(visitor.waitForEvent(QStringLiteral("unmuted")).has_value());

    // Hang-up: the call ends, the server is told, the visitor sees the operator leave.
    fixture.sim().clearJournal();
    call->hangUp();
    QVERIFY(call->ended());
    QVERIFY(QTest::qWaitFor(
        [&] {
          return !fixture.sim()
                      .journalFor(QStringLiteral("/api/calls/") + session + QStringLiteral("/hangup"))
                      .isEmpty();
        },
        10000));
    QVERIFY(visitor.waitFor([](const QJsonObject& e) {
      return e[QStringLiteral("event")].toString() == QLatin1String("participantDisconnected") &&
             e[QStringLiteral("identity")].toString().startsWith(QLatin1String("operator:"));
    }));
    QVERIFY(QTest::qWaitFor([&] { return !coordinator.call(); }, 10000)); // after the closing pause
    QVERIFY(!call->room());

    const QString log = testing::readLog().mid(logStart);
    QVERIFY2(log.contains(QStringLiteral("[call] joining 127.0.0.1 ice=1 relay=false")), qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("[call] in room ") + session));
    QVERIFY(log.contains(QStringLiteral("[call] connected ") + session));
    QVERIFY(!log.contains(QStringLiteral("eyJ"))); // no token (a JWT) in any line

    visitor.leave();
    call.reset();
    app.reset();
    testing::settle(20);
    AppBrand::overrideApiOrigin(QUrl());
  }
};

QTEST_MAIN(CallOverLiveKitTest)
#include "tst_call_over_livekit.moc"
