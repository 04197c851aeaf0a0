// The realtime connection against servers that misbehave: oversized messages, floods of
// frames, dead links, protocol errors, and a stop while work is still under way.
#include "Core/Realtime/RealtimeSocket.h"
#include "RealtimeHarness.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace {

constexpr qint64 kLimit = RealtimeSocket::maxMessageBytes;

// An inbox event whose publication text is a little more than `bytes` long.
QJsonObject bulkyEvent(const QString& type, qint64 bytes) {
  return QJsonObject{
      {QStringLiteral("type"), type},
      {QStringLiteral("payload"), QJsonObject{{QStringLiteral("body"), QString(bytes, QLatin1Char('x'))}}}};
}

// One text message holding `count` inbox publications, one per line.
QString publications(int count) {
  QStringList lines;
  for (int i = 0; i < count; ++i)
    lines << QStringLiteral("{\"push\":{\"channel\":\"%1\",\"pub\":{\"data\":{\"type\":\"n%2\"}}}}").arg(kInbox).arg(i);
  return lines.join(QLatin1Char('\n'));
}

enum class Trouble { errorReply, tooBig, tooManyFrames };

} // namespace

Q_DECLARE_METATYPE(Trouble)

class RealtimeLinkTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void messageSizeLimit_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("frameBytes"); // the server's largest frame; 0: its default
    QTest::addColumn<bool>("delivered");
    QTest::newRow("just under the limit, in several frames") << kLimit - 512 << qint64(0) << true;
    QTest::newRow("over the limit, in several frames") << kLimit * 3 / 2 << qint64(0) << false;
    QTest::newRow("one frame over the limit") << kLimit * 3 / 2 << kLimit * 4 << false;
    QTest::newRow("far over the limit") << kLimit * 16 << kLimit * 32 << false;
  }
  void messageSizeLimit() {
    QFETCH(qint64, bytes);
    QFETCH(qint64, frameBytes);
    QFETCH(bool, delivered);
    Harness h;
    h.server->setOutgoingFrameSize(quint64(frameBytes));
    h.rt->start();
    QTRY_VERIFY(h.fullyJoined());
    // The padding leaves the text just under `bytes`: the envelope makes up the rest.
    QCOMPARE(h.server->publish(kInbox, bulkyEvent(QStringLiteral("big"), bytes - 200)), 1);
    h.server->publish(kInbox, QJsonObject{{QStringLiteral("type"), QStringLiteral("after")}});
    if (delivered) {
      QTRY_COMPARE(h.events.size(), 2);
      QCOMPARE(h.events[0].type, QStringLiteral("big"));
      QVERIFY(h.rt->isConnected());
      return;
    }
    // The socket sends 1009 before reading the payload; the unread rest of it may turn the
    // close into a reset, so the server is not always told the code.
    QTRY_COMPARE(h.connection, (QList<bool>{true, false}));
    QTRY_COMPARE(h.closes.size(), 1);
    QVERIFY(h.events.isEmpty());
    QVERIFY(h.log().contains(QStringLiteral("[realtime] message too big\n")));
  }

  void framesPerMessageLimit_data() {
    QTest::addColumn<int>("frames");
    QTest::newRow("at the limit") << InboxRealtime::maxFramesPerMessage;
    QTest::newRow("one more") << InboxRealtime::maxFramesPerMessage + 1;
    QTest::newRow("a flood of short lines") << 10000;
  }
  void framesPerMessageLimit() {
    QFETCH(int, frames);
    Harness h;
    h.rt->start();
    QTRY_VERIFY(h.fullyJoined());
    h.server->sendRaw(publications(frames));
    if (frames <= InboxRealtime::maxFramesPerMessage) {
      QTRY_COMPARE(h.events.size(), frames);
      QVERIFY(h.rt->isConnected());
      return;
    }
    QTRY_COMPARE(h.closes, QList<int>{1009});
    QVERIFY(h.events.isEmpty());
    QVERIFY(h.log().contains(QStringLiteral("[realtime] too many frames in one message\n")));
  }

  // While the reader waits for visitors credentials, what the server sends piles up.
  void unreadBacklogIsBounded_data() {
    QTest::addColumn<int>("messages");
    QTest::addColumn<bool>("delivered");
    const qint64 each = kLimit / 2; // text bytes; twice that as held text
    QTest::newRow("under the bound") << int(RealtimeSocket::maxPendingBytes / (2 * each) - 2) << true;
    QTest::newRow("over the bound") << int(RealtimeSocket::maxPendingBytes / (2 * each) + 2) << false;
  }
  void unreadBacklogIsBounded() {
    QFETCH(int, messages);
    QFETCH(bool, delivered);
    Harness h;
    sim::Fault slow;
    slow.delayMs = 2500;
    h.fixture.sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/realtime/operator-visitors-subscribe"), slow);
    h.rt->setWantsVisitors(true);
    h.whenConnected = [&] {
      for (int i = 0; i < messages; ++i)
        h.server->publish(kInbox, bulkyEvent(QStringLiteral("bulk"), kLimit / 2 - 200));
    };
    h.rt->start();
    QTRY_VERIFY_WITH_TIMEOUT(h.pump() && (h.events.size() == messages || h.closes.size() == 1), 20000);
    if (delivered) {
      QVERIFY(h.rt->isConnected());
      QVERIFY(h.closes.isEmpty());
      return;
    }
    QCOMPARE(h.closes.size(), 1); // with 1009, unless what is still arriving turns it into a reset
    QTRY_VERIFY(h.log().contains(QStringLiteral("[realtime] too many messages waiting\n")));
    QVERIFY(h.events.isEmpty());
  }

  // Each connection joins and then meets the same fault: the waits grow as for attempts
  // that failed, instead of restarting at the first step.
  void protocolErrorsCountAsFailedAttempts_data() {
    QTest::addColumn<Trouble>("trouble");
    QTest::newRow("an error reply to no command of ours") << Trouble::errorReply;
    QTest::newRow("a message too big") << Trouble::tooBig;
    QTest::newRow("too many frames") << Trouble::tooManyFrames;
  }
  void protocolErrorsCountAsFailedAttempts() {
    QFETCH(Trouble, trouble);
    Harness h;
    h.whenConnected = [&] {
      switch (trouble) {
      case Trouble::errorReply:
        h.server->sendRaw(QStringLiteral("{\"id\":77,\"error\":{\"code\":107,\"message\":\"bad request\"}}"));
        break;
      case Trouble::tooBig:
        h.server->publish(kInbox, bulkyEvent(QStringLiteral("big"), kLimit));
        break;
      case Trouble::tooManyFrames:
        h.server->sendRaw(publications(InboxRealtime::maxFramesPerMessage + 1));
        break;
      }
    };
    h.rt->start();
    const QList<double> waits{1, 2, 4, 8};
    for (int i = 0; i < waits.size(); ++i)
      QVERIFY2(h.waitsBeforeAttempt(i + 1, waits[i]), qPrintable(QString::number(i)));
    QVERIFY(h.connection.count(true) >= 4); // each attempt had joined
    QVERIFY(h.events.isEmpty());
  }

  void handshakeDeadline() {
    QTcpServer mute; // accepts, reads nothing, answers nothing
    QVERIFY(mute.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> held;
    QObject::connect(&mute, &QTcpServer::newConnection, [&] {
      while (QTcpSocket* s = mute.nextPendingConnection())
        held << s;
    });
    Harness h;
    h.socketUrl = QStringLiteral("ws://127.0.0.1:%1/connection/websocket?token=t0ken").arg(mute.serverPort());
    h.rt->start();
    for (int attempt = 1; attempt <= 3; ++attempt) {
      QTRY_VERIFY(held.size() == attempt && h.time.clock.pendingSleeps() == 1);
      h.time.clock.advance(RealtimeSocket::handshakeSeconds - 0.01);
      testing::settle();
      QCOMPARE(h.jitterIndex, attempt - 1); // still waiting for the handshake
      h.time.clock.advance(0.02);
      QVERIFY(h.waitsBeforeAttempt(attempt, double(1 << (attempt - 1))));
    }
    QCOMPARE(h.log().count(QStringLiteral("[realtime] failed: could not connect: handshake timed out\n")), 3);
    QVERIFY(!h.log().contains(QStringLiteral("t0ken")));
    QVERIFY(h.connection.isEmpty());
  }

  void readDeadline_data() {
    QTest::addColumn<int>("pingInterval"); // as the connect reply states it; 0: not stated
    QTest::addColumn<double>("deadline");
    QTest::newRow("the protocol's default") << 0 << InboxRealtime::defaultPingInterval + InboxRealtime::pingMargin;
    QTest::newRow("the server's interval") << 5 << 5 + InboxRealtime::pingMargin;
  }
  void readDeadline() {
    QFETCH(int, pingInterval);
    QFETCH(double, deadline);
    Harness h;
    h.server->setPingInterval(pingInterval);
    h.rt->start();
    QTRY_VERIFY(h.fullyJoined());
    h.server->setStalled(true); // answers nothing from now on, the socket stays open
    h.time.clock.advance(deadline - 0.01);
    testing::settle();
    QVERIFY(h.rt->isConnected());
    h.time.clock.advance(0.02);
    QTRY_COMPARE(h.connection, (QList<bool>{true, false}));
    QVERIFY(h.log().contains(QStringLiteral("[realtime] nothing heard for %1 s\n").arg(deadline)));
    QVERIFY(h.log().contains(QStringLiteral("[realtime] closed\n")));
    h.server->setStalled(false);
    QVERIFY(h.waitsBeforeAttempt(1, 1.0)); // a dropped link that had joined
    QTRY_VERIFY(h.fullyJoined() && h.rt->isConnected());
  }

  void pingsKeepTheLinkAlive() {
    Harness h;
    h.rt->start();
    QTRY_VERIFY(h.fullyJoined());
    QVERIFY(h.keepAlive(200));
    QVERIFY(h.rt->isConnected());
    QCOMPARE(h.connection, QList<bool>{true});
    QCOMPARE(h.connectRequests().size(), 1);
  }

  // The reply that confirms the inbox carries a publication; the visitors credentials are
  // still on their way when the owner stops.
  void noCallbackAfterStopWhileVisitorsArePending() {
    Harness h;
    sim::Fault slow;
    slow.delayMs = 400;
    h.fixture.sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/realtime/operator-visitors-subscribe"), slow);
    QObject::connect(h.server, &RealtimeServer::frameReceived, h.server, [&h](int, const QString& text) {
      if (text.startsWith(QStringLiteral("{\"id\":2,")))
        h.server->piggyback(kInbox, messageEvent(QStringLiteral("late")));
    });
    h.rt->setWantsVisitors(true);
    h.rt->start();
    QTRY_VERIFY(h.pump() &&
                !h.fixture.sim().journalFor(QStringLiteral("/api/realtime/operator-visitors-subscribe")).isEmpty());
    QVERIFY(h.rt->isConnected());
    h.rt->stop();
    QCOMPARE(h.connection, (QList<bool>{true, false}));
    const qsizetype logged = h.log().size();
    QTest::qWait(800); // past the delayed answer
    h.pump();
    QVERIFY(h.events.isEmpty());
    QCOMPARE(h.connection, (QList<bool>{true, false}));
    for (const QString& text : h.received())
      QVERIFY(!text.startsWith(QStringLiteral("{\"id\":11,")));
    QCOMPARE(h.log().mid(logged).count(QStringLiteral("[realtime] visitors")), 0);
  }

  void stopAbandonsACredentialRequest() {
    Harness h;
    sim::Fault slow;
    slow.delayMs = 60000;
    h.fixture.sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/realtime/operator-connect"), slow);
    h.rt->start();
    QTRY_COMPARE(h.connectRequests().size(), 1);
    QVERIFY(h.rt.use_count() > 1); // the running loop holds it
    h.rt->stop();
    QTRY_COMPARE(h.rt.use_count(), 1); // the loop ended without the answer
    QVERIFY(!h.log().contains(QStringLiteral("[realtime] failed")));
  }
};

QTEST_GUILESS_MAIN(RealtimeLinkTest)
#include "tst_realtime_link.moc"
