#pragma once

// One realtime client against the in-process simulator, on virtual time, recording every
// callback; shared by the realtime connection tests.
#include "Core/Realtime/InboxRealtime.h"
#include "SimCredentials.h"
#include "TestSupport.h"
#include "realtime/RealtimeServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <algorithm>

using sim::RealtimeServer;

inline const QString kWs = QStringLiteral("ws-demo");
inline const QString kUser = QStringLiteral("u-agent1");
inline const QString kInbox = RealtimeServer::inboxChannel(kWs);
inline const QString kPresence = RealtimeServer::presenceChannel(kWs);
inline const QString kTeam = RealtimeServer::userChannel(kWs, kUser);
inline const QString kVisitors = RealtimeServer::visitorsChannel(kWs);

inline QJsonObject object(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

inline QJsonObject messageEvent(const QString& id) {
  return QJsonObject{{QStringLiteral("type"), QStringLiteral("message")},
                     {QStringLiteral("payload"), QJsonObject{{QStringLiteral("id"), id},
                                                             {QStringLiteral("conversation_id"), QStringLiteral("c1")},
                                                             {QStringLiteral("sender_type"), QStringLiteral("contact")},
                                                             {QStringLiteral("body"), QStringLiteral("hi")},
                                                             {QStringLiteral("created_at"), 1767258000}}}};
}

// One realtime client against the in-process simulator, on virtual time.
struct Harness {
  testing::ManualClockScope time;
  testing::SimFixture fixture;
  RealtimeServer* server = RealtimeServer::of(fixture.sim());
  std::shared_ptr<InboxRealtime> rt;
  std::shared_ptr<SimCredentials> credentials;
  bool allowed = true;
  qint64 ttl = 0; // seconds from now on the virtual clock; 0: no expiry stated
  QString vendor;
  QString socketUrl;
  std::optional<qint64> expiresAt() const {
    if (ttl == 0)
      return std::nullopt;
    return time.clock.now().toMSecsSinceEpoch() + ttl * 1000;
  }
  QList<InboxEvent> events;
  QList<TeamEvent> teamEvents;
  QList<JSONValue> visitorEvents;
  QList<bool> connection;
  QList<bool> team;
  int presenceJoins = 0;
  QList<int> closes; // close codes the server got from clients
  QList<double> jitters{1.0};
  int jitterIndex = 0;                 // also the number of waits between connections begun so far
  std::function<void()> whenConnected; // run at each report of a new connection
  qsizetype logStart = testing::readLog().size();

  Harness() {
    server->nowMs = [this] { return time.clock.now().toMSecsSinceEpoch(); };
    server->setPingInterval(0);
    QObject::connect(server, &RealtimeServer::clientClosed, server, [this](int, int code) { closes.append(code); });
    const QString bearer = fixture.sim().issueToken(kUser);
    credentials = std::make_shared<SimCredentials>(fixture.origin(), bearer);
    credentials->shapeConnect = [this](RealtimeConnect& c) {
      c.expiresAt = expiresAt();
      if (!vendor.isEmpty())
        c.vendor = vendor;
      if (!socketUrl.isEmpty())
        c.wsUrl = socketUrl;
    };
    credentials->shapeSubscribe = [this](RealtimeSubscribe& s) { s.expiresAt = expiresAt(); };
    rt = InboxRealtime::create(credentials, kWs, [this] { return allowed; });
    rt->onEvent = [this](const InboxEvent& e) { events.append(e); };
    rt->onTeamEvent = [this](const TeamEvent& e) { teamEvents.append(e); };
    rt->onVisitorEvent = [this](const JSONValue& v) { visitorEvents.append(v); };
    rt->onConnectionChanged = [this](bool c) {
      connection.append(c);
      if (c && whenConnected)
        whenConnected();
    };
    rt->onTeamChannelChanged = [this](bool c) { team.append(c); };
    rt->onPresenceJoined = [this] { ++presenceJoins; };
    rt->jitter = [this] { return jitters[jitterIndex++ % jitters.size()]; };
  }
  ~Harness() {
    if (QTest::currentTestFailed())
      qWarning().noquote() << "log:" << log() << "requests:" << fixture.sim().journal().size()
                           << "frames:" << received();
    rt->stop();
    // Nothing may reach this harness once it is gone, whatever is still queued.
    credentials->shapeConnect = nullptr;
    credentials->shapeSubscribe = nullptr;
    rt->onEvent = nullptr;
    rt->onTeamEvent = nullptr;
    rt->onVisitorEvent = nullptr;
    rt->onConnectionChanged = nullptr;
    rt->onTeamChannelChanged = nullptr;
    rt->onPresenceJoined = nullptr;
    rt->jitter = nullptr;
    whenConnected = nullptr;
    testing::settle(20);
  }

  QString log() const { return testing::readLog().mid(logStart); }
  QList<QJsonObject> connectRequests() {
    QList<QJsonObject> out;
    for (const sim::JournalEntry& e : fixture.sim().journalFor(QStringLiteral("/api/realtime/operator-connect")))
      out.append(e.json().toObject());
    return out;
  }
  // Commands the server read, in order.
  QStringList received() const {
    QStringList out;
    for (const RealtimeServer::Frame& f : server->received())
      out << f.text;
    return out;
  }
  // Runs zero-length sleeps and queued work.
  bool pump() {
    time.clock.advance(0);
    testing::settle();
    return true;
  }
  bool fullyJoined() { return pump() && rt->teamChannelJoined() && presenceJoins > 0; }
  // The loop has begun its n-th wait between connections and nothing else sleeps.
  bool loopSleeping(int n) { return pump() && jitterIndex == n && time.clock.pendingSleeps() == 1; }
  // After the n-th connection attempt the loop waits `wait` seconds, not less, then tries again.
  bool waitsBeforeAttempt(int n, double wait) {
    if (!QTest::qWaitFor([&] { return loopSleeping(n) && connectRequests().size() == n; }))
      return false;
    time.clock.advance(wait - 0.001);
    if (time.clock.pendingSleeps() != 1) // a due sleep is gone at once: the loop woke early
      return false;
    testing::settle();
    if (connectRequests().size() != n)
      return false;
    time.clock.advance(0.001);
    if (time.clock.pendingSleeps() != 0)
      return false;
    return QTest::qWaitFor([&] { return pump() && connectRequests().size() == n + 1; });
  }
  // Moves virtual time on while the server pings every 20 s and each ping is answered.
  bool keepAlive(double seconds) {
    while (seconds > 0) {
      const qsizetype before = received().size();
      server->sendPings();
      if (!QTest::qWaitFor([&] { return received().size() > before; }))
        return false;
      const double step = std::min(seconds, 20.0);
      time.clock.advance(step);
      testing::settle();
      seconds -= step;
    }
    return true;
  }
};
