// The room client's signalling codec against LiveKit's own protocol package: every request we
// send encodes to the bytes @livekit/protocol writes for it, and every server message we read
// decodes from @livekit/protocol's bytes (with fields we do not know) to the values we expect.
#include "Platform/Media/LiveKit/SignalMessages.h"
#include "signal_cases.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace livekit;
using namespace signalcases;

namespace {

const QString kModules = QStringLiteral(VANTIK_SOURCE_DIR "/.assets/node_modules");
const QString kScript = QStringLiteral(VANTIK_SOURCE_DIR "/tests/Platform/Media/LiveKit/protocol-bytes.mjs");

// Runs the protocol package over every case at once (starting node is the slow part).
QStringList protocolBytes(const QList<std::pair<QString, QByteArray>>& cases) {
  QByteArray input;
  for (const auto& [type, json] : cases)
    input += "{\"type\":\"" + type.toUtf8() + "\",\"json\":" + json + "}\n";
  QProcess node;
  node.start(QStringLiteral("node"), {kScript, kModules});
  if (!node.waitForStarted(10000))
    return {};
  node.write(input);
  node.closeWriteChannel();
  node.waitForFinished(60000);
  if (node.exitCode() != 0) {
    qWarning().noquote() << node.readAllStandardError();
    return {};
  }
  QStringList out;
  for (const QJsonValue& v : QJsonDocument::fromJson(node.readAllStandardOutput()).array())
    out << v.toString();
  return out;
}

} // namespace

class TestLiveKitSignal : public QObject {
  Q_OBJECT

  QHash<QString, QByteArray> requestBytes_;
  QHash<QString, QByteArray> responseBytes_;

private slots:
  void initTestCase() {
    if (!QFile::exists(kModules + QStringLiteral("/@livekit/protocol/package.json")))
      QSKIP("@livekit/protocol is not installed (scripts/setup)");
    QList<std::pair<QString, QByteArray>> cases;
    for (const RequestCase& c : requests())
      cases.append({QStringLiteral("SignalRequest"), c.json});
    for (const ResponseCase& c : responses())
      cases.append({QStringLiteral("SignalResponse"), c.json});
    const QStringList hex = protocolBytes(cases);
    QCOMPARE(hex.size(), cases.size());
    qsizetype i = 0;
    for (const RequestCase& c : requests())
      requestBytes_.insert(QString::fromUtf8(c.name), QByteArray::fromHex(hex[i++].toLatin1()));
    for (const ResponseCase& c : responses())
      responseBytes_.insert(QString::fromUtf8(c.name), QByteArray::fromHex(hex[i++].toLatin1()));
  }

  void ourProtoNamesLiveKitsFields() {
    QProcess node;
    node.start(QStringLiteral("node"),
               {kScript, kModules, QStringLiteral("--check"),
                QStringLiteral(VANTIK_SOURCE_DIR "/src/Platform/Media/LiveKit/proto/livekit_signal.proto")});
    QVERIFY(node.waitForFinished(60000));
    QVERIFY2(node.exitCode() == 0, node.readAllStandardError().constData());
  }

  void encodesAsLiveKit_data() {
    QTest::addColumn<QString>("name");
    for (const RequestCase& c : requests())
      QTest::newRow(c.name) << QString::fromUtf8(c.name);
  }
  void encodesAsLiveKit() {
    QFETCH(QString, name);
    for (const RequestCase& c : requests())
      if (name == QLatin1String(c.name)) {
        const QByteArray ours = encode(c.value);
        QVERIFY(!ours.isEmpty());
        QCOMPARE(ours.toHex(), requestBytes_.value(name).toHex());
      }
  }

  void decodesLiveKitsBytes_data() {
    QTest::addColumn<QString>("name");
    for (const ResponseCase& c : responses())
      QTest::newRow(c.name) << QString::fromUtf8(c.name);
  }
  void decodesLiveKitsBytes() {
    QFETCH(QString, name);
    for (const ResponseCase& c : responses())
      if (name == QLatin1String(c.name)) {
        const QByteArray bytes = responseBytes_.value(name);
        QVERIFY(!bytes.isEmpty() || !c.expected);
        const std::optional<SignalResponse> got = decode(bytes);
        QCOMPARE(got.has_value(), c.expected.has_value());
        if (!got)
          return;
        QCOMPARE(int(got->kind), int(c.expected->kind));
        QVERIFY(got->join == c.expected->join);
        QCOMPARE(got->description.sdp.size(), c.expected->description.sdp.size());
        QVERIFY(got->description == c.expected->description);
        QVERIFY(got->participants == c.expected->participants);
        QVERIFY(*got == *c.expected);
      }
  }

  // Texts past their bound fail the request instead of going out cut short.
  void refusesWhatDoesNotFit() {
    SignalRequest r;
    r.kind = SignalRequest::Kind::mute;
    r.mute.sid = QString(200, QLatin1Char('x'));
    QVERIFY(encode(r).isEmpty());
    r.kind = SignalRequest::Kind::none;
    QVERIFY(encode(r).isEmpty());
  }

  void dropsWhatIsNotProtobuf() {
    QVERIFY(!decode(QByteArray("\xff\xff\xff\xff", 4)));
    QVERIFY(!decode(QByteArray("\x0a\x05\x12", 3))); // a message cut short
  }
};

QTEST_GUILESS_MAIN(TestLiveKitSignal)
#include "tst_livekit_signal.moc"
