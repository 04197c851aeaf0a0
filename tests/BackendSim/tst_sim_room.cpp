// The simulated media room, steered through its control routes, seen by its client.
#include "BackendSim.h"
#include "SimMediaRoom.h"
#include "TestSupport.h"
#include "simroom/SimRoomServer.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>

namespace {

// Sends one JSON request and waits in a nested event loop for the reply. Other events of this
// thread are delivered meanwhile, so room events can reach the observer during a control call. An
// answer that is not a JSON object comes back as an empty object.
QJsonObject control(const QUrl& origin, const QByteArray& method, const QString& path, const QJsonObject& body = {}) {
  QNetworkAccessManager nam;
  QNetworkRequest req(origin.resolved(QUrl(path)));
  req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  // An omitted body still goes out as "{}", even with GET. sendCustomRequest takes the verb as
  // bytes, so one helper serves both GET and POST.
  QNetworkReply* r = nam.sendCustomRequest(req, method, QJsonDocument(body).toJson(QJsonDocument::Compact));
  QEventLoop loop;
  QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // Ends the wait after five seconds, so a missing answer gives an empty object instead of a hung
  // test. The loop is the timer's context, so a shot still pending is dropped when the loop goes
  // out of scope.
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  loop.exec();
  const QJsonObject out = QJsonDocument::fromJson(r->readAll()).object();
  r->deleteLater();
  return out;
}

// Turns each callback below into one line of text in order of arrival, so a whole session can be
// compared with one string list. A participant without an identity shows as "?".
struct Recorder final : media::MediaRoomObserver {
  QStringList events;
  void participantConnected(const media::Participant& p) override {
    events << QStringLiteral("connected ") + p.identity.value_or(QStringLiteral("?"));
  }
  void participantDisconnected(const media::Participant& p) override {
    events << QStringLiteral("disconnected ") + p.identity.value_or(QStringLiteral("?"));
  }
  void trackSubscribed(const media::Participant& p, const media::TrackPublication& t) override {
    // The + operators bind tighter than <<, so the parts become one list entry, such as
    // "subscribed guest:1 with media". The suffix is there only when the publication already
    // carries its track.
    events << QStringLiteral("subscribed ") + p.identity.value_or(QStringLiteral("?")) +
                  (t.track ? QStringLiteral(" with media") : QString());
  }
  void trackUnsubscribed(const media::Participant& p, const media::TrackPublication&) override {
    events << QStringLiteral("unsubscribed ") + p.identity.value_or(QStringLiteral("?"));
  }
  void localTrackPublished(const media::TrackPublication& t) override {
    events << QStringLiteral("published ") +
                  (t.kind == media::TrackKind::video ? QStringLiteral("video") : QStringLiteral("audio"));
  }
  void trackMutedChanged(const media::Participant& p, const media::TrackPublication&, bool muted) override {
    events << (muted ? QStringLiteral("muted ") : QStringLiteral("unmuted ")) +
                  p.identity.value_or(QStringLiteral("?"));
  }
  void reconnected() override { events << QStringLiteral("reconnected"); }
  // Only the first argument is recorded; the second state is ignored.
  void connectionStateChanged(media::ConnectionState state, media::ConnectionState) override {
    events << QStringLiteral("state ") + media::connectionStateName(state);
  }
};

// Keeps host and port of the origin and replaces scheme and path, so the room is joined on the
// same server that answers the control routes.
QString rtcUrl(const QUrl& origin) {
  QUrl u = origin;
  u.setScheme(QStringLiteral("ws"));
  u.setPath(QStringLiteral("/rtc"));
  return u.toString();
}

} // namespace

class SimRoomTest : public QObject {
  Q_OBJECT

  template <class P> static bool until(P done) {
    // At most 400 waits of 5 ms, about two seconds. qWait runs the event loop, without which no
    // message would arrive; a condition that already holds costs no wait.
    for (int i = 0; i < 400 && !done(); ++i)
      QTest::qWait(5);
    // Asked again because the last wait may have made it true.
    return done();
  }

private Q_SLOTS:
  void aClientSeesWhatTheControlRoutesDo() {
    testing::SimFixture f;
    sim::SimRoomServer* rooms = sim::SimRoomServer::of(f.sim());
    // The token has to be admitted before the join; anUnknownTokenIsRefused() shows what happens
    // to one that was not.
    rooms->admit(QStringLiteral("tok-1234"), QStringLiteral("room-x"), QStringLiteral("operator:u-owner"),
                 QStringLiteral("Leyla"));
    const QString base = QStringLiteral("/__sim/rooms/room-x");
    // This guest enters before the client joins, so it appears in remoteParticipants() at once and
    // the expected events hold no "connected guest:1".
    const QString sid = control(f.origin(), "POST", base + QStringLiteral("/participants"),
                                {{QStringLiteral("identity"), QStringLiteral("guest:1")}})
                            .value(QStringLiteral("sid"))
                            .toString();
    QVERIFY(!sid.isEmpty());

    testing::SimMediaPlatform platform;
    auto room = platform.createRoom();
    auto recorder = std::make_shared<Recorder>();
    // Added before join(), or "state connecting" would be missing from the recorded events.
    room->addObserver(recorder);
    testing::run(room->join(rtcUrl(f.origin()), QStringLiteral("tok-1234"), {}, {}));
    QCOMPARE(room->connectionState(), media::ConnectionState::connected);
    // join() is given no identity; this one was tied to the token by admit().
    QCOMPARE(room->localParticipant().identity, QStringLiteral("operator:u-owner"));
    QCOMPARE(room->remoteParticipants().size(), 1);
    QCOMPARE(room->remoteParticipants().first().identity, QStringLiteral("guest:1"));

    // The returned sid is needed to address the track in the mute request that follows.
    const QString camera = control(f.origin(), "POST", base + QStringLiteral("/participants/guest:1/tracks"),
                                   {{QStringLiteral("kind"), QStringLiteral("video")}})
                               .value(QStringLiteral("sid"))
                               .toString();
    control(f.origin(), "POST", base + QStringLiteral("/tracks/") + camera, {{QStringLiteral("muted"), true}});
    testing::run(room->setMicrophoneEnabled(true));
    // A JSON null makes a participant without an identity, which the recorder writes as "connected
    // ?".
    control(f.origin(), "POST", base + QStringLiteral("/participants"),
            {{QStringLiteral("identity"), QJsonValue::Null}});
    control(f.origin(), "POST", base + QStringLiteral("/participants/guest:1/leave"));
    QVERIFY(until([&] { return room->remoteParticipants().size() == 1; }));
    // The whole list is compared, so an extra event fails as well as a missing one. The guest
    // leaves with its camera track still published, yet only "disconnected" is expected, with no
    // "unsubscribed" before it.
    QCOMPARE(recorder->events, (QStringList{QStringLiteral("state connecting"), QStringLiteral("state connected"),
                                            QStringLiteral("subscribed guest:1 with media"),
                                            QStringLiteral("muted guest:1"), QStringLiteral("published audio"),
                                            QStringLiteral("connected ?"), QStringLiteral("disconnected guest:1")}));
    // The simulator's side of it.
    const QJsonArray participants = control(f.origin(), "GET", base).value(QStringLiteral("participants")).toArray();
    // The client and the unnamed participant are left. The client comes first, as the guest that
    // entered before it has gone.
    QCOMPARE(participants.size(), 2);
    const QJsonObject me = participants.at(0).toObject();
    QVERIFY(me.value(QStringLiteral("client")).toBool());
    QCOMPARE(me.value(QStringLiteral("tracks")).toArray().first().toObject().value(QStringLiteral("source")).toString(),
             QStringLiteral("microphone"));

    // Device failures, then the connection's ups and downs.
    control(f.origin(), "POST", QStringLiteral("/__sim/room-devices"),
            {{QStringLiteral("source"), QStringLiteral("camera")},
             {QStringLiteral("message"), QStringLiteral("busy")},
             {QStringLiteral("times"), 1}});
    // Becomes true only if the camera call throws a MediaRoomError with the text given to the
    // control route; no exception or another text leaves it false.
    bool failed = false;
    try {
      testing::run(room->setCameraEnabled(true));
    } catch (const media::MediaRoomError& e) {
      failed = e.description() == QLatin1String("busy");
    }
    QVERIFY(failed);
    // Cleared so that the next comparison holds the connection events alone.
    recorder->events.clear();
    control(f.origin(), "POST", base + QStringLiteral("/connection"),
            {{QStringLiteral("state"), QStringLiteral("reconnecting")}});
    control(f.origin(), "POST", base + QStringLiteral("/connection"),
            {{QStringLiteral("state"), QStringLiteral("connected")}});
    control(f.origin(), "POST", base + QStringLiteral("/connection"),
            {{QStringLiteral("state"), QStringLiteral("lost")}});
    QVERIFY(until([&] { return room->connectionState() == media::ConnectionState::disconnected; }));
    // Coming back gives the state change first and then "reconnected", which the first join did
    // not give. The "lost" request ends in "disconnected" without another "reconnecting".
    QCOMPARE(recorder->events, (QStringList{QStringLiteral("state reconnecting"), QStringLiteral("state connected"),
                                            QStringLiteral("reconnected"), QStringLiteral("state disconnected")}));
    // The server drops its side on its own time, so its client count is polled too.
    QVERIFY(until([&] { return rooms->clients(QStringLiteral("room-x")) == 0; }));
  }

  void anUnknownTokenIsRefused() {
    testing::SimFixture f;
    testing::SimMediaPlatform platform;
    auto room = platform.createRoom();
    QString message;
    try {
      testing::run(room->join(rtcUrl(f.origin()), QStringLiteral("nobody-knows"), {}, {}));
    } catch (const media::MediaRoomError& e) {
      message = e.description();
    }
    // Only the end of the message is fixed; whatever precedes it is left open. Without an
    // exception the message stays empty and this check fails.
    QVERIFY(message.endsWith(QStringLiteral(": invalid token")));
    // A refused join must not leave the room in the connecting state.
    QCOMPARE(room->connectionState(), media::ConnectionState::disconnected);
  }
};

QTEST_GUILESS_MAIN(SimRoomTest)
#include "tst_sim_room.moc"
