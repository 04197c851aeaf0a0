/*
 * Runs the realtime inbox client against the harness's socket server and simulated backend,
 * checking the commands it sends, the events it hands out, its log and its waits. Apart from the
 * URL policy check, each test builds its own Harness, adjusts it, calls start() and polls until
 * the client reaches the wanted state. The client's waits run on the harness clock, so a test
 * first sees a sleep in pendingSleeps() and then advances; advancing earlier would leave the sleep
 * to begin at the later time. Sockets and HTTP still take real time, hence the QTRY macros.
 */
#include "RealtimeHarness.h"

#include <QWebSocket>

class InboxRealtimeTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void socketUrlPolicy_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("wss") << "wss://rt.vantik.io/connection/websocket" << true;
    QTest::newRow("WSS upper case") << "WSS://rt.vantik.io/x" << true;
    QTest::newRow("ws loopback v4") << "ws://127.0.0.1:8000/connection/websocket" << true;
    QTest::newRow("ws loopback 127/8") << "ws://127.3.2.1/x" << true;
    QTest::newRow("ws localhost") << "ws://localhost:8000/x" << true;
    QTest::newRow("ws loopback v6") << "ws://[::1]:8000/x" << true;
    QTest::newRow("ws remote host") << "ws://rt.vantik.io/connection/websocket" << false;
    QTest::newRow("ws private address") << "ws://10.0.0.1/x" << false;
    // The host only begins with localhost; a prefix comparison would accept it and allow an
    // unencrypted remote connection.
    QTest::newRow("ws localhost lookalike") << "ws://localhost.evil.example/x" << false;
    QTest::newRow("https") << "https://rt.vantik.io/x" << false;
    QTest::newRow("http loopback") << "http://127.0.0.1/x" << false;
    // The scheme is acceptable, but the third slash starts the path and leaves the host empty.
    QTest::newRow("no host") << "wss:///x" << false;
    QTest::newRow("not a URL") << "::::" << false;
  }
  void socketUrlPolicy() {
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    // StrictMode keeps QUrl from repairing malformed text, so the policy judges the address as it
    // was written.
    QCOMPARE(InboxRealtime::isAcceptableSocketUrl(QUrl(url, QUrl::StrictMode)), accepted);
  }

  void commandsInOrder_data() {
    QTest::addColumn<bool>("visitors");
    QTest::newRow("without visitors") << false;
    QTest::newRow("with visitors") << true;
  }
  void commandsInOrder() {
    QFETCH(bool, visitors);
    Harness h;
    // Set before start(), so the visitors subscription belongs to the joining sequence instead of
    // following it.
    h.rt->setWantsVisitors(visitors);
    h.rt->start();
    QTRY_VERIFY(h.fullyJoined());
    if (visitors)
      QTRY_VERIFY(h.log().contains(QStringLiteral("[realtime] visitors joined")));
    const QStringList got = h.received();
    // One connect command and three subscriptions make four; the visitors channel adds the fifth.
    QCOMPARE(got.size(), visitors ? 5 : 4);
    const QJsonObject connect = object(got[0]);
    // QJsonObject returns its keys sorted, so this proves which keys exist but not their order in
    // the text. The raw prefix check further down pins that order.
    QCOMPARE(connect.keys(), (QStringList{QStringLiteral("connect"), QStringLiteral("id")}));
    QCOMPARE(connect.value(QStringLiteral("id")).toInt(), 1);
    QCOMPARE(connect.value(QStringLiteral("connect")).toObject().value(QStringLiteral("name")).toString(),
             QStringLiteral("vantik-macos"));
    QVERIFY(got[0].startsWith(QStringLiteral("{\"connect\":{\"name\":\"vantik-macos\",\"token\":\"rt-conn-")));
    const QStringList channels{kInbox, kPresence, kTeam, kVisitors};
    // Ids and channels run in parallel, one behind the received list: got[1] must carry id 2 and
    // kInbox, got[4] id 11 and kVisitors. Visitors ids start at 11, apart from the fixed sequence
    // of the other commands.
    const QList<int> ids{2, 3, 4, 11};
    for (int i = 1; i < got.size(); ++i) {
      QVERIFY2(got[i].startsWith(QStringLiteral("{\"id\":%1,\"subscribe\":{\"channel\":").arg(ids[i - 1])),
               qPrintable(got[i]));
      QCOMPARE(object(got[i]).value(QStringLiteral("subscribe")).toObject().value(QStringLiteral("channel")).toString(),
               channels[i - 1]);
    }
    // Comparing the whole list also catches a repeated report, which a look at the last value
    // would miss.
    QCOMPARE(h.connection, QList<bool>{true});
    QCOMPARE(h.team, QList<bool>{true});
    QCOMPARE(h.presenceJoins, 1);
    const QList<QJsonObject> requests = h.connectRequests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0], (QJsonObject{{QStringLiteral("workspace_id"), kWs}, {QStringLiteral("intent"), "initial"}}));
    const QString log = h.log();
    QVERIFY(log.contains(QStringLiteral("[realtime] subscribed ") + kInbox + QLatin1Char('\n')));
    QVERIFY(log.contains(QStringLiteral("[realtime] joined ") + kPresence + QLatin1Char('\n')));
    QVERIFY(log.contains(QStringLiteral("[realtime] joined team channel\n")));
    // Tokens must stay out of the log even when everything succeeds; rt-conn- is the prefix seen
    // in the connect command above.
    QVERIFY(!log.contains(QStringLiteral("rt-conn-")) && !log.contains(QStringLiteral("rt-sub-")));
  }

  // A wish expressed after joining is served on the open connection, and it is remembered for the
  // next one. The visitors id goes on from 11 to 12 across the reconnect instead of starting over.
  void visitorsWantedLaterThenAgainAfterReconnect() {
    Harness h;
    h.rt->start();
    QTRY_VERIFY(h.fullyJoined());
    h.rt->setWantsVisitors(true);
    QTRY_VERIFY(h.log().contains(QStringLiteral("[realtime] visitors joined")));
    QVERIFY(h.received().last().startsWith(QStringLiteral("{\"id\":11,")));
    h.server->dropAll();
    QTRY_VERIFY(!h.rt->isConnected());
    QTRY_COMPARE(h.time.clock.pendingSleeps(), 1);
    h.time.clock.advance(1.0);
    // pump() comes first in the condition, so it runs on each poll before the received commands
    // are read.
    QTRY_VERIFY(h.pump() && h.received().last().startsWith(QStringLiteral("{\"id\":12,")));
  }

  // Leaving the visitors page keeps the channel; coming back on the same connection must not
  // ask again (the server refuses a second subscription), the next connection asks once.
  void visitorsAskedOncePerConnection() {
    Harness h;
    // Counts credential requests in the backend's journal, which also reveals a request that never
    // led to a subscribe command.
    const auto visitorSubscribes = [&] {
      return int(h.fixture.sim().journalFor(QStringLiteral("/api/realtime/operator-visitors-subscribe")).size());
    };
    h.rt->start();
    QTRY_VERIFY(h.fullyJoined());
    h.rt->setWantsVisitors(true);
    QTRY_VERIFY(h.log().contains(QStringLiteral("[realtime] visitors joined")));
    const int commands = int(h.received().size());
    for (int i = 0; i < 3; ++i) {
      h.rt->setWantsVisitors(false);
      h.rt->setWantsVisitors(true);
    }
    // Nothing should happen here, so there is no condition to poll for. The real 50 ms between two
    // pumps gives a stray request or command time to show up before the counts are compared.
    QVERIFY(h.pump());
    QTest::qWait(50);
    QVERIFY(h.pump());
    QCOMPARE(visitorSubscribes(), 1);
    QCOMPARE(int(h.received().size()), commands);
    QVERIFY(!h.log().contains(QStringLiteral("visitors error")));
    // The toggling ended with visitors wanted, and the publication still finds its one subscriber,
    // so the channel was kept all along.
    QCOMPARE(h.server->publish(kVisitors, QJsonObject{{QStringLiteral("visitor_id"), QStringLiteral("v1")}}), 1);
    h.server->dropAll();
    QTRY_VERIFY(!h.rt->isConnected());
    QTRY_COMPARE(h.time.clock.pendingSleeps(), 1);
    h.time.clock.advance(1.0);
    // The new connection raises the count from 1 to 2 by itself; switching off and on afterwards
    // must leave it at 2.
    QTRY_VERIFY(h.pump() && visitorSubscribes() == 2);
    h.rt->setWantsVisitors(false);
    h.rt->setWantsVisitors(true);
    QVERIFY(h.pump());
    QCOMPARE(visitorSubscribes(), 2);
  }

  // Publishes to three channels and compares what each callback list received. Of the seven inbox
  // publications five become events: the first m1, both messages without an id, the status change
  // and m2.
  void routesPublicationsByChannel() {
    Harness h;
    h.rt->setWantsVisitors(true);
    h.rt->start();
    QTRY_VERIFY(h.fullyJoined() && h.log().contains(QStringLiteral("visitors joined")));
    QCOMPARE(h.server->publish(kInbox, messageEvent(QStringLiteral("m1"))), 1);
    QCOMPARE(h.server->publish(kInbox, messageEvent(QStringLiteral("m1"))), 1);
    // Without an id there is nothing to recognise a repeat by, so both copies are delivered;
    // dropping one could lose a real message.
    const QJsonObject noId{{QStringLiteral("type"), QStringLiteral("message")}};
    h.server->publish(kInbox, noId);
    h.server->publish(kInbox, noId);
    // Carries the id m1 again under another type. It must still arrive, so the duplicate filter
    // may not go by the payload id alone.
    const QJsonObject status{{QStringLiteral("type"), QStringLiteral("conversation.updated")},
                             {QStringLiteral("payload"), QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}}}};
    h.server->publish(kInbox, status);
    // An inbox publication without a type is dropped and produces no event.
    h.server->publish(kInbox, QJsonObject{{QStringLiteral("no"), QStringLiteral("type")}});
    h.server->publish(kTeam, QJsonObject{{QStringLiteral("payload"),
                                          QJsonObject{{QStringLiteral("kind"), QStringLiteral("team_message")},
                                                      {QStringLiteral("message_id"), QStringLiteral("t1")},
                                                      {QStringLiteral("sender_id"), QStringLiteral("u-agent2")}}}});
    // This typing payload holds nothing but its kind and yields no TeamEvent; the list below
    // contains only the team message.
    h.server->publish(kTeam, QJsonObject{{QStringLiteral("payload"),
                                          QJsonObject{{QStringLiteral("kind"), QStringLiteral("typing")}}}});
    const QJsonObject visitor{{QStringLiteral("visitor_id"), QStringLiteral("v1")}};
    h.server->publish(kVisitors, visitor);
    h.server->publish(kInbox, messageEvent(QStringLiteral("m2")));
    // m2 was published last, so its arrival as the fifth event also shows that the earlier
    // publications have been dealt with.
    QTRY_COMPARE(h.events.size(), 5);
    QCOMPARE(h.events[0].messageId, std::optional<QString>(QStringLiteral("m1")));
    QVERIFY(h.events[0].message);
    QCOMPARE(h.events[0].message->body, QStringLiteral("hi"));
    QCOMPARE(h.events[1], (InboxEvent{QStringLiteral("message")}));
    QCOMPARE(h.events[2], (InboxEvent{QStringLiteral("message")}));
    QCOMPARE(h.events[3].type, QStringLiteral("conversation.updated"));
    QCOMPARE(h.events[4].messageId, std::optional<QString>(QStringLiteral("m2")));
    QCOMPARE(h.teamEvents, (QList<TeamEvent>{TeamEvent{QStringLiteral("team_message"), QStringLiteral("t1"),
                                                       QStringLiteral("u-agent2"), std::nullopt, std::nullopt}}));
    QCOMPARE(h.visitorEvents, QList<JSONValue>{JSONValue::fromJson(visitor)});
  }

  void duplicateWindowBoundary() {
    Harness h;
    h.rt->start();
    QTRY_VERIFY(h.fullyJoined());
    for (int i = 1; i <= 500; ++i)
      h.server->publish(kInbox, messageEvent(QStringLiteral("m%1").arg(i)));
    h.server->publish(kInbox, messageEvent(QStringLiteral("m1")));   // still held: dropped
    h.server->publish(kInbox, messageEvent(QStringLiteral("m501"))); // the 501st empties the filter
    h.server->publish(kInbox, messageEvent(QStringLiteral("m1")));   // so this one is new again
    h.server->publish(kInbox, messageEvent(QStringLiteral("m1")));   // held again
    // Serves as an end marker: it follows the last m1, so once it is seen the number of events is
    // final.
    h.server->publish(kInbox, QJsonObject{{QStringLiteral("type"), QStringLiteral("end")}});
    QTRY_VERIFY(!h.events.isEmpty() && h.events.last().type == QLatin1String("end"));
    // Events 0 to 499 are m1 to m500, 500 is m501, 501 is the renewed m1 and 502 the end marker,
    // which makes 503. The two dropped copies of m1 leave no gap.
    QCOMPARE(h.events.size(), 503);
    QCOMPARE(h.events[500].messageId, std::optional<QString>(QStringLiteral("m501")));
    QCOMPARE(h.events[501].messageId, std::optional<QString>(QStringLiteral("m1")));
  }

  void publicationInTheSameMessageAsAReply() {
    Harness h;
    // Armed before start(), so the publication travels together with a reply. The client has to
    // split the message and deliver the event although it is waiting for an answer at that moment.
    h.server->piggyback(kInbox, messageEvent(QStringLiteral("early")));
    h.rt->start();
    QTRY_VERIFY(h.fullyJoined());
    // Compared without polling: the event must already be out when the joins are complete.
    QCOMPARE(h.events.size(), 1);
    QCOMPARE(h.events[0].messageId, std::optional<QString>(QStringLiteral("early")));
    QVERIFY(h.received()[1].startsWith(QStringLiteral("{\"id\":2,")));
  }

  void answersPings() {
    Harness h;
    h.rt->start();
    QTRY_VERIFY(h.fullyJoined());
    h.server->sendPings();
    // The answer to a ping is an empty JSON object sent as a message of its own.
    QTRY_COMPARE(h.received().last(), QStringLiteral("{}"));
  }

  // A refused inbox subscription fails the whole attempt, unlike a refused team or presence
  // channel, so the waits keep growing.
  void subscribeErrorBacksOff() {
    Harness h;
    h.jitters = {0.8, 1.2};
    h.server->reject(RealtimeServer::Rejection{QStringLiteral("subscribe"), kInbox});
    h.rt->start();
    // The jitter factor multiplies the step after the cap: attempt 1 waits 1 * 0.8 = 0.8 s,
    // attempt 2 waits 2 * 1.2 = 2.4 s, and attempt 6 waits 30 * 1.2 = 36 s, beyond the 30 s step.
    // Steps after the sixth stay at 30.
    const QList<double> base{1, 2, 4, 8, 15, 30, 30, 30};
    for (int i = 0; i < base.size(); ++i) {
      QVERIFY2(h.waitsBeforeAttempt(i + 1, base[i] * (i % 2 == 0 ? 0.8 : 1.2)), qPrintable(QString::number(i)));
      QCOMPARE(h.connectRequests().last().value(QStringLiteral("intent")).toString(), QStringLiteral("reconnect"));
    }
    QVERIFY(h.log().contains(QStringLiteral("[realtime] error permission denied\n")));
    QVERIFY(h.connection.isEmpty()); // never subscribed, never connected
  }

  void channelErrorsKeepTheConnection() {
    Harness h;
    h.server->reject(RealtimeServer::Rejection{QStringLiteral("subscribe"), kTeam, 103, QStringLiteral("no team")});
    h.server->reject(RealtimeServer::Rejection{QStringLiteral("subscribe"), kPresence, 103, QStringLiteral("no p")});
    h.rt->start();
    QTRY_VERIFY(h.pump() && h.log().contains(QStringLiteral("[realtime] team channel error no team\n")));
    QVERIFY(h.log().contains(QStringLiteral("[realtime] presence error no p\n")));
    QVERIFY(h.rt->isConnected());
    // The team callback is not called at all, not even with false, because the channel was never
    // joined.
    QCOMPARE(h.team, QList<bool>{});
    QCOMPARE(h.presenceJoins, 0);
  }

  void credentialFailures() {
    Harness h;
    sim::Fault presence;
    presence.status = 500;
    h.fixture.sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/realtime/operator-presence-subscribe"),
                             presence);
    // Limited to one request: the first attempt fails with 503 and waits 1 s, the second gets its
    // credentials. The presence fault has no such limit set and is met on that second attempt.
    sim::Fault once;
    once.status = 503;
    once.times = 1;
    h.fixture.sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/realtime/operator-connect"), once);
    h.rt->start();
    QTRY_VERIFY(h.time.clock.pendingSleeps() == 1 && h.log().contains(QStringLiteral("[realtime] failed: ")));
    QVERIFY(h.log().contains(QStringLiteral("[realtime] failed: ApiError(server, status: 503")));
    h.time.clock.advance(1.0);
    QTRY_VERIFY(h.pump() && h.rt->teamChannelJoined());
    QVERIFY(h.log().contains(QStringLiteral("[realtime] presence token: ApiError(server, status: 500")));
    // Id 3 belongs to the presence subscription. Without a presence token the command is left out,
    // while the team channel still joins.
    for (const QString& text : h.received())
      QVERIFY(!text.startsWith(QStringLiteral("{\"id\":3,")));
    QCOMPARE(h.presenceJoins, 0);
  }

  // Credentials that cannot be used lead to the long 300 s wait, not to the growing steps used for
  // failures, and no socket is opened. The %1 in the addresses takes the simulator's port.
  void unusableCredentialsWaitWithoutConnecting_data() {
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("logged"); // the one line that says why; empty: none
    QTest::newRow("plain ws to another host") << QString() << "ws://192.0.2.10:%1/connection/websocket"
                                              << "[realtime] refused socket URL ws://192.0.2.10\n";
    QTest::newRow("http scheme") << QString() << "http://127.0.0.1:%1/connection/websocket"
                                 << "[realtime] refused socket URL http://127.0.0.1\n";
    QTest::newRow("secrets in the URL stay out of the log")
        << QString() << "ws://agent:s3cret@rt.example.net:%1/connection/websocket?token=t0ken#frag"
        << "[realtime] refused socket URL ws://rt.example.net\n";
    QTest::newRow("another vendor") << "pusher" << QString() << QString();
  }
  void unusableCredentialsWaitWithoutConnecting() {
    QFETCH(QString, vendor);
    QFETCH(QString, url);
    QFETCH(QString, logged);
    Harness h;
    h.vendor = vendor;
    h.socketUrl = url.isEmpty() ? QString() : url.arg(h.fixture.sim().port());
    // Counts the sockets that reach the simulator, so a connection made in spite of the refusal
    // would be noticed.
    int upgrades = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&h.fixture.sim(), &sim::BackendSim::webSocketConnected, [&](QWebSocket*) { ++upgrades; });
    h.rt->start();
    QTRY_VERIFY(h.time.clock.pendingSleeps() == 1 && h.connectRequests().size() == 1);
    // The address is judged before any channel credentials are requested.
    QCOMPARE(h.fixture.sim().journalFor(QStringLiteral("/api/realtime/operator-inbox-subscribe")).size(), 0);
    // Stops at 299.7 s, just short of the wait, to prove that the next request does not come
    // early.
    h.time.clock.advance(300 * 0.999);
    testing::settle();
    QCOMPARE(h.connectRequests().size(), 1);
    // Adds 0.301 s for a total of 300.001 s; the extra millisecond keeps floating-point rounding
    // from leaving the sleep unfinished.
    h.time.clock.advance(300 * 0.001 + 0.001);
    QTRY_COMPARE(h.connectRequests().size(), 2);
    QCOMPARE(upgrades, 0);
    // The slot writes to the local counter, which is destroyed before h, so it is disconnected
    // while the counter still exists.
    QObject::disconnect(counting);
    QVERIFY(h.received().isEmpty());
    // The second attempt's line follows its credentials answer, which the simulator saw first.
    if (!logged.isEmpty())
      QTRY_COMPARE(h.log().count(logged), 2); // once per attempt
    const QString log = h.log();
    QVERIFY(!log.contains(QStringLiteral("[realtime] failed")));
    if (logged.isEmpty()) {
      QVERIFY2(!log.contains(QStringLiteral("refused")), qPrintable(log));
      return;
    }
    // Two attempts give two lines in total, so the refusals are all that was logged.
    QCOMPARE(log.count(QStringLiteral("[realtime] ")), 2);
    // Covers user info, query, fragment and path: only the scheme and host of a refused address
    // may be logged.
    for (const char* secret : {"s3cret", "agent", "t0ken", "token", "frag", "/connection"})
      QVERIFY2(!log.contains(QLatin1String(secret)), secret);
  }

  void notAllowedAsksAgainLater() {
    Harness h;
    h.allowed = false;
    h.rt->start();
    QTRY_COMPARE(h.time.clock.pendingSleeps(), 1);
    // Permission is checked before the backend is contacted, so no credential request has been
    // made. The client still sleeps 300 s and then checks again, without another start().
    QCOMPARE(h.connectRequests().size(), 0);
    h.allowed = true;
    h.time.clock.advance(300);
    QTRY_VERIFY(h.pump() && h.rt->isConnected());
  }

  void droppedSocketReconnects() {
    Harness h;
    h.rt->start();
    QTRY_VERIFY(h.fullyJoined());
    h.server->dropAll();
    QTRY_COMPARE(h.connection, (QList<bool>{true, false}));
    QCOMPARE(h.team, (QList<bool>{true, false}));
    QVERIFY(h.log().contains(QStringLiteral("[realtime] closed\n")));
    QTRY_COMPARE(h.time.clock.pendingSleeps(), 1);
    // 0.999 s must not be enough for the first 1 s step; the further 0.001 s completes it.
    h.time.clock.advance(0.999);
    testing::settle();
    QCOMPARE(h.connectRequests().size(), 1);
    h.time.clock.advance(0.001);
    QTRY_VERIFY(h.fullyJoined() && h.rt->isConnected());
    QCOMPARE(h.connectRequests().last().value(QStringLiteral("intent")).toString(), QStringLiteral("reconnect"));
    QCOMPARE(h.connection, (QList<bool>{true, false, true}));
  }

  // A disconnect announced by the server gets its own log line and, like a dropped socket, is
  // reported once as false.
  void serverDisconnectBacksOff() {
    Harness h;
    h.rt->start();
    QTRY_VERIFY(h.fullyJoined());
    h.server->disconnectAll(3001, QStringLiteral("shutdown"));
    QTRY_VERIFY(h.log().contains(QStringLiteral("[realtime] server disconnect\n")));
    QTRY_COMPARE(h.connection, (QList<bool>{true, false}));
  }

  void tokenRenewal_data() {
    QTest::addColumn<qint64>("ttl");
    QTest::addColumn<double>("closeAfter"); // 0: never
    // Renewal is due 120 s before expiry. Here 90 - 120 = -30 is already past, so the close comes
    // after 180 s instead.
    QTest::newRow("expires in 90 s: refresh time passed, 180 s") << qint64(90) << 180.0;
    QTest::newRow("expires in 10 min: 120 s before") << qint64(600) << 480.0;
    // 86521 - 120 = 86401 s, one second more than a day, so no renewal timer is set.
    QTest::newRow("more than a day away: no close") << qint64(86400 + 121) << 0.0;
    QTest::newRow("no expiry: no timer") << qint64(0) << 0.0;
  }
  void tokenRenewal() {
    QFETCH(qint64, ttl);
    QFETCH(double, closeAfter);
    Harness h;
    h.ttl = ttl;
    h.rt->start();
    QTRY_VERIFY(h.fullyJoined());
    testing::settle();
    // The link's read deadline sleeps beside the renewal timer.
    if (closeAfter == 0) {
      // One sleep means that only the read deadline is running; a renewal timer would make it two.
      QCOMPARE(h.time.clock.pendingSleeps(), 1);
      // keepAlive() is used in place of one long advance because a silent server would trip the
      // read deadline and close the link for another reason.
      QVERIFY(h.keepAlive(300));
      QVERIFY(h.rt->isConnected());
      QCOMPARE(h.connectRequests().size(), 1);
      QVERIFY(h.closes.isEmpty());
      return;
    }
    QCOMPARE(h.time.clock.pendingSleeps(), 2);
    QVERIFY(h.keepAlive(closeAfter - 0.01));
    QVERIFY(h.rt->isConnected());
    h.time.clock.advance(0.01);
    QTRY_COMPARE(h.closes, QList<int>{1001});
    // The clock is not advanced after the close, so the new connection follows at once, without a
    // backoff step. Its intent is refresh, which tells it apart from a reconnect after a loss.
    QTRY_VERIFY(h.pump() && h.connectRequests().size() == 2 && h.rt->isConnected());
    QCOMPARE(h.connectRequests().last().value(QStringLiteral("intent")).toString(), QStringLiteral("refresh"));
    QVERIFY(h.log().contains(QStringLiteral("[realtime] refreshing tokens\n")));
  }

  void stopClosesNormallyAndReportsOnce() {
    Harness h;
    h.rt->start();
    QTRY_VERIFY(h.fullyJoined());
    h.rt->stop();
    // A requested stop closes with 1000, whereas token renewal closes with 1001.
    QTRY_COMPARE(h.closes, QList<int>{1000});
    QTRY_VERIFY(h.log().contains(QStringLiteral("[realtime] closed\n")));
    testing::settle(20);
    // 100 s is far beyond the first reconnect step, so a loop that survived stop() would make a
    // second connect request here.
    h.time.clock.advance(100);
    testing::settle(20);
    QCOMPARE(h.connection, (QList<bool>{true, false}));
    QCOMPARE(h.connectRequests().size(), 1);
    // No sleep may be left behind, neither the read deadline nor the renewal timer nor a reconnect
    // wait.
    QCOMPARE(h.time.clock.pendingSleeps(), 0);
  }
};

// A core application is enough, since the tests need an event loop for sockets and timers but no
// windows.
QTEST_GUILESS_MAIN(InboxRealtimeTest)
#include "tst_inbox_realtime.moc"
