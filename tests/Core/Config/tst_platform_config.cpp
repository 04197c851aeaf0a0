/*
 * Checks how the platform's configuration document becomes a PlatformConfig, from parsing to
 * storage and fetching. Most tests pass a small JSON text and a fixed time to
 * PlatformConfig::parse and look at single fields: bad values fall back to defaults, numbers are
 * clamped, and maintenance is judged against the given time. The later ones follow the document
 * itself, which remember() stores and cached() parses again, and which fetch() returns beside the
 * parsed form when it reads from a simulated server. They share the settings store, which is
 * emptied before each test.
 */
#include "Core/Api/ApiClient.h"
#include "Core/Api/JSON.h"
#include "Core/Config/AppBrand.h"
#include "Core/Config/PlatformConfig.h"
#include "Services/Clock.h"
#include "Services/Preferences.h"
#include "Services/SessionStore.h"
#include "TestSupport.h"

#include <QJsonDocument>
#include <QTest>

namespace {
// Noon UTC on a fixed day; the maintenance rows are written around it, a minute before, exactly at
// and an hour after.
const QDateTime kNow(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

JSONValue json(const char* text) { return JSON::decode<JSONValue>(QByteArray(text)); }
PlatformConfig parse(const char* text) { return PlatformConfig::parse(json(text), kNow); }
} // namespace

class PlatformConfigTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Runs before each row as well as each test, so a document remembered by one can't be found by
  // the next.
  void init() { settingsStore()->clear(); }

  void emptyOrForeignDocumentsGiveDefaults_data() {
    QTest::addColumn<QByteArray>("doc");
    QTest::newRow("empty object") << QByteArray("{}");
    QTest::newRow("array") << QByteArray("[1, 2]");
    QTest::newRow("string") << QByteArray("\"x\"");
    // Each group is replaced by a value that isn't an object; none of them may spoil the rest of
    // the document.
    QTest::newRow("groups of the wrong kind")
        << QByteArray("{\"update\": 1, \"polling\": [], \"system\": \"no\", \"features\": null, \"defaults\": true, "
                      "\"maintenance\": 5, \"links\": \"https://a.example\"}");
    // Text such as "false" isn't taken for a boolean, unlike numbers, which the next test accepts
    // as text.
    QTest::newRow("values of the wrong kind")
        << QByteArray("{\"system\": {\"dockBadge\": \"false\", \"notifications\": 0}, \"realtime\": {\"enabled\": "
                      "null}, \"update\": {\"autoCheck\": \"true\"}}");
  }
  void emptyOrForeignDocumentsGiveDefaults() {
    QFETCH(QByteArray, doc);
    QCOMPARE(PlatformConfig::parse(JSON::decode<JSONValue>(doc), kNow), PlatformConfig::defaults());
  }

  void numbersAreRoundedAndClamped_data() {
    QTest::addColumn<QByteArray>("polling");
    QTest::addColumn<qint64>("interval");
    QTest::addColumn<qint64>("withRealtime");
    // 2 is raised to the lower limit 5 and 5000 cut to the upper limit 900. Where a row leaves a
    // value out, 15 and 120 are the defaults.
    QTest::newRow("below and above") << QByteArray("{\"intervalSeconds\": 2, \"withRealtimeSeconds\": 5000}") << 5ll
                                     << 900ll;
    QTest::newRow("a number as a string") << QByteArray("{\"intervalSeconds\": \"30\"}") << 30ll << 120ll;
    QTest::newRow("half away from zero") << QByteArray("{\"intervalSeconds\": 7.5}") << 8ll << 120ll;
    QTest::newRow("not a number") << QByteArray("{\"intervalSeconds\": \"soon\", \"withRealtimeSeconds\": true}")
                                  << 15ll << 120ll;
    // Out of range isn't the same as too large: 1e30 gives the default 15, not the limit 900,
    // because it can't be turned into a 64-bit integer first.
    QTest::newRow("beyond 64 bits") << QByteArray("{\"intervalSeconds\": 1e30, \"withRealtimeSeconds\": \"-1e30\"}")
                                    << 15ll << 120ll;
    // Qt reads such texts as numbers, so infinity and NaN have to be turned away after the
    // conversion as well.
    QTest::newRow("infinite text") << QByteArray("{\"intervalSeconds\": \"inf\", \"withRealtimeSeconds\": \"NaN\"}")
                                   << 15ll << 120ll;
  }
  void numbersAreRoundedAndClamped() {
    QFETCH(QByteArray, polling);
    QFETCH(qint64, interval);
    QFETCH(qint64, withRealtime);
    const PlatformConfig c = PlatformConfig::parse(JSON::decode<JSONValue>("{\"polling\": " + polling + "}"), kNow);
    QCOMPARE(c.pollIntervalSeconds, interval);
    QCOMPARE(c.pollWithRealtimeSeconds, withRealtime);
  }

  void updateSettings() {
    // A zero is a number and is raised to the minimum, 15; a missing value gives the default, 240.
    QCOMPARE(parse("{\"update\": {\"checkIntervalMinutes\": 0}}").update.checkIntervalMinutes, 15);
    QCOMPARE(parse("{\"update\": {}}").update.checkIntervalMinutes, 240);
    // Channel names are trimmed but case matters: "Beta" is unknown and falls back to stable.
    QCOMPARE(parse("{\"update\": {\"channel\": \"Beta\"}}").update.channel, QStringLiteral("stable"));
    QCOMPARE(parse("{\"update\": {\"channel\": \"  beta \"}}").update.channel, QStringLiteral("beta"));

    // The repeated entry, the number and the two blank ones are dropped, and the order of the rest
    // is kept.
    const PlatformConfig blocked =
        parse("{\"update\": {\"blockedVersions\": [\"1.0\", \"1.0\", \"1.1\", 3, \"\", \" \"]}}");
    QCOMPARE(blocked.update.blockedVersions, (QStringList{QStringLiteral("1.0"), QStringLiteral("1.1")}));
    QString many = QStringLiteral("[");
    for (int i = 0; i < 60; ++i)
      many += QStringLiteral("\"1.%1\",").arg(i);
    // Takes off the last comma, which JSON doesn't allow before the closing bracket.
    many.chop(1);
    many += u']';
    const PlatformConfig capped = PlatformConfig::parse(
        JSON::decode<JSONValue>(("{\"update\": {\"blockedVersions\": " + many + "}}").toUtf8()), kNow);
    // Of the sixty versions, 1.0 to 1.59, the first fifty stay, so the last one kept is 1.49.
    QCOMPARE(capped.update.blockedVersions.size(), 50);
    QCOMPARE(capped.update.blockedVersions.last(), QStringLiteral("1.49"));
  }

  // One link is put into three fields, so they can't drift apart in what they accept: https in any
  // case, with a host.
  void httpsRule_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("kept");
    QTest::newRow("https") << QStringLiteral("https://help.example.com/a") << true;
    QTest::newRow("upper-case scheme") << QStringLiteral("HTTPS://help.example.com") << true;
    QTest::newRow("http") << QStringLiteral("http://help.example.com") << false;
    QTest::newRow("no host") << QStringLiteral("https:///path") << false;
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("blank") << QStringLiteral("   ") << false;
  }
  void httpsRule() {
    QFETCH(QString, link);
    QFETCH(bool, kept);
    const QByteArray doc =
        QJsonDocument(QJsonObject{{QStringLiteral("links"), QJsonObject{{QStringLiteral("support"), link}}},
                                  {QStringLiteral("update"), QJsonObject{{QStringLiteral("appcastUrl"), link},
                                                                         {QStringLiteral("downloadUrl"), link}}}})
            .toJson();
    const PlatformConfig c = PlatformConfig::parse(JSON::decode<JSONValue>(doc), kNow);
    QCOMPARE(c.links.support.has_value(), kept);
    QCOMPARE(c.update.appcastUrl.has_value(), kept);
    QCOMPARE(c.update.downloadUrl.has_value(), kept);
  }

  void firstLaunchFollowsWhatThePlatformAllows() {
    // The default asks to close to the menu bar, but the platform turns the menu bar item off;
    // following the default would leave a closed window with nothing to bring it back.
    QCOMPARE(parse("{\"system\": {\"menuBarExtra\": false}, \"defaults\": {\"closeToMenuBar\": true}}")
                 .firstLaunch.closeToMenuBar,
             false);
    QCOMPARE(parse("{\"system\": {\"launchAtLogin\": true}, \"defaults\": {\"launchAtLogin\": true}}")
                 .firstLaunch.launchAtLogin,
             true);
    // Being allowed to launch at login doesn't switch it on; the defaults group has to ask for it.
    QCOMPARE(parse("{\"system\": {\"launchAtLogin\": true}}").firstLaunch.launchAtLogin, false);
    const PlatformConfig f = parse("{\"defaults\": {\"language\": \"fa\", \"appearance\": \"dark\"}}");
    // The optional is tested before it is read, since reading an empty one is undefined.
    QVERIFY(f.firstLaunch.language && Language::Value(*f.firstLaunch.language) == Language::fa);
    QCOMPARE(f.firstLaunch.appearance, Appearance::dark);
    // "Dark" differs in case and "xx" is no known language; both are left unset, as if the
    // document hadn't named them.
    QCOMPARE(parse("{\"defaults\": {\"appearance\": \"Dark\", \"language\": \"xx\"}}").firstLaunch,
             PlatformConfig::FirstLaunch{});
  }

  void maintenanceWindow_data() {
    QTest::addColumn<QByteArray>("maintenance");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("hasUntil");
    QTest::newRow("on") << QByteArray("{\"enabled\": true}") << true << false;
    QTest::newRow("ended a minute ago") << QByteArray("{\"enabled\": true, \"until\": \"2026-03-01T11:59:00Z\"}")
                                        << false << true;
    // The end isn't part of the window: at exactly 12:00 maintenance is over. until is still kept,
    // so the two columns differ.
    QTest::newRow("ends at now") << QByteArray("{\"enabled\": true, \"until\": \"2026-03-01T12:00:00Z\"}") << false
                                 << true;
    QTest::newRow("ends later") << QByteArray("{\"enabled\": true, \"until\": \"2026-03-01 13:00:00\"}") << true
                                << true;
    // An end that can't be read counts as no end, so maintenance stays on until the document
    // changes.
    QTest::newRow("until is no date") << QByteArray("{\"enabled\": true, \"until\": \"tomorrow\"}") << true << false;
    QTest::newRow("enabled as text") << QByteArray("{\"enabled\": \"true\"}") << false << false;
  }
  void maintenanceWindow() {
    QFETCH(QByteArray, maintenance);
    QFETCH(bool, active);
    QFETCH(bool, hasUntil);
    const PlatformConfig c = PlatformConfig::parse(JSON::decode<JSONValue>("{\"maintenance\": " + maintenance + "}"), kNow);
    QCOMPARE(c.maintenance.enabled, active);
    QCOMPARE(c.maintenance.until.has_value(), hasUntil);
  }

  // Of four entries just "fa" remains, trimmed: "en" is blank, "tr" isn't text and "de" is
  // dropped. Asking for English then gives the Persian text, because some message is better than
  // none.
  void maintenanceMessage() {
    const PlatformConfig c = parse("{\"maintenance\": {\"enabled\": true, \"message\": {\"en\": \"  \", \"fa\": \" در "
                                 "حال تعمیر \", \"tr\": 5, \"de\": \"x\"}}}");
    QCOMPARE(c.maintenance.message.keys(), QStringList{QStringLiteral("fa")});
    QCOMPARE(c.maintenance.messageIn(Language::en), std::optional<QString>(QStringLiteral("در حال تعمیر")));
    // With no text in the language asked for, English comes before Turkish, though "tr" stands
    // first in the document.
    QCOMPARE(parse("{\"maintenance\": {\"message\": {\"tr\": \"bakım\", \"en\": \"down\"}}}")
                 .maintenance.messageIn(Language::fa),
             std::optional<QString>(QStringLiteral("down")));
    QCOMPARE(parse("{}").maintenance.messageIn(Language::tr), std::nullopt);
  }

  // A version on the blocked list is reported as blocked, one under the minimum as belowMinimum; a
  // version that can't be read on either side of the comparison restricts nothing.
  void requirement_data() {
    QTest::addColumn<QByteArray>("update");
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("requirement");
    const int none = int(UpdateSettings::Requirement::none);
    const int below = int(UpdateSettings::Requirement::belowMinimum);
    const int blocked = int(UpdateSettings::Requirement::blocked);
    QTest::newRow("blocked with a v") << QByteArray("{\"blockedVersions\": [\"v2.0.1\"]}") << "2.0.1" << blocked;
    // Blocking compares the text apart from a leading v, so "1.2" doesn't cover "1.2.0", even
    // though both parse to the same numbers.
    QTest::newRow("blocked as text only") << QByteArray("{\"blockedVersions\": [\"1.2\"]}") << "1.2.0" << none;
    QTest::newRow("below") << QByteArray("{\"minimumSupportedVersion\": \"2.1\"}") << "2.0.9" << below;
    // The suffix is ignored: 2.1.0-rc1 counts as 2.1.0, which meets a minimum of 2.1.
    QTest::newRow("pre-release equals") << QByteArray("{\"minimumSupportedVersion\": \"2.1\"}") << "2.1.0-rc1" << none;
    QTest::newRow("minimum no version") << QByteArray("{\"minimumSupportedVersion\": \"latest\"}") << "0.1" << none;
    QTest::newRow("running no version") << QByteArray("{\"minimumSupportedVersion\": \"2\"}") << "dev" << none;
  }
  void requirement() {
    QFETCH(QByteArray, update);
    QFETCH(QString, version);
    QFETCH(int, requirement);
    const PlatformConfig c = PlatformConfig::parse(JSON::decode<JSONValue>("{\"update\": " + update + "}"), kNow);
    QCOMPARE(int(c.update.requirement(version)), requirement);
  }

  // One to three numbers, with an optional v in either case, surrounding blanks and a suffix after
  // - or +. Missing numbers are 0, so "V3" is 3.0.0 and "1.2+abc" is 1.2.0.
  void semVer_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("major");
    QTest::addColumn<qint64>("minor");
    QTest::addColumn<qint64>("patch");
    QTest::newRow("V3") << "V3" << true << 3ll << 0ll << 0ll;
    QTest::newRow("pre-release") << "1.2.3-beta.2" << true << 1ll << 2ll << 3ll;
    QTest::newRow("build") << " 1.2+abc " << true << 1ll << 2ll << 0ll;
    QTest::newRow("four") << "1.2.3.4" << false << 0ll << 0ll << 0ll;
    QTest::newRow("empty piece") << "1..2" << false << 0ll << 0ll << 0ll;
    QTest::newRow("letter") << "1.2a" << false << 0ll << 0ll << 0ll;
    // Twenty digits don't fit in a qint64, which ends near 9.2e18; the text is refused instead of
    // wrapping round.
    QTest::newRow("too big") << "99999999999999999999" << false << 0ll << 0ll << 0ll;
    QTest::newRow("blank") << "  " << false << 0ll << 0ll << 0ll;
  }
  void semVer() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const std::optional<SemVer> v = SemVer::parse(text);
    QCOMPARE(v.has_value(), valid);
    // The numbers have meaning just for valid rows, and v may not be read when it is empty.
    if (valid) {
      QFETCH(qint64, major);
      QFETCH(qint64, minor);
      QFETCH(qint64, patch);
      QCOMPARE(v->major, major);
      QCOMPARE(v->minor, minor);
      QCOMPARE(v->patch, patch);
    }
    QVERIFY(SemVer::parse(QStringLiteral("1.2.3-beta.2")) == SemVer::parse(QStringLiteral("1.2.3")));
  }

  void rememberedDocumentIsParsedAgainAtTheNextStart() {
    testing::ManualClockScope time;
    // Nothing has been remembered yet, and that must be told apart from a document that gives the
    // defaults.
    QCOMPARE(PlatformConfig::cached(), std::nullopt);
    const JSONValue doc = json("{\"polling\": {\"intervalSeconds\": 40}, \"maintenance\": {\"enabled\": true, "
                               "\"until\": \"2026-01-01T10:00:00Z\"}}");
    PlatformConfig::remember(doc);
    std::optional<PlatformConfig> cached = PlatformConfig::cached();
    QVERIFY(cached);
    QCOMPARE(cached->pollIntervalSeconds, 40);
    QVERIFY(cached->maintenance.enabled); // the clock starts at 09:00
    // A window stored at an earlier launch is judged against this launch's time.
    time.clock.advance(3 * 3600);
    // Three hours on it is 12:00, past the end at 10:00. Had the parsed result been stored,
    // maintenance would still be on.
    QVERIFY(!PlatformConfig::cached()->maintenance.enabled);
  }

  void theStoredFormReadsBackExactly() {
    // Texts the server sends reach the next launch as they were read, escapes, quotes, line
    // breaks and a lone surrogate included.
    const JSONValue doc =
        json("{\"update\": {\"releaseNotes\": \"caf\\u00e9 \\ud800 \\\"q\\\"\\n \\u2028 \\u0001\",\n"
             " \"checkIntervalMinutes\": 60.5}, \"links\": {\"support\": \"https://h\\u00e9lp.example/\"}}");
    PlatformConfig::remember(doc);
    const std::optional<PlatformConfig> cached = PlatformConfig::cached();
    QVERIFY(cached);
    // Parsed from the document directly, this is the yardstick for the copy that went through the
    // store.
    const PlatformConfig direct = PlatformConfig::parse(doc, Clock::shared().now());
    QVERIFY(direct.update.releaseNotes && direct.update.releaseNotes->contains(QStringLiteral("\"q\"")));
    QCOMPARE(cached->update.releaseNotes, direct.update.releaseNotes);
    // 60.5 is rounded away from zero, and the fraction had to survive in the stored text for that.
    QCOMPARE(cached->update.checkIntervalMinutes, 61);
    QCOMPARE(*cached, direct);
  }

  void damagedRememberedDocumentGivesNothing_data() {
    QTest::addColumn<QString>("stored");
    QTest::newRow("not JSON") << QStringLiteral("{\"polling\": ");
    QTest::newRow("garbage") << QStringLiteral("\x01\x02");
    QTest::newRow("empty") << QString();
  }
  void damagedRememberedDocumentGivesNothing() {
    QFETCH(QString, stored);
    // Written under the key directly, past remember(), to stand for a store that was damaged
    // between two launches.
    settingsStore()->setValue(QString::fromLatin1(PlatformConfig::key), stored);
    QCOMPARE(PlatformConfig::cached(), std::nullopt);
  }

  void fetchAgainstTheSimulator() {
    testing::SimFixture fixture;
    // Sends the client's requests to the simulator; the override lasts for the process, so the end
    // of the test takes it back.
    AppBrand::overrideApiOrigin(fixture.origin());
    // Declared before the client, which is given its address, so it is destroyed after it.
    MemorySessionStore store;
    ApiClient client(&store, std::nullopt, QStringLiteral("1.0"));
    auto fetched = testing::run(PlatformConfig::fetch(client));
    QVERIFY(fetched);
    QCOMPARE(fetched->first.links.support, std::optional<QString>(QStringLiteral("https://help.vantik.io")));
    // The raw document comes back beside the parsed one, in the type that remember() takes.
    QVERIFY(fetched->second.isObject());

    // Changes what the simulator answers from now on; the same client must see it in its next
    // fetch.
    fixture.sim().data(QStringLiteral("maintenance")) =
        QJsonObject{{QStringLiteral("enabled"), true},
                    {QStringLiteral("message"), QJsonObject{{QStringLiteral("en"), QStringLiteral("back soon")}}}};
    fetched = testing::run(PlatformConfig::fetch(client));
    QVERIFY(fetched && fetched->first.maintenance.enabled);

    for (const sim::Fault::Body body : {sim::Fault::Body::Malformed, sim::Fault::Body::Null}) {
      sim::Fault f;
      f.body = body;
      fixture.sim().setFault(QStringLiteral("GET"), QString::fromLatin1(PlatformConfig::path), f);
      QCOMPARE(testing::run(PlatformConfig::fetch(client)), std::nullopt);
    }
    // Valid JSON but not an object. parse() would turn it into defaults, so fetch() has to refuse
    // it, or a broken answer would pass for a real configuration.
    sim::Fault text;
    text.body = sim::Fault::Body::Text;
    text.text = "[1, 2]";
    fixture.sim().setFault(QStringLiteral("GET"), QString::fromLatin1(PlatformConfig::path), text);
    QCOMPARE(testing::run(PlatformConfig::fetch(client)), std::nullopt);
    sim::Fault down;
    // A server error gives nothing either, whatever its body.
    down.status = 503;
    fixture.sim().setFault(QStringLiteral("GET"), QString::fromLatin1(PlatformConfig::path), down);
    QCOMPARE(testing::run(PlatformConfig::fetch(client)), std::nullopt);
    AppBrand::overrideApiOrigin(QUrl());
  }
};

QTEST_GUILESS_MAIN(PlatformConfigTest)
#include "tst_platform_config.moc"
