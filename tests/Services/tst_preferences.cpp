/*
 * Checks which URLs count as belonging to the service and how AppSettings is read from and written
 * to one JSON text in the settings store. The reading cases put a raw document under the settings
 * key, call load and compare the result field by field or as a whole. The writing cases call save
 * and then look at the stored keys or load them back. The settings key and the overridden API
 * origin outlive a single case, so both have to be put back.
 */
#include "Core/Config/AppBrand.h"
#include "Services/Log.h"
#include "Services/Preferences.h"
#include "TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// The service domain rule and the preferences document in the user defaults (a private
// XDG config folder per run).
class PreferencesTest : public QObject {
  Q_OBJECT

  void store(const QString& text) { settingsStore()->setValue(QLatin1String(AppSettings::key), text); }

private Q_SLOTS:
  // QTest calls this before each case and each data row, so no row sees a document left by the one
  // before, and noDocument really starts with none.
  void init() { settingsStore()->remove(QLatin1String(AppSettings::key)); }

  // An owned URL has the https scheme and a host that is the domain itself or ends in a dot plus
  // the domain. Letter case, port, path and query play no part.
  void ownsOrigin_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("owned");
    QTest::newRow("the domain") << QStringLiteral("https://vantik.io") << true;
    QTest::newRow("capitals") << QStringLiteral("HTTPS://APP.VANTIK.IO") << true;
    QTest::newRow("one level below") << QStringLiteral("https://eu.vantik.io:8443/x?y") << true;
    QTest::newRow("levels below") << QStringLiteral("https://a.b.c.vantik.io") << true;
    // The host ends in the same letters, but no dot stands before them. A bare suffix comparison
    // would accept it.
    QTest::newRow("suffix without the dot") << QStringLiteral("https://evilvantik.io") << false;
    QTest::newRow("domain as a label") << QStringLiteral("https://vantik.io.evil.example") << false;
    QTest::newRow("http") << QStringLiteral("http://app.vantik.io") << false;
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("bare path") << QStringLiteral("/api/x") << false;
    // Everything before the @ is user information; the host of this URL is evil.example.
    QTest::newRow("user part") << QStringLiteral("https://app.vantik.io@evil.example") << false;
  }
  void ownsOrigin() {
    QFETCH(QString, url);
    QFETCH(bool, owned);
    QCOMPARE(AppBrand::ownsOrigin(QUrl(url)), owned);
  }

  void builtInOriginIsOwned() {
    QCOMPARE(AppBrand::apiOrigin(), QUrl(QStringLiteral(VANTIK_DEFAULT_API_ORIGIN)));
    QVERIFY(AppBrand::ownsOrigin(AppBrand::apiOrigin()));
  }

  // Overriding the origin moves the owned domain along with it: hosts below staging.example are
  // now owned, on other ports too, and the built-in domain no longer is.
  void originForTheRun() {
    AppBrand::overrideApiOrigin(QUrl(QStringLiteral("https://staging.example:8443")));
    QCOMPARE(AppBrand::apiOrigin(), QUrl(QStringLiteral("https://staging.example:8443")));
    QVERIFY(AppBrand::ownsOrigin(QUrl(QStringLiteral("https://eu.staging.example"))));
    QVERIFY(!AppBrand::ownsOrigin(QUrl(QStringLiteral("https://app.vantik.io"))));
    // An empty URL brings the built-in origin back. The override lasts beyond this function, so
    // leaving it set would change the result of cases that run later.
    AppBrand::overrideApiOrigin(QUrl());
    QCOMPARE(AppBrand::apiOrigin(), QUrl(QStringLiteral(VANTIK_DEFAULT_API_ORIGIN)));
  }

  // With nothing stored, load gives the same values as a default-constructed object, including
  // platformDefaultsApplied false.
  void noDocument() {
    const AppSettings s = AppSettings::load();
    QVERIFY(s.notifications && s.notificationSound && s.closeToMenuBar && s.menuBarItem && s.detailsOpen);
    QCOMPARE(s.appearance, Appearance::system);
    QVERIFY(!s.platformDefaultsApplied);
    QCOMPARE(s, AppSettings{});
  }

  // Any stored document, even an empty one, makes platformDefaultsApplied true when the key is
  // missing. This is the one difference from having no document.
  void emptyDocument() {
    store(QStringLiteral("{}"));
    AppSettings expected;
    expected.platformDefaultsApplied = true;
    QCOMPARE(AppSettings::load(), expected);
  }

  // Each row names the field to look at and its expected value as text, so flags, lists, optionals
  // and numbers can share one table. A new field name here needs a branch in fields as well.
  void fields_data() {
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value"); // the field as read, as text
    // The value is matched with its exact case, so "Dark" is unknown and falls back to system.
    QTest::newRow("appearance unknown") << R"({"appearance": "Dark"})"
                                        << "appearance"
                                        << "system";
    QTest::newRow("appearance dark") << R"({"appearance": "dark"})"
                                     << "appearance"
                                     << "dark";
    // A string is not taken for a flag. The field keeps its default, which is true, although the
    // text says false.
    QTest::newRow("flag as a string") << R"({"notifications": "false"})"
                                      << "notifications"
                                      << "true";
    QTest::newRow("flag false") << R"({"notifications": false})"
                                << "notifications"
                                << "false";
    QTest::newRow("null flag") << R"({"menuBarItem": null})"
                               << "menuBarItem"
                               << "true";
    // One field of the wrong type costs only that field. The list reads as empty, hence nothing
    // before the bar, and the workspace is still read.
    QTest::newRow("campaigns a number, others read") << R"({"dismissedCampaigns": 5, "workspaceId": "ws-1"})"
                                                     << "dismissedCampaigns+workspaceId"
                                                     << "|ws-1";
    QTest::newRow("campaigns") << R"({"dismissedCampaigns": ["a", "b"]})"
                               << "dismissedCampaigns"
                               << "a,b";
    // The leading blank stays: load neither trims nor checks the language.
    QTest::newRow("language kept as given") << R"({"language": " fa"})"
                                            << "language"
                                            << " fa";
    QTest::newRow("language not text") << R"({"language": 1})"
                                       << "language"
                                       << "<none>";
    // This is 2^53 + 1, the first whole number a double cannot hold. Read through a double it
    // would come back as 9007199254740992.
    QTest::newRow("sequence past 2^53") << R"({"lastBroadcastSeq": 9007199254740993})"
                                        << "lastBroadcastSeq"
                                        << "9007199254740993";
    QTest::newRow("largest sequence") << R"({"lastBroadcastSeq": 9223372036854775807})"
                                      << "lastBroadcastSeq"
                                      << "9223372036854775807";
    QTest::newRow("smallest sequence") << R"({"lastBroadcastSeq": -9223372036854775808})"
                                       << "lastBroadcastSeq"
                                       << "-9223372036854775808";
    // One more than the largest signed 64-bit value. It is dropped, not clamped to the limit or
    // wrapped to a negative number.
    QTest::newRow("sequence past the range") << R"({"lastBroadcastSeq": 9223372036854775808})"
                                             << "lastBroadcastSeq"
                                             << "<none>";
    QTest::newRow("sequence as text") << R"({"lastBroadcastSeq": "12"})"
                                      << "lastBroadcastSeq"
                                      << "<none>";
    // A fraction is not rounded or cut to 1; the field counts as absent.
    QTest::newRow("sequence fraction") << R"({"lastBroadcastSeq": 1.5})"
                                       << "lastBroadcastSeq"
                                       << "<none>";
    QTest::newRow("defaults applied missing") << R"({"language": "en"})"
                                              << "platformDefaultsApplied"
                                              << "true";
    // A stored false is respected; only a missing key is read as true.
    QTest::newRow("defaults applied false") << R"({"platformDefaultsApplied": false})"
                                            << "platformDefaultsApplied"
                                            << "false";
  }
  void fields() {
    QFETCH(QString, document);
    QFETCH(QString, field);
    QFETCH(QString, value);
    store(document);
    const AppSettings s = AppSettings::load();
    // Gives an absent value a text of its own, so that it cannot be confused with an empty string.
    const auto opt = [](const std::optional<QString>& v) { return v ? *v : QStringLiteral("<none>"); };
    QString got;
    if (field == QLatin1String("appearance"))
      got = appearanceRawValue(s.appearance);
    else if (field == QLatin1String("notifications"))
      got = s.notifications ? QStringLiteral("true") : QStringLiteral("false");
    else if (field == QLatin1String("menuBarItem"))
      got = s.menuBarItem ? QStringLiteral("true") : QStringLiteral("false");
    else if (field == QLatin1String("dismissedCampaigns"))
      got = s.dismissedCampaigns.join(QLatin1Char(','));
    else if (field == QLatin1String("dismissedCampaigns+workspaceId"))
      got = s.dismissedCampaigns.join(QLatin1Char(',')) + QLatin1Char('|') + opt(s.workspaceId);
    else if (field == QLatin1String("language"))
      got = opt(s.language);
    else if (field == QLatin1String("lastBroadcastSeq"))
      got = s.lastBroadcastSeq ? QString::number(*s.lastBroadcastSeq) : QStringLiteral("<none>");
    else if (field == QLatin1String("platformDefaultsApplied"))
      got = s.platformDefaultsApplied ? QStringLiteral("true") : QStringLiteral("false");
    QCOMPARE(got, value);
  }

  // One row does not parse, the other parses but is no object. Both must end in the same defaults.
  void notJson_data() {
    QTest::addColumn<QString>("document");
    QTest::newRow("not JSON") << QStringLiteral("{broken");
    QTest::newRow("an array") << QStringLiteral("[1, 2]");
  }
  void notJson() {
    QFETCH(QString, document);
    store(document);
    const AppSettings s = AppSettings::load();
    AppSettings expected;
    // An unreadable document still counts as a stored one, so the flag is true as for an empty
    // object.
    expected.platformDefaultsApplied = true;
    QCOMPARE(s, expected);
    QVERIFY(testing::readLog().contains(QStringLiteral("[error] load settings: ")));
  }

  // Optionals without a value, such as language or lastBroadcastSeq, leave no key behind.
  // platformDefaultsApplied is written even when false, because load would read a missing key as
  // true.
  void savesTheEightKeysWithoutNones() {
    AppSettings{}.save();
    const QJsonObject o =
        QJsonDocument::fromJson(settingsStore()->value(QLatin1String(AppSettings::key)).toString().toUtf8()).object();
    QStringList keys = o.keys();
    keys.sort();
    QCOMPARE(keys, (QStringList{"appearance", "closeToMenuBar", "detailsOpen", "dismissedCampaigns", "menuBarItem",
                                "notificationSound", "notifications", "platformDefaultsApplied"}));
  }

  // The flags set to false here have true as their default, so a flag lost by save or load would
  // come back as true and fail the comparison. The sequence is negative to show that its sign
  // survives.
  void roundTrip() {
    AppSettings s;
    s.language = QStringLiteral("tr");
    s.appearance = Appearance::dark;
    s.notifications = false;
    s.closeToMenuBar = false;
    s.apiOrigin = QStringLiteral("https://eu.vantik.io");
    s.workspaceId = QStringLiteral("ws-demo");
    s.dismissedCampaigns = {QStringLiteral("c1"), QStringLiteral("c2")};
    s.lastBroadcastSeq = -42;
    s.detailsOpen = false;
    s.platformDefaultsApplied = true;
    s.save();
    QCOMPARE(AppSettings::load(), s);
  }

  void sequenceRoundTrip_data() {
    QTest::addColumn<qint64>("seq");
    QTest::newRow("2^53 + 1") << qint64(9007199254740993);
    QTest::newRow("largest") << std::numeric_limits<qint64>::max();
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min();
  }
  // The fields rows test reading numbers from text; here save must also write each digit. A detour
  // through a double on either side would change 2^53 + 1 and the largest value.
  void sequenceRoundTrip() {
    QFETCH(qint64, seq);
    AppSettings s;
    s.lastBroadcastSeq = seq;
    s.save();
    // Compared as optionals, so a missing number fails too and is not mistaken for zero.
    QCOMPARE(AppSettings::load().lastBroadcastSeq, std::optional<qint64>(seq));
  }
};

QTEST_GUILESS_MAIN(PreferencesTest)
#include "tst_preferences.moc"
