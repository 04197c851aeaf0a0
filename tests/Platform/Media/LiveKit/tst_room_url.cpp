// Where the room client may connect: wss anywhere, plain ws only to this machine, the
// signalling path appended once, and the validation endpoint beside it.
#include "Platform/Media/LiveKit/RoomUrl.h"

#include <QHostAddress>
#include <QTest>

class TestRoomUrl : public QObject {
  Q_OBJECT

private slots:
  void signalUrl_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected"); // empty: refused
    QTest::newRow("wss host") << "wss://media.example.net"
                              << "wss://media.example.net/rtc";
    QTest::newRow("wss with its path") << "wss://media.example.net/rtc"
                                       << "wss://media.example.net/rtc";
    QTest::newRow("wss under a prefix") << "wss://example.net/lk/"
                                        << "wss://example.net/lk/rtc";
    QTest::newRow("https becomes wss") << "https://media.example.net:7443"
                                       << "wss://media.example.net:7443/rtc";
    QTest::newRow("query and fragment dropped") << "wss://media.example.net/?access_token=x#y"
                                                << "wss://media.example.net/rtc";
    QTest::newRow("ws to loopback") << "ws://127.0.0.1:7880/rtc"
                                    << "ws://127.0.0.1:7880/rtc";
    QTest::newRow("ws to localhost") << "ws://localhost:7880"
                                     << "ws://localhost:7880/rtc";
    QTest::newRow("ws to ::1") << "ws://[::1]:7880"
                               << "ws://[::1]:7880/rtc";
    QTest::newRow("http to loopback") << "http://127.0.0.1:7880"
                                      << "ws://127.0.0.1:7880/rtc";
    QTest::newRow("ws elsewhere") << "ws://media.example.net"
                                  << "";
    QTest::newRow("ws to a private address") << "ws://10.77.0.1:7880"
                                             << "";
    QTest::newRow("http elsewhere") << "http://media.example.net"
                                    << "";
    QTest::newRow("other scheme") << "ftp://media.example.net"
                                  << "";
    QTest::newRow("credentials") << "wss://user:pass@media.example.net"
                                 << "";
    QTest::newRow("no host") << "wss:///rtc"
                             << "";
    QTest::newRow("not a URL") << "media example"
                               << "";
  }
  void signalUrl() {
    QFETCH(QString, given);
    QFETCH(QString, expected);
    QString why;
    const std::optional<QUrl> url = RoomUrl::signalUrl(given, &why);
    if (expected.isEmpty()) {
      QVERIFY(!url);
      QVERIFY(!why.isEmpty());
      return;
    }
    QVERIFY2(url, qPrintable(why));
    QCOMPARE(url->toString(), expected);
  }

  // A room server on this machine is reached over loopback (which the ICE agent leaves out by
  // itself) and this machine's addresses; any other is left to the ICE agent.
  void iceAddresses_data() {
    QTest::addColumn<QString>("signal");
    QTest::addColumn<bool>("local");
    QTest::newRow("localhost") << "wss://localhost:7443/rtc" << true;
    QTest::newRow("LOCALHOST") << "ws://LOCALHOST:7880/rtc" << true;
    QTest::newRow("127.0.0.1") << "ws://127.0.0.1:7880/rtc" << true;
    QTest::newRow("127.1.2.3") << "ws://127.1.2.3:7880/rtc" << true;
    QTest::newRow("::1") << "ws://[::1]:7880/rtc" << true;
    QTest::newRow("a media server") << "wss://media.example.com/rtc" << false;
    QTest::newRow("a private address") << "wss://10.0.0.5/rtc" << false;
    QTest::newRow("localhost as a subdomain") << "wss://localhost.example.com/rtc" << false;
  }
  void iceAddresses() {
    QFETCH(QString, signal);
    QFETCH(bool, local);
    const QStringList addresses = RoomUrl::iceAddresses(QUrl(signal));
    if (!local) {
      QCOMPARE(addresses, QStringList());
      return;
    }
    QCOMPARE(addresses.value(0), QStringLiteral("127.0.0.1"));
    QStringList once = addresses;
    QCOMPARE(once.removeDuplicates(), 0);
    for (const QString& a : addresses)
      QCOMPARE(QHostAddress(a).protocol(), QAbstractSocket::IPv4Protocol);
  }

  void validateUrl() {
    QCOMPARE(RoomUrl::validateUrl(QUrl(QStringLiteral("wss://media.example.net/lk/rtc"))).toString(),
             QStringLiteral("https://media.example.net/lk/rtc/validate"));
    QCOMPARE(RoomUrl::validateUrl(QUrl(QStringLiteral("ws://127.0.0.1:7880/rtc"))).toString(),
             QStringLiteral("http://127.0.0.1:7880/rtc/validate"));
  }
};

QTEST_GUILESS_MAIN(TestRoomUrl)
#include "tst_room_url.moc"
