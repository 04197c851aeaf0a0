/*
 * Tests how a workspace's plan, given as JSON, decides which parts of the app open. The JSON is
 * decoded and parsed into a `WorkspacePlan`, role and capability flags are then set on it by hand
 * because parsing leaves them empty, and its gates are read back. Whole plans are compared through
 * one text listing the open gates; single rules (AI queue, channels, plan name, equality) have
 * tests of their own. Each test builds or fetches its own plans, so the order of the tests doesn't
 * matter.
 */
#include "Core/Api/JSON.h"
#include "Core/Api/WorkspacePlan.h"

#include <QTest>

namespace {
WorkspacePlan parsed(const QByteArray& json) { return WorkspacePlan::parse(JSON::decode<JSONValue>(json)); }

// The gates as one text, to compare whole plans in one row: each gate that opens.
QString openGates(const WorkspacePlan& p, std::optional<qint64> automated = std::nullopt) {
  QStringList open;
  // Names are added in the order of the calls below, so the expected texts in the rows must keep
  // that order. A closed gate adds nothing, and a plan with no open gate gives an empty text.
  const auto gate = [&](const char* name, bool value) {
    if (value)
      open << QString::fromLatin1(name);
  };
  gate("callCenter", p.callCenter());
  gate("contacts", p.contacts());
  gate("visitors", p.visitors());
  gate("webAnalytics", p.webAnalytics());
  gate("teamChat", p.teamChat());
  gate("needsHumanQueue", p.needsHumanQueue());
  gate("callRecordings", p.callRecordings());
  // The only gate that takes the count. With the default of no count it can still open through
  // `aiAutoAnswer`.
  gate("aiQueue", p.aiQueue(automated));
  gate("voice", p.call(u"voice"));
  gate("video", p.call(u"video"));
  gate("emailInbox", p.moduleInPlan(u"email_inbox"));
  gate("emailAttachments", p.emailAttachments());
  gate("whatsapp", p.channel(u"whatsapp"));
  return open.join(u' ');
}

// One grant is written as an object holding `value`, the others as plain booleans, so both
// spellings are covered at once.
const QByteArray everything = R"({"plan":{"name":"Scale","slug":"scale"},
  "features":{"inbox_team_chat":true,"inbox_needs_human":{"value":true},"call_recording":true,"inbox_ai_queue":true},
  "modules":{"call_center":true,"contacts":true,"visitor_tracking":true,"web_analytics":true,"voice_video":true,
             "email_inbox":true},
  "channels":{"voice":true,"video":true,"whatsapp":true}})";
} // namespace

// QTest runs a slot once for each row added by the slot of the same name ending in `_data`.
class WorkspacePlanTest : public QObject {
  Q_OBJECT

private slots:
  void fixedPlansOpenNoGate() {
    for (const WorkspacePlan* p : {&WorkspacePlan::loading(), &WorkspacePlan::failed()}) {
      // A count of 5 is passed so that the AI queue has something to show and still stays closed.
      QCOMPARE(openGates(*p, 5), QString());
      QVERIFY(p->platform == PlatformConfigSections());
      // The platform sections are on even here, so they are not what keeps the gates closed.
      QVERIFY(p->platform.contacts && p->platform.storageSettings);
      QVERIFY(!p->planName && !p->role && !p->aiAgentEnabled && p->modules.isEmpty());
      QVERIFY(!p->feature(u"inbox_team_chat"));
      QVERIFY(p->channel(u"sms_gateway")); // outside the plan's channels: allowed whatever the state
      QVERIFY(!p->channel(u"whatsapp"));
    }
    QCOMPARE(WorkspacePlan::loading().state, WorkspacePlan::State::loading);
    QCOMPARE(WorkspacePlan::failed().state, WorkspacePlan::State::failed);
    QVERIFY(!(WorkspacePlan::loading() == WorkspacePlan::failed()));
  }

  void parse_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("capabilities"); // callCenterVisible and the three AI flags
    QTest::addColumn<QString>("gates");
    QTest::newRow("everything, owner") << everything << "owner" << true
                                       << "callCenter contacts visitors webAnalytics teamChat needsHumanQueue "
                                          "callRecordings aiQueue voice video emailInbox emailAttachments whatsapp";
    QTest::newRow("everything, agent, no capabilities")
        << everything << "agent" << false
        << "contacts visitors teamChat needsHumanQueue callRecordings voice video emailInbox whatsapp";
    QTest::newRow("role Owner with a capital") << everything << "Owner" << false
                                               << "contacts visitors teamChat needsHumanQueue callRecordings voice "
                                                  "video emailInbox whatsapp";
    // This row and the next differ only in the role, which alone decides `emailAttachments`.
    QTest::newRow("mailbox, admin") << QByteArray(R"({"modules":{"email_inbox":true}})") << "admin" << false
                                    << "emailInbox emailAttachments";
    QTest::newRow("mailbox, agent") << QByteArray(R"({"modules":{"email_inbox":true}})") << "agent" << false
                                    << "emailInbox";
    // Valid JSON of the wrong shape still gives a plan in the loaded state, but with no grants.
    // The owner role and all the flags can't open a gate without them.
    QTest::newRow("not an object") << QByteArray("[1]") << "owner" << true << "";
    QTest::newRow("module through an object value")
        << QByteArray(R"({"modules":{"contacts":{"value":true}}})") << "" << false << "contacts";
    // Only a real boolean grants a module; texts and numbers are not converted.
    QTest::newRow("module as the text true") << QByteArray(R"({"modules":{"contacts":"true"}})") << "" << false << "";
    QTest::newRow("module as 1") << QByteArray(R"({"modules":{"contacts":1}})") << "" << false << "";
    QTest::newRow("object without value")
        << QByteArray(R"({"modules":{"contacts":{"enabled":true}}})") << "" << false << "";
    // The capabilities are on here, so `callCenter` stays closed because of the key lookup and not
    // for want of `callCenterVisible`.
    QTest::newRow("exact key holding null hides the camel form")
        << QByteArray(R"({"modules":{"call_center":null,"callCenter":true}})") << "" << true << "";
    QTest::newRow("camel form alone") << QByteArray(R"({"modules":{"callCenter":true}})") << "" << true << "callCenter";
    QTest::newRow("members found by camel form too")
        << QByteArray(R"({"Modules":{},"modules":{"visitorTracking":{"Value":true,"value":true}}})") << "" << false
        << "visitors";
    // A call needs both the `voice_video` module and its own channel: here voice has both, video
    // only the module.
    QTest::newRow("video needs the channel")
        << QByteArray(R"({"modules":{"voice_video":true},"channels":{"voice":true}})") << "" << false << "voice";
    QTest::newRow("channel map empty") << QByteArray(R"({"channels":{}})") << "" << false << "";
  }
  void parse() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, role);
    QFETCH(bool, capabilities);
    QFETCH(QString, gates);
    WorkspacePlan p = parsed(answer);
    QCOMPARE(p.state, WorkspacePlan::State::loaded);
    QVERIFY(!p.role && !p.callCenterVisible && !p.aiAgentEnabled); // left for the backend client
    // An empty column leaves the role unset, as parsing does, instead of storing an empty text.
    if (!role.isEmpty())
      p.role = role;
    if (capabilities) {
      p.callCenterVisible = true;
      p.aiAgentEnabled = true;
      p.aiCustomerVisible = true;
      p.aiAutoAnswer = true;
    }
    QCOMPARE(openGates(p), gates);
  }

  void platformSectionsCloseGates() {
    WorkspacePlan p = parsed(everything);
    p.role = QStringLiteral("admin");
    p.callCenterVisible = true;
    // Checked open first, so that the platform sections switched off below are the one cause of
    // the closing.
    QVERIFY(p.callCenter() && p.contacts() && p.visitors() && p.webAnalytics());
    p.platform.contacts = false;
    p.platform.visitors = false;
    p.platform.callCenter = false;
    p.platform.webAnalytics = false;
    p.platform.storageSettings = false; // carried, not read by a gate
    QVERIFY(!p.callCenter() && !p.contacts() && !p.visitors() && !p.webAnalytics());
    QVERIFY(p.teamChat());
  }

  void aiQueue_data() {
    QTest::addColumn<std::optional<qint64>>("automated");
    QTest::addColumn<std::optional<bool>>("autoAnswer");
    QTest::addColumn<bool>("shown");
    // Values are spelled out as optionals because QTest checks a row's value against its column's
    // exact type; a bare 0 would be an int.
    QTest::newRow("0 and no auto answer") << std::optional<qint64>(0) << std::optional<bool>() << false;
    QTest::newRow("3 conversations") << std::optional<qint64>(3) << std::optional<bool>() << true;
    // Auto answer is enough by itself, without any count.
    QTest::newRow("none, auto answer") << std::optional<qint64>() << std::optional<bool>(true) << true;
    QTest::newRow("none, auto answer off") << std::optional<qint64>() << std::optional<bool>(false) << false;
  }
  void aiQueue() {
    QFETCH(std::optional<qint64>, automated);
    QFETCH(std::optional<bool>, autoAnswer);
    QFETCH(bool, shown);
    WorkspacePlan p = parsed(everything);
    p.aiAgentEnabled = true;
    p.aiCustomerVisible = true;
    p.aiAutoAnswer = autoAnswer;
    QCOMPARE(p.aiQueue(automated), shown);
    // Without `aiCustomerVisible` the queue closes in every row, even with 3 conversations or auto
    // answer on.
    p.aiCustomerVisible = false;
    QVERIFY(!p.aiQueue(automated));
  }

  void channelGate_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("mixed case, in the plan") << "WhatsApp" << true;
    QTest::newRow("plan channel not granted") << "telegram" << false;
    QTest::newRow("plan channel granted false") << "sms" << false;
    // The text "yes" is not a boolean, so the entry exists but holds no value, which counts as not
    // granted.
    QTest::newRow("plan channel holding none") << "bale" << false;
    QTest::newRow("outside the plan's channels") << "widget" << true;
  }
  void channelGate() {
    QFETCH(QString, key);
    QFETCH(bool, allowed);
    const WorkspacePlan p = parsed(R"({"channels":{"whatsapp":true,"sms":false,"bale":"yes"}})");
    QCOMPARE(p.channel(key), allowed);
    const WorkspacePlan empty = parsed(R"({"channels":{}})");
    // With nothing granted, only keys outside the plan's channels pass. The key is lowered to
    // match the set: "WhatsApp" becomes "whatsapp", is found and so is refused, while "widget" is
    // allowed.
    QCOMPARE(empty.channel(key), !WorkspacePlan::planChannels().contains(key.toLower()));
  }

  void planName_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("name");
    QTest::newRow("name") << QByteArray(R"({"plan":{"name":"Pro","slug":"pro"}})") << "Pro";
    // An empty name is still a text, so it is kept and the slug isn't used.
    QTest::newRow("empty name") << QByteArray(R"({"plan":{"name":"","slug":"pro"}})") << "";
    QTest::newRow("numeric name, slug") << QByteArray(R"({"plan":{"name":3,"slug":"pro"}})") << "pro";
    QTest::newRow("neither") << QByteArray(R"({"plan":{"name":3}})") << "none";
    QTest::newRow("plan not an object") << QByteArray(R"({"plan":"pro"})") << "none";
    QTest::newRow("no plan") << QByteArray("{}") << "none";
  }
  void planName() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, name);
    // "none" stands for an unset name, which keeps that case apart from the empty name.
    QCOMPARE(parsed(answer).planName.value_or(QStringLiteral("none")), name);
  }

  void mapEntries() {
    const WorkspacePlan p = parsed(R"({"features":{"a":true,"b":null,"c":[true],"d":{"value":false}},"modules":7})");
    QCOMPARE(p.features.size(), 4); // every member yields an entry
    QCOMPARE(p.features.value("a"), std::optional<bool>(true));
    // A missing key would also give an empty optional here; the size check above is what shows
    // that `b` and `c` have entries.
    QVERIFY(!p.features.value("b") && !p.features.value("c"));
    QCOMPARE(p.features.value("d"), std::optional<bool>(false));
    QVERIFY(p.modules.isEmpty());
  }

  void equality() {
    QVERIFY(parsed(everything) == parsed(everything));
    // An entry without a value is not the same as no entry, though neither grants anything.
    QVERIFY(!(parsed(R"({"features":{"x":null}})") == parsed(R"({"features":{}})")));
    WorkspacePlan a = parsed(everything), b = parsed(everything);
    b.platform.storageSettings = false;
    QVERIFY(!(a == b));
    // Copying `a` undoes the platform change, so the role is the only difference left.
    b = a;
    b.role = QStringLiteral("owner");
    QVERIFY(!(a == b));
  }
};

// Runs on a `QCoreApplication`, so no display is needed. The moc include has to follow because the
// `Q_OBJECT` class is defined in this source file.
QTEST_GUILESS_MAIN(WorkspacePlanTest)
#include "tst_workspace_plan.moc"
