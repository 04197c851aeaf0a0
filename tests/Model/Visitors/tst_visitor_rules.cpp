// How a visitor is named, placed, aged and shortened, the page journey, and the map's pins
// from markers and from listed visitors.
#include "Core/Api/ApiError.h"
#include "Core/Inbox/Display.h"
#include "Core/Localization/Digits.h"
#include "Model/Visitors/VisitorMapTypes.h"
#include "Model/Visitors/VisitorText.h"

#include <QJsonDocument>
#include <QSet>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// The ages are measured from this fixed UTC moment rather than from the clock, so the edge cases
// around a minute and an hour come out the same on each run.
const QDateTime kNow(QDate(2026, 12, 19), QTime(10, 0), Qt::UTC);

// A null pointer gives a missing value, while "" gives a present but empty one. The rows rely on
// that difference, since a field that is absent and one that is blank are separate cases.
std::optional<QString> opt(const char* s) { return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt; }

// Leaves latitude and longitude unset; a test that needs a pin from this place has to set both
// itself.
VisitorGeoInfo geo(const char* city, const char* region, const char* country, const char* code) {
  VisitorGeoInfo g;
  g.city = opt(city);
  g.region = opt(region);
  g.country = opt(country);
  g.countryCode = opt(code);
  return g;
}

PageView view(qint64 id, const char* url) {
  PageView v;
  v.rawId = id;
  v.url = opt(url);
  return v;
}

// Flattens the steps into strings that compare in one go: a step without an address becomes "-"
// and the current one gets a star, so an open cart page reads "/cart*".
QStringList urls(const QList<VisitStep>& steps) {
  QStringList out;
  for (const VisitStep& s : steps)
    out.append(s.url.value_or(QStringLiteral("-")) + (s.current ? QStringLiteral("*") : QString()));
  return out;
}

// The names carry their code, region and city in isolated form, so an expected text has to wrap
// its arguments the same way or it would not match.
QString iso(const QString& s) { return Display::isolated(s); }
} // namespace

// Qt Test runs the slot ending in _data first to fill a table, then calls the slot of the same
// name once per row, where QFETCH reads the columns by name. A column's name and type must
// therefore agree in both slots.
class VisitorRulesTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Only the exact lower-case words "online" and "idle" pass through here. Another spelling, an
  // unknown word and a missing status all come out as "offline".
  void status_data() {
    QTest::addColumn<std::optional<QString>>("status");
    QTest::addColumn<QString>("expected");
    QTest::newRow("online") << opt("online") << "online";
    QTest::newRow("idle") << opt("idle") << "idle";
    QTest::newRow("capital letter") << opt("Online") << "offline";
    QTest::newRow("away") << opt("away_for_lunch") << "offline";
    QTest::newRow("missing") << opt(nullptr) << "offline";
  }
  void status() {
    QFETCH(std::optional<QString>, status);
    QFETCH(QString, expected);
    LiveVisitor v;
    v.id = QStringLiteral("s1");
    v.status = status;
    QCOMPARE(VisitorText::status(v), expected);
  }

  // The key column names the string the visitor's name is built from, except that "=" marks a real
  // name, and codeShown then holds that name itself. A codeShown that begins with "#" stands for
  // an id still to be turned into a legacy code.
  void names_data() {
    QTest::addColumn<std::optional<QString>>("contactName");
    QTest::addColumn<std::optional<QString>>("code");
    QTest::addColumn<std::optional<VisitorGeoInfo>>("place");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("codeShown");
    QTest::addColumn<QString>("placeShown");
    QTest::newRow("a real name, trimmed") << opt("  Sara \n") << opt("K7Q2") << std::optional<VisitorGeoInfo>() << "="
                                          << "Sara"
                                          << "";
    QTest::newRow("named visitor counts as anonymous")
        << opt("VISITOR") << opt("K7Q2") << std::optional<VisitorGeoInfo>() << "visitorAnonymous"
        << "K7Q2"
        << "";
    QTest::newRow("Iran: the region") << opt(nullptr) << opt("K7Q2")
                                      << std::optional(geo("Tehran", "Tehran Province", "Iran", "IR"))
                                      << "visitorAnonymousFromRegion"
                                      << "K7Q2"
                                      << "Tehran Province";
    // For the name the country code is matched without regard to blanks or case, so " ir " still
    // picks the region. The location text is stricter, as its lower-case row shows.
    QTest::newRow("Iran in lower case with blanks")
        << opt(nullptr) << opt("K7Q2") << std::optional(geo("Tehran", "Tehran Province", "Iran", " ir "))
        << "visitorAnonymousFromRegion"
        << "K7Q2"
        << "Tehran Province";
    // With an Iranian code only the region may be named. Shiraz is known here but is not used as a
    // substitute, so the plain anonymous text remains.
    QTest::newRow("Iran without a region: no city either")
        << opt(nullptr) << opt("K7Q2") << std::optional(geo("Shiraz", nullptr, "Iran", "IR")) << "visitorAnonymous"
        << "K7Q2"
        << "";
    QTest::newRow("elsewhere: the city") << opt(nullptr) << opt("K7Q2")
                                         << std::optional(geo(" Berlin ", "Berlin", "Germany", "DE"))
                                         << "visitorAnonymousFromCity"
                                         << "K7Q2"
                                         << "Berlin";
    // The contact's id "ct-9" goes before the session id "sess-1" that the test also sets, so a
    // fallback to the wrong one would show.
    QTest::newRow("no code: the contact id's")
        << opt(nullptr) << opt(nullptr) << std::optional<VisitorGeoInfo>() << "visitorAnonymous"
        << "#ct-9"
        << "";
  }
  void names() {
    QFETCH(std::optional<QString>, contactName);
    QFETCH(std::optional<QString>, code);
    QFETCH(std::optional<VisitorGeoInfo>, place);
    QFETCH(QString, key);
    QFETCH(QString, codeShown);
    QFETCH(QString, placeShown);
    LiveVisitor v;
    v.id = QStringLiteral("sess-1");
    VisitorContact c;
    c.id = QStringLiteral("ct-9");
    c.name = contactName;
    c.visitorCode = code;
    v.contact = c;
    v.geo = place;
    // Each language is checked, because the arguments must land correctly in every translation of
    // the string.
    for (Language l : Language::all()) {
      const Strings strings(l);
      if (key == QLatin1String("=")) {
        QCOMPARE(VisitorText::name(v, strings), codeShown);
        continue;
      }
      // Turns "#ct-9" into the legacy code of "ct-9"; a code such as "K7Q2" is expected as it
      // stands.
      const QString shownCode = codeShown.startsWith(u'#') ? Display::legacyCode(codeShown.mid(1)) : codeShown;
      // The code goes into each anonymous text, while region and city are added only for the key
      // that uses them.
      QVariantHash args{{QStringLiteral("code"), iso(shownCode)}};
      if (key == QLatin1String("visitorAnonymousFromRegion"))
        args.insert(QStringLiteral("region"), iso(placeShown));
      if (key == QLatin1String("visitorAnonymousFromCity"))
        args.insert(QStringLiteral("city"), iso(placeShown));
      QCOMPARE(VisitorText::name(v, strings), strings.get(key, args));
    }
  }

  // The inbox names a visitor's conversation with the code the visitors page shows for that
  // visitor, whatever blanks the code carries or when it has none.
  void theInboxAndTheVisitorsPageShowOneCode_data() {
    // The last four rows differ only in how the code is blank or padded. Blanks only, empty and
    // none should each fall back to an id on both sides.
    QTest::addColumn<std::optional<QString>>("code");
    QTest::newRow("a code") << opt("K7Q2");
    QTest::newRow("a code with blanks") << opt(" \tK7Q2 ");
    QTest::newRow("blanks only") << opt(" \t ");
    QTest::newRow("empty") << opt("");
    QTest::newRow("none") << opt(nullptr);
  }
  void theInboxAndTheVisitorsPageShowOneCode() {
    QFETCH(std::optional<QString>, code);
    LiveVisitor v;
    v.id = QStringLiteral("sess-1");
    VisitorContact c;
    c.id = QStringLiteral("ct-9");
    // A name that counts as anonymous, so that both sides have to show a code instead of the name.
    c.name = QStringLiteral("visitor");
    c.visitorCode = code;
    v.contact = c;
    Conversation conversation;
    // Differs from the contact's id on purpose: if the inbox built its fallback code from the
    // conversation instead of the contact, the two names would not agree.
    conversation.id = QStringLiteral("c-77");
    conversation.contactId = c.id;
    ConversationContact contact;
    contact.name = c.name;
    contact.visitorCode = code;
    conversation.contacts = contact;
    for (Language l : Language::all()) {
      const Strings strings(l);
      QCOMPARE(Display::conversationName(conversation, strings), VisitorText::name(v, strings));
    }
    const Strings strings(Language::en);
    // Equal names alone would also pass if both sides showed an empty code. An isolated empty
    // string inside the name would give that away.
    QVERIFY2(!VisitorText::name(v, strings).contains(iso(QString())), qPrintable(VisitorText::name(v, strings)));
  }

  // Without a contact the visitor's own id supplies the legacy code, and when that id is empty
  // too, four dashes stand in its place.
  void anonymousWithoutContactUsesItsOwnId() {
    LiveVisitor v;
    v.id = QStringLiteral("c05b46ce");
    const Strings strings(Language::en);
    QCOMPARE(VisitorText::name(v, strings), strings.get(QStringLiteral("visitorAnonymous"),
                                                        {{QStringLiteral("code"), iso(Display::legacyCode(v.id))}}));
    v.id.clear();
    QCOMPARE(VisitorText::name(v, strings),
             strings.get(QStringLiteral("visitorAnonymous"), {{QStringLiteral("code"), iso(QStringLiteral("----"))}}));
  }

  // The parts are joined by the Arabic comma U+060C and a space, in the order city, region,
  // country. The region appears only for the exact code "IR" and only when it differs from the
  // city.
  void locations_data() {
    QTest::addColumn<std::optional<VisitorGeoInfo>>("place");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::newRow("none") << std::optional<VisitorGeoInfo>() << opt(nullptr);
    // Tehran is both city and region, so it is named once: city and country remain.
    QTest::newRow("region equal to the city")
        << std::optional(geo("Tehran", "Tehran", "Iran", "IR")) << opt("Tehran\u060C Iran");
    QTest::newRow("Iranian region") << std::optional(geo("Karaj", "Alborz", "Iran", "IR"))
                                    << opt("Karaj\u060C Alborz\u060C Iran");
    QTest::newRow("region left out elsewhere")
        << std::optional(geo("Munich", "Bavaria", "Germany", "DE")) << opt("Munich\u060C Germany");
    QTest::newRow("lower-case ir is not Iran")
        << std::optional(geo("Karaj", "Alborz", "Iran", "ir")) << opt("Karaj\u060C Iran");
    // Parts that are blank or missing are skipped, and when none is left the result is no value
    // rather than an empty string.
    QTest::newRow("all blank") << std::optional(geo(" ", "", nullptr, "IR")) << opt(nullptr);
    // The comparison that drops repeats works on the text as given: " Lyon" as city and as country
    // yields one " Lyon", with its leading blank.
    QTest::newRow("kept untrimmed, repeats dropped")
        << std::optional(geo(" Lyon", nullptr, " Lyon", "FR")) << opt(" Lyon");
  }
  void locations() {
    QFETCH(std::optional<VisitorGeoInfo>, place);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(VisitorText::location(place), expected);
  }

  // Units are cut down, not rounded: 119 s is 1 minute and 3599 s is 59 minutes. Hours are the
  // largest unit, so 50 hours stays 50 hours. In the "just now" rows n is 0 and goes into no text.
  void ages_data() {
    QTest::addColumn<double>("secondsAgo");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("n");
    QTest::newRow("59.9 s") << 59.9 << "visitorsJustNow" << 0;
    QTest::newRow("a minute") << 60.0 << "visitorsMinutesAgo" << 1;
    QTest::newRow("119 s") << 119.0 << "visitorsMinutesAgo" << 1;
    QTest::newRow("3599 s") << 3599.0 << "visitorsMinutesAgo" << 59;
    QTest::newRow("an hour") << 3600.0 << "visitorsHoursAgo" << 1;
    QTest::newRow("50 hours") << 50 * 3600.0 << "visitorsHoursAgo" << 50;
    // A negative age puts the date 30 seconds after kNow, as happens when two clocks disagree. It
    // reads as just now instead of giving a negative number.
    QTest::newRow("in the future") << -30.0 << "visitorsJustNow" << 0;
  }
  void ages() {
    QFETCH(double, secondsAgo);
    QFETCH(QString, key);
    QFETCH(int, n);
    // Works in whole milliseconds so that 59.9 s stays below the minute; cutting to whole seconds
    // first would hide the fraction.
    const QDateTime date = kNow.addMSecs(-qint64(secondsAgo * 1000));
    for (Language l : Language::all()) {
      const Strings strings(l);
      const QString expected =
          key == QLatin1String("visitorsJustNow") ? strings.get(key) : strings.get(key, {{QStringLiteral("n"), n}});
      QCOMPARE(VisitorText::ago(date, kNow, strings), expected);
    }
    // The expected texts above come from the same string table, so they cannot show that the
    // number is localized. This looks for the digits themselves, for example 59 in Persian digits.
    if (n > 0)
      QVERIFY(VisitorText::ago(date, kNow, Strings(Language::fa))
                  .contains(Digits::localize(QString::number(n), Language::fa)));
  }

  // For an address that parses, the scheme, the port and a lone root slash are dropped and the
  // escapes are decoded, so "/a%20b?x=1" reads "/a b?x=1" after the host.
  void shortAddresses_data() {
    QTest::addColumn<std::optional<QString>>("address");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << opt(nullptr) << "";
    QTest::newRow("blank") << opt(" \n ") << "";
    QTest::newRow("root path") << opt("https://shop.example/") << "shop.example";
    QTest::newRow("path and query") << opt(" https://shop.example/a%20b?x=1 ") << "shop.example/a b?x=1";
    QTest::newRow("port left out") << opt("http://shop.example:8080/cart") << "shop.example/cart";
    // Without a scheme the text is not taken for a web address, so even the closing slash is kept.
    QTest::newRow("no scheme stays") << opt("shop.example/") << "shop.example/";
    // A blank in the host keeps this from parsing as a URL. The scheme is still cut, whatever its
    // case, and the slash goes because nothing but the host stands before it; in the next row a
    // path does, and the slash stays.
    QTest::newRow("refused but prefixed") << opt("HTTPS://shop example/") << "shop example";
    QTest::newRow("refused with a deeper path") << opt("Http://shop example/a/") << "shop example/a/";
  }
  void shortAddresses() {
    QFETCH(std::optional<QString>, address);
    QFETCH(QString, expected);
    QCOMPARE(VisitorText::shortUrl(address), expected);
  }

  // A megabyte address is read from its start, as far as a few lines can show.
  void aMegabyteAddress() {
    const QString path(1 << 20, u'a');
    const QString shown = VisitorText::shortUrl(QStringLiteral("https://shop.example/") + path);
    QCOMPARE(shown, QStringLiteral("shop.example/") + path.left(VisitorText::kAddressRead - 21));
    QCOMPARE(VisitorText::shortUrl(QStringLiteral(" https://shop.example/a%20b ")), QStringLiteral("shop.example/a b"));
  }

  // The views come in newest first and the steps go out oldest first. An entry puts the landing
  // page "/home" in front, and the current page closes the list.
  void journeys_data() {
    QTest::addColumn<bool>("entry");
    QTest::addColumn<QList<PageView>>("items"); // newest first
    QTest::addColumn<std::optional<QString>>("current");
    QTest::addColumn<QStringList>("expected");
    // Turned round, the views read /a, /a, /b, /b; neighbours with the same address merge, which
    // leaves /a, /b.
    QTest::newRow("runs of a page give one step")
        << false << QList<PageView>{view(4, "/b"), view(3, "/b"), view(2, "/a"), view(1, "/a")} << opt(nullptr)
        << QStringList{"/a", "/b"};
    QTest::newRow("a first view at the landing page adds nothing")
        << true << QList<PageView>{view(2, "/cart"), view(1, "/home")} << opt(nullptr) << QStringList{"/home", "/cart"};
    // The last view and the open page are both /cart, so the step is marked as current instead of
    // being listed twice.
    QTest::newRow("the page open now replaces the last step")
        << true << QList<PageView>{view(2, "/cart"), view(1, "/home")} << opt("/cart")
        << QStringList{"/home", "/cart*"};
    QTest::newRow("a new current page") << false << QList<PageView>{view(1, "/a")} << opt("/b")
                                        << QStringList{"/a", "/b*"};
    QTest::newRow("nothing known") << false << QList<PageView>{} << opt(nullptr) << QStringList{};
  }
  void journeys() {
    QFETCH(bool, entry);
    QFETCH(QList<PageView>, items);
    QFETCH(std::optional<QString>, current);
    QFETCH(QStringList, expected);
    PageHistory h;
    if (entry) {
      PageEntry e;
      e.landingUrl = QStringLiteral("/home");
      h.entry = e;
    }
    // For a row without views the field keeps its default, so "nothing known" tests a history that
    // has had nothing filled in.
    if (!items.isEmpty())
      h.items = items;
    if (current) {
      PageView c;
      c.url = current;
      h.current = c;
    }
    const Strings strings(Language::en);
    const QList<VisitStep> steps = VisitorText::steps(h, strings);
    QCOMPARE(urls(steps), expected);
    // The ids are the positions after merging, counted from 0 without gaps, and not the rawId of a
    // view.
    for (int i = 0; i < steps.size(); ++i)
      QCOMPARE(steps.at(i).id, i);
    if (entry && !steps.isEmpty())
      QCOMPARE(steps.first().label, strings.get(QStringLiteral("visitorEntryPoint")));
    if (current)
      QCOMPARE(steps.last().label, strings.get(QStringLiteral("visitorCurrentlyOn")));
  }

  // An empty status marks a row that expects no pin, because a pin without a given status has
  // "unknown". The id cannot serve for that, as one row expects a pin whose id is empty.
  void pinsFromMarkers_data() {
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<QString>("id"); // empty: no pin
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("substitute");
    QTest::newRow("no lat") << QByteArray(R"({"id":"a","lng":5})") << ""
                            << ""
                            << ""
                            << "" << false;
    QTest::newRow("a number id") << QByteArray(R"({"id":42,"lat":1,"lng":2,"status":"idle"})") << "42"
                                 << "idle"
                                 << ""
                                 << "" << false;
    // The id is put together from the coordinate texts, so the whole number 51 appears as "51.0".
    // The substitute flag tells the caller that this id was not in the marker.
    QTest::newRow("no id: the coordinates") << QByteArray(R"({"lat":35.7,"lng":51})") << "35.7,51.0"
                                            << "unknown"
                                            << ""
                                            << "" << true;
    // Coordinates written as text are accepted. The id is present though empty, so the coordinates
    // do not replace it and the substitute flag stays false.
    QTest::newRow("an empty id is an id") << QByteArray(R"({"id":"","lat":"35.7","lng":"51.4"})") << ""
                                          << "unknown"
                                          << ""
                                          << "" << false;
    QTest::newRow("trimmed place and page")
        << QByteArray(R"({"id":"v","lat":1,"lng":2,"city":"  Tehran ","country":"","currentPage":" /cart "})") << "v"
        << "unknown"
        << "Tehran"
        << "/cart" << false;
    QTest::newRow("not an object") << QByteArray(R"([1,2])") << ""
                                   << ""
                                   << ""
                                   << "" << false;
  }
  void pinsFromMarkers() {
    QFETCH(QByteArray, marker);
    QFETCH(QString, id);
    QFETCH(QString, status);
    QFETCH(QString, place);
    QFETCH(QString, page);
    QFETCH(bool, substitute);
    const QJsonDocument doc = QJsonDocument::fromJson(marker);
    // An array goes through as well, so that the pin reader itself has to turn down a marker that
    // is not an object.
    const JSONValue value = doc.isObject() ? JSONValue::fromJson(doc.object()) : JSONValue::fromJson(doc.array());
    bool stands = false;
    const std::optional<VisitorPin> pin = VisitorPin::fromMarker(value, &stands);
    if (status.isEmpty()) {
      QVERIFY(!pin);
      return;
    }
    QVERIFY(pin);
    QCOMPARE(pin->id, id);
    QCOMPARE(pin->status, status);
    QCOMPARE(pin->place, place);
    QCOMPARE(pin->page, page);
    QCOMPARE(stands, substitute);
  }

  // Keys of one answer in order: a repeat takes the first free "#n", past the ones that real
  // ids took already.
  void distinctPinKeys_data() {
    // The substitutes column tells which ids were made from coordinates. Only for those does the
    // id follow the key when a suffix is added; an id from the server stays as it came, since it
    // names the visitor.
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QList<bool>>("substitutes");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("idsAfter");
    QTest::newRow("distinct") << QStringList{"a", "b"} << QList<bool>{false, false} << QStringList{"a", "b"}
                              << QStringList{"a", "b"};
    QTest::newRow("repeats") << QStringList{"a", "a", "b", "a"} << QList<bool>{false, false, false, false}
                             << QStringList{"a", "a#2", "b", "a#3"} << QStringList{"a", "a", "b", "a"};
    // The third "a" finds "a#2" held by a real id and moves on to "a#3", the fourth gets "a#4".
    // The second "a#2" is itself a repeat and becomes "a#2#2".
    QTest::newRow("a real id in the way")
        << QStringList{"a", "a#2", "a", "a", "a#2"} << QList<bool>{false, false, false, false, false}
        << QStringList{"a", "a#2", "a#3", "a#4", "a#2#2"} << QStringList{"a", "a#2", "a", "a", "a#2"};
    // Keys are given in order and not taken back: the second "a" already holds "a#2" when the real
    // "a#2" arrives, so that one becomes "a#2#2".
    QTest::newRow("a later real id takes its own key")
        << QStringList{"a", "a", "a#2"} << QList<bool>{false, false, false} << QStringList{"a", "a#2", "a#2#2"}
        << QStringList{"a", "a", "a#2"};
    QTest::newRow("coordinates stand in") << QStringList{"1.0,2.0", "1.0,2.0"} << QList<bool>{true, true}
                                          << QStringList{"1.0,2.0", "1.0,2.0#2"} << QStringList{"1.0,2.0", "1.0,2.0#2"};
  }
  void distinctPinKeys() {
    QFETCH(QStringList, ids);
    QFETCH(QList<bool>, substitutes);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, idsAfter);
    // One object serves the whole list, because it has to remember the keys handed out so far. A
    // new one for each pin would find no repeats.
    VisitorPinKeys taken;
    QStringList gotKeys, gotIds;
    for (int i = 0; i < ids.size(); ++i) {
      VisitorPin pin;
      // Both start as the same text; add() then changes the key if it is taken, and the id too for
      // a substitute.
      pin.id = pin.key = ids.at(i);
      taken.add(pin, substitutes.at(i));
      gotKeys << pin.key;
      gotIds << pin.id;
    }
    QCOMPARE(gotKeys, keys);
    QCOMPARE(gotIds, idsAfter);
  }

  // Twenty thousand markers at one id, and as many without one at one spot: each its own key,
  // in order (a walk from "#2" per marker took a minute here).
  void manyMarkersShareOneId() {
    constexpr int kCount = 20000;
    VisitorPinKeys taken;
    QSet<QString> seen;
    VisitorPin last;
    for (int i = 0; i < 2 * kCount; ++i) {
      VisitorPin pin;
      // The first half shares a real id and the second half one made from coordinates, so both
      // ways of adding are put under load with the same object.
      const bool substitute = i >= kCount;
      pin.id = pin.key = substitute ? QStringLiteral("1.0,2.0") : QStringLiteral("v");
      taken.add(pin, substitute);
      seen.insert(pin.key);
      last = pin;
    }
    QCOMPARE(seen.size(), 2 * kCount);
    // The first marker keeps the plain "v" and the second gets "#2", so the number equals the
    // marker's place and the last of 20000 ends in "#20000".
    QVERIFY(seen.contains(QStringLiteral("v#20000")));
    QCOMPARE(last.key, QStringLiteral("1.0,2.0#20000"));
    QCOMPARE(last.id, last.key);
  }

  // A whole markers answer read on a worker thread, as the map poll reads it: the pins' keys
  // in order, none for an answer without a "markers" array, a decoding failure for one that
  // is not JSON.
  void answersReadOnAWorker_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("keys"); // {"none"}: no pins; {"fails"}: a decoding failure
    // The marker without lat is skipped and uses up no key. The number 7 and the text "7" give the
    // same id, so the second becomes "7#2".
    QTest::newRow("repeated and absent ids")
        << QByteArray(R"({"markers":[{"id":"v","lat":1,"lng":2},{"lng":5},{"id":"v","lat":3,"lng":4},
                                     {"lat":1,"lng":2},{"lat":1,"lng":2},{"id":7,"lat":0,"lng":0},{"id":"7","lat":0,"lng":0}]})")
        << QStringList{"v", "v#2", "1.0,2.0", "1.0,2.0#2", "7", "7#2"};
    // An empty array is an answer that says there are no pins. It gives an empty list, which must
    // stay distinct from "none", where the answer says nothing about pins.
    QTest::newRow("empty markers") << QByteArray(R"({"markers":[]})") << QStringList{};
    QTest::newRow("markers not an array") << QByteArray(R"({"markers":{}})") << QStringList{"none"};
    QTest::newRow("no markers") << QByteArray(R"({"other":1})") << QStringList{"none"};
    // An empty body counts as an answer without markers, not as a decoding failure, unlike the
    // cut-off JSON in the next row.
    QTest::newRow("an empty body") << QByteArray() << QStringList{"none"};
    QTest::newRow("not JSON") << QByteArray(R"({"markers":[)") << QStringList{"fails"};
  }
  void answersReadOnAWorker() {
    QFETCH(QByteArray, body);
    QFETCH(QStringList, keys);
    // The body is captured by value, so the worker holds its own handle on the bytes and does not
    // depend on this function's variables.
    QFuture<QStringList> reading = QtConcurrent::run([body] {
      try {
        const std::optional<QList<VisitorPin>> pins = VisitorPin::fromAnswer(body, 200, QStringLiteral("/api/x"));
        if (!pins)
          return QStringList{QStringLiteral("none")};
        QStringList out;
        for (const VisitorPin& p : *pins)
          out << p.key;
        return out;
      } catch (const ApiError& e) {
        // The error is caught on the worker and turned into a word, so result() hands back a list
        // either way. A failure of another kind gives "other", which no row expects.
        return QStringList{e.failure == ApiFailure::decoding ? QStringLiteral("fails") : QStringLiteral("other")};
      }
    });
    QCOMPARE(reading.result(), keys);
  }

  // A read against the pins shown tells whether the keys stayed in their order, and then
  // which rows differ.
  void readsAgainstTheShownPins_data() {
    // The changed rows are compared only where sameKeys is true, since row numbers say which pin
    // differs only while the keys stand in the same order.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("sameKeys");
    QTest::addColumn<QList<int>>("changed");
    const QByteArray two = R"({"markers":[{"id":"a","lat":1,"lng":2},{"id":"b","lat":3,"lng":4}]})";
    QTest::newRow("the same") << two << two << true << QList<int>{};
    QTest::newRow("one moved") << two
                               << QByteArray(R"({"markers":[{"id":"a","lat":1,"lng":2},{"id":"b","lat":3,"lng":5}]})")
                               << true << QList<int>{1};
    QTest::newRow("one renamed") << two
                                 << QByteArray(R"({"markers":[{"id":"a","lat":1,"lng":2},{"id":"c","lat":3,"lng":4}]})")
                                 << false << QList<int>{1};
    // The same two keys in another order do not count as the same keys: the order matters, not
    // just the set.
    QTest::newRow("swapped") << two
                             << QByteArray(R"({"markers":[{"id":"b","lat":3,"lng":4},{"id":"a","lat":1,"lng":2}]})")
                             << false << QList<int>{0};
    QTest::newRow("one more")
        << two
        << QByteArray(
               R"({"markers":[{"id":"a","lat":1,"lng":2},{"id":"b","lat":3,"lng":4},{"id":"c","lat":0,"lng":0}]})")
        << false << QList<int>{};
  }
  void readsAgainstTheShownPins() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(bool, sameKeys);
    QFETCH(QList<int>, changed);
    // Reading against an empty list gives the pins a map would be showing before the next answer
    // arrives. Each "before" body has to be readable, as the pins are taken without a check.
    const QList<VisitorPin> shown = *VisitorMarkersRead::read(before, 200, {}).pins;
    const VisitorMarkersRead read = QtConcurrent::run(VisitorMarkersRead::read, after, 200, shown).result();
    QVERIFY(!read.failure);
    QCOMPARE(read.sameKeys, sameKeys);
    if (sameKeys)
      QCOMPARE(read.changed, changed);
    // JSON cut off after the brace sets the failure in the result, so the caller needs no
    // exception handler here.
    QVERIFY(VisitorMarkersRead::read("{", 200, shown).failure);
  }

  // Twenty thousand markers at one id in one answer: every one lands under a key of its own.
  void aLargeAnswerKeepsEveryMarker() {
    QJsonArray markers;
    // The latitudes run from -85 to 84 and then repeat, so neighbouring markers differ in place
    // while sharing one id.
    for (int i = 0; i < 20000; ++i)
      markers.append(QJsonObject{{"id", "same"}, {"lat", double(i % 170 - 85)}, {"lng", 10.0}});
    const QByteArray body = QJsonDocument(QJsonObject{{"markers", markers}}).toJson(QJsonDocument::Compact);
    const std::optional<QList<VisitorPin>> pins =
        QtConcurrent::run([body] { return VisitorPin::fromAnswer(body, 200, QStringLiteral("/api/x")); }).result();
    QVERIFY(pins);
    QCOMPARE(pins->size(), 20000);
    QSet<QString> keys;
    for (const VisitorPin& p : *pins)
      keys.insert(p.key);
    QCOMPARE(keys.size(), 20000);
    // The keys follow the order of the markers, so the last one carries the full count, while its
    // id below is still the visitor's own.
    QCOMPARE(pins->last().key, QStringLiteral("same#20000"));
    QCOMPARE(pins->last().id, QStringLiteral("same"));
  }

  // A pin from a listed visitor needs both coordinates. Its status follows the same exact-case
  // rule as the visitors page, so "Online" becomes "offline".
  void pinsFromVisitorsAndTooltips() {
    LiveVisitor v;
    v.id = QStringLiteral("s1");
    v.status = QStringLiteral("Online");
    QVERIFY(!VisitorPin::fromVisitor(v));
    VisitorGeoInfo g = geo(" Berlin", nullptr, "", "DE");
    g.latitude = 52.5;
    v.geo = g;
    QVERIFY(!VisitorPin::fromVisitor(v)); // one coordinate is not a place
    v.geo->longitude = 13.4;
    v.currentPage = QStringLiteral("https://shop.example/");
    const VisitorPin pin = *VisitorPin::fromVisitor(v);
    QCOMPARE(pin.status, QStringLiteral("offline"));
    // The empty country adds nothing, and the city keeps its leading blank, unlike the place of a
    // pin read from a marker, which is trimmed.
    QCOMPARE(pin.place, QStringLiteral(" Berlin"));
    // Place and page stand on two lines, with the page's address in full and not shortened. A pin
    // with neither gives an empty text, without a stray line break.
    QCOMPARE(pin.tooltip(), QStringLiteral(" Berlin\nhttps://shop.example/"));
    VisitorPin bare;
    QCOMPARE(bare.tooltip(), QString());
  }

  // The digits written out as the other ids are, never with an exponent.
  void coordinateTexts_data() {
    // These texts become the ids of markers that have none, so one value must always give one
    // text: the shortest digits, with at least one after the point. 51 gives "51.0" and 1e-07 is
    // written out as "0.0000001".
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 51.0 << "51.0";
    QTest::newRow("negative fraction") << -0.1 << "-0.1";
    QTest::newRow("shortest digits") << 35.7 << "35.7";
    QTest::newRow("tiny") << 1e-07 << "0.0000001";
    QTest::newRow("huge") << 1e21 << "1000000000000000000000.0";
  }
  void coordinateTexts() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(VisitorPin::coordinateText(value), text);
  }
};

// Runs the tests with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(VisitorRulesTest)
#include "tst_visitor_rules.moc"
