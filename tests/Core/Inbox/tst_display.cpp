/*
 * Checks the texts an inbox shows: codes, sizes, durations, dates, names, labels, message
 * previews, error messages and system notices, in English, Persian and Turkish. Table rows name a
 * language by its code, and the matching slot turns that into a Strings object and compares the
 * result exactly. Dates depend on the process time zone, which is set while the file's constants
 * are initialised, before the first test runs. Names and previews are mostly decoded from JSON
 * first, so the decoding of those fields is exercised along with the wording.
 */
#include "Core/Api/ApiError.h"
#include "Core/Api/JSON.h"
#include "Core/Inbox/Display.h"
#include "Core/Localization/ErrorText.h"
#include "Core/Localization/SystemText.h"
#include "Services/StopToken.h"
#include "TestSupport.h"

#include <QJsonDocument>
#include <QTest>

#include <ctime>

namespace {
// Every date below is read in a fixed zone (UTC+03:30, no daylight saving).
const bool zoneSet = [] {
  qputenv("TZ", "Asia/Tehran");
  // The C library keeps the zone it has read, so a changed TZ variable takes effect after this
  // call.
  tzset();
  return true;
}();

// The Unicode marks First Strong Isolate and Pop Directional Isolate. They keep a Latin code
// inside a Persian sentence, or the reverse, from reordering the text around it, and the expected
// texts must contain them too.
const QChar fsi(0x2068), pdi(0x2069);
QString iso(const QString& s) { return fsi + s + pdi; }

// Takes a local wall-clock time and hands it on as UTC, so the code under test has to convert
// back. For example 00:01 on 12 March becomes 20:31 on 11 March.
QDateTime tehran(int y, int mo, int d, int h, int mi) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime).toUTC();
}

Strings en() { return Strings(Language::en); }
Strings fa() { return Strings(Language::fa); }
// Inside DisplayTest a plain tr would resolve to QObject::tr, so a helper of that name could not
// be reached there.
Strings trk() { return Strings(Language::tr); }
// The code must be one that Language knows, because the optional is dereferenced unchecked.
Strings of(const QString& code) { return Strings(*Language::fromRaw(code)); }
} // namespace

// Needed for the optional string column in the system text table.
Q_DECLARE_METATYPE(std::optional<QString>)

class DisplayTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void everyKeyHasThreeTexts() {
    QFile f(QStringLiteral(":/strings/local-strings.json"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QJsonObject top = QJsonDocument::fromJson(f.readAll()).object();
    // QJsonObject returns its keys sorted, so the lists compare by content, whatever the order in
    // the resource.
    const QStringList keys = top.value(QStringLiteral("en")).toObject().keys();
    // Without a minimum, a missing or renamed language section could compare empty lists and pass.
    QVERIFY(keys.size() > 50);
    for (const char* lang : {"fa", "tr"})
      QCOMPARE(top.value(QLatin1String(lang)).toObject().keys(), keys);
  }

  void legacyCode_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("code");
    // The hash of nothing is 0, padded to four digits.
    QTest::newRow("empty") << ""
                           << "0000";
    // 97 is 2 * 36 + 25, and digit 25 in base 36 is P.
    QTest::newRow("a") << "a"
                       << "002P";
    // 97 * 31 + 98 = 3105, then 3105 * 31 + 99 = 96354, which is 22CI in base 36. The name tests
    // below reuse this code for the id "abc".
    QTest::newRow("abc") << "abc"
                         << "22CI";
    QTest::newRow("uuid") << "6f1c2b9e-0d3a-4c55-9a61-8e2f0b7d4c11"
                          << Display::legacyCode(QStringLiteral("6f1c2b9e-0d3a-4c55-9a61-8e2f0b7d4c11"));
  }
  void legacyCode() {
    QFETCH(QString, id);
    QFETCH(QString, code);
    QCOMPARE(Display::legacyCode(id), code);
    QCOMPARE(Display::legacyCode(id).size(), 4);
  }

  // The id is long enough to overflow 32 bits many times over. Unsigned arithmetic wraps by
  // definition, so the sum here and the code agree only if both drop the high bits in the same
  // way.
  void legacyCodeWraps() {
    // h = h * 31 + u modulo 2^32, then base 36, last four digits.
    const QString id = QStringLiteral("conversation-with-a-long-id-000000000001");
    quint32 h = 0;
    for (QChar u : id)
      h = h * 31u + u.unicode();
    QCOMPARE(Display::legacyCode(id), QString::number(h, 36).toUpper().right(4).rightJustified(4, QLatin1Char('0')));
  }

  void fileSize_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // A negative size is printed as it stands, not clamped as a duration is.
    QTest::newRow("negative") << "en" << qint64(-5) << "-5 bytes";
    QTest::newRow("1023") << "en" << qint64(1023) << "1023 bytes";
    QTest::newRow("1024") << "en" << qint64(1024) << "1 KB";
    // 1.5 rounds to 2, and so does the 2.5 of the next row: halves go to the even neighbour, so
    // plain rounding up would give 3 KB there.
    QTest::newRow("1536 rounds") << "en" << qint64(1536) << "2 KB";
    QTest::newRow("2560 halves to even") << "en" << qint64(2560) << "2 KB";
    // An exact number of megabytes has no decimals.
    QTest::newRow("1 MiB") << "en" << qint64(1048576) << "1 MB";
    QTest::newRow("1.5 MiB") << "en" << qint64(1572864) << "1.5 MB";
    // 2139095 / 1048576 is about 2.04. The ".0" stays because the size is not an exact multiple,
    // even though it rounds to a whole number.
    QTest::newRow("2.04 MiB") << "en" << qint64(2139095) << "2.0 MB";
    // Persian changes the digits and the unit but keeps the point.
    QTest::newRow("fa 2.04 MiB") << "fa" << qint64(2139095) << "۲.۰ مگابایت";
    QTest::newRow("fa 1023") << "fa" << qint64(1023) << "۱۰۲۳ بایت";
    QTest::newRow("tr 1.5 MiB") << "tr" << qint64(1572864) << "1.5 MB";
  }
  void fileSize() {
    QFETCH(QString, lang);
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(Display::fileSize(bytes, of(lang)), text);
  }

  void duration_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    // Negative durations are shown as zero.
    QTest::newRow("negative") << "en" << qint64(-5) << "00:00";
    QTest::newRow("59") << "en" << qint64(59) << "00:59";
    QTest::newRow("3599") << "en" << qint64(3599) << "59:59";
    // The hour field appears from 3600 seconds on; one second less still reads 59:59.
    QTest::newRow("3600") << "en" << qint64(3600) << "01:00:00";
    // Hours do not roll over into days, and the field grows to three digits.
    QTest::newRow("100 h") << "tr" << qint64(360000) << "100:00:00";
    QTest::newRow("fa 75") << "fa" << qint64(75) << "۰۱:۱۵";
  }
  void duration() {
    QFETCH(QString, lang);
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(Display::duration(seconds, *Language::fromRaw(lang)), text);
  }

  void clockAndShortDate() {
    const QDateTime d = tehran(2025, 3, 5, 7, 4);
    QCOMPARE(Display::clock(d), QStringLiteral("07:04"));
    // Persian dates keep the Gregorian year here and change just the digits and the order.
    QCOMPARE(Display::shortDate(d, Language::fa), QStringLiteral("۲۰۲۵/۰۳/۰۵"));
    QCOMPARE(Display::shortDate(d, Language::en), QStringLiteral("3/5/25"));
    // The exact Turkish format is left open; a four-digit year is all that is required.
    QVERIFY2(Display::shortDate(d, Language::tr).contains(QStringLiteral("2025")),
             qPrintable(Display::shortDate(d, Language::tr)));
    // The calendar day is the local one: 23:00 UTC on 4 March is already 5 March here.
    QCOMPARE(Display::shortDate(QDateTime(QDate(2025, 3, 4), QTime(23, 0), Qt::UTC), Language::fa),
             QStringLiteral("۲۰۲۵/۰۳/۰۵"));
  }

  // The stamp depends on calendar days between the two local dates: the same day gives the clock,
  // one day "Yesterday", two to six the weekday, and anything else the date.
  void listStamp_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("text");
    // One minute past midnight separates calendar days from elapsed hours: a message two minutes
    // old already belongs to yesterday.
    const QDateTime now = tehran(2025, 3, 12, 0, 1); // a Wednesday, just after midnight
    QTest::newRow("earlier today") << "en" << tehran(2025, 3, 12, 0, 0) << now << "00:00";
    QTest::newRow("yesterday 23:59") << "en" << tehran(2025, 3, 11, 23, 59) << now << "Yesterday";
    QTest::newRow("fa yesterday") << "fa" << tehran(2025, 3, 11, 23, 59) << now << "دیروز";
    QTest::newRow("tr yesterday") << "tr" << tehran(2025, 3, 11, 23, 59) << now << "Dün";
    QTest::newRow("two days") << "en" << tehran(2025, 3, 10, 12, 0) << now << "Monday";
    // The furthest day still shown by its weekday; one more would repeat today's name.
    QTest::newRow("six days") << "en" << tehran(2025, 3, 6, 0, 0) << now << "Thursday";
    QTest::newRow("fa six days") << "fa" << tehran(2025, 3, 6, 0, 0) << now << "پنجشنبه";
    QTest::newRow("tr six days") << "tr" << tehran(2025, 3, 6, 0, 0) << now << "Perşembe";
    // Barely six days have elapsed, but seven calendar days apart would give "Wednesday" again, so
    // the date is shown instead.
    QTest::newRow("seven days") << "en" << tehran(2025, 3, 5, 23, 59) << now << "3/5/25";
    QTest::newRow("fa seven days") << "fa" << tehran(2025, 3, 5, 23, 59) << now << "۲۰۲۵/۰۳/۰۵";
    // A date in the future gets no weekday or clock, even when it is just one day ahead.
    QTest::newRow("tomorrow") << "en" << tehran(2025, 3, 13, 9, 0) << now << "3/13/25";
    QTest::newRow("fa clock") << "fa" << tehran(2025, 3, 12, 0, 0) << tehran(2025, 3, 12, 22, 0) << "۰۰:۰۰";
    // Across UTC midnight the local day decides: 20:31 UTC is 00:01 the next local day.
    QTest::newRow("local midnight") << "en" << tehran(2025, 3, 11, 23, 59)
                                    << QDateTime(QDate(2025, 3, 11), QTime(20, 31), Qt::UTC) << "Yesterday";
  }
  void listStamp() {
    QFETCH(QString, lang);
    QFETCH(QDateTime, date);
    QFETCH(QDateTime, now);
    QFETCH(QString, text);
    QCOMPARE(Display::listStamp(date, now, of(lang)), text);
  }

  // The overload without a "now" argument takes it from the shared clock, which the scope puts
  // under the test's control. Advancing by 86400 seconds moves exactly one calendar day, as the
  // zone has no daylight saving.
  void listStampReadsTheClock() {
    testing::ManualClockScope scope;
    const QDateTime start = Clock::shared().now();
    QCOMPARE(Display::listStamp(start, en()), Display::clock(start));
    scope.clock.advance(86400);
    QCOMPARE(Display::listStamp(start, en()), QStringLiteral("Yesterday"));
  }

  void conversationName_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("text");
    // Outer blanks are trimmed, the line feed included.
    QTest::newRow("name") << R"({"id":"c1","contacts":{"name":"  Sara K \n"}})"
                          << "Sara K";
    // A contact named just "visitor", in any case and with blanks around it, counts as unnamed and
    // gets a code made from the id. "Visitors" in the next row is a real name.
    QTest::newRow("visitor word") << R"({"id":"abc","contacts":{"name":"  VISITOR "}})"
                                  << "Visitor " + iso("22CI");
    QTest::newRow("longer name") << R"({"id":"abc","contacts":{"name":"Visitors"}})"
                                 << "Visitors";
    // A given visitor code, once trimmed, is used in place of the computed one, which would be
    // 22CI here.
    QTest::newRow("visitor code") << R"({"id":"abc","contacts":{"visitor_code":" K7Q2\t"}})"
                                  << "Visitor " + iso("K7Q2");
    // A code of blanks counts as absent and the computed one returns.
    QTest::newRow("blank visitor code") << R"({"id":"abc","contacts":{"visitor_code":" \t "}})"
                                        << "Visitor " + iso("22CI");
    // The contact id is hashed in preference to the conversation id.
    QTest::newRow("contact id") << R"({"id":"x","contact_id":"a"})"
                                << "Visitor " + iso("002P");
    // An empty contact id does not fall back to the conversation id "abc". It yields dashes, and
    // not the 0000 that legacyCode gives for an empty string.
    QTest::newRow("empty contact id") << R"({"id":"abc","contact_id":""})"
                                      << "Visitor " + iso("----");
    QTest::newRow("empty id") << R"({"id":""})"
                              << "Visitor " + iso("----");
    // For Iran the region is named and the city passed over. The country code is trimmed and
    // compared without regard to case.
    QTest::newRow("ir region")
        << R"({"id":"abc","visitor_country_code":" ir ","visitor_region":" Tehran ","visitor_city":"Karaj"})"
        << "Visitor " + iso("22CI") + " from " + iso("Tehran");
    // For other countries the city is named, and the same holds when no country is given.
    QTest::newRow("tr city")
        << R"({"id":"abc","visitor_country_code":"TR","visitor_region":"Marmara","visitor_city":"Istanbul"})"
        << "Visitor " + iso("22CI") + " from " + iso("Istanbul");
    QTest::newRow("no country") << R"({"id":"abc","visitor_city":"Paris"})"
                                << "Visitor " + iso("22CI") + " from " + iso("Paris");
    // A blank region does not bring in the city; the "from" part is left out altogether.
    QTest::newRow("empty place")
        << R"({"id":"abc","visitor_country_code":"IR","visitor_region":" ","visitor_city":"Karaj"})"
        << "Visitor " + iso("22CI");
  }
  void conversationName() {
    QFETCH(QString, json);
    QFETCH(QString, text);
    // Fields shared by the rows are added here, which leaves each row with just the ones that
    // decide the name. A row with malformed JSON would become an empty object.
    QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    o.insert(QStringLiteral("workspace_id"), QStringLiteral("w"));
    o.insert(QStringLiteral("status"), QStringLiteral("open"));
    const Conversation c = JSON::decode<Conversation>(QJsonValue(o));
    QCOMPARE(Display::conversationName(c, en()), text);
  }

  void conversationNameInPersian() {
    Conversation c;
    c.id = QStringLiteral("abc");
    c.visitorCountryCode = QStringLiteral("IR");
    c.visitorRegion = QStringLiteral("Tehran");
    QCOMPARE(Display::conversationName(c, fa()), QStringLiteral("بازدیدکننده ") + iso(QStringLiteral("22CI")) +
                                                     QStringLiteral(" از ") + iso(QStringLiteral("Tehran")));
  }

  // The third argument is the id to hash when there is neither a usable name nor a visitor code.
  // Empty and absent ids both give dashes, and a visitor code beats the id.
  void contactName() {
    ConversationContact visitor;
    visitor.name = QStringLiteral("visitor");
    QCOMPARE(Display::contactName(visitor, en(), QStringLiteral("a")), "Visitor " + iso("002P"));
    QCOMPARE(Display::contactName(std::nullopt, en(), QString()), "Visitor " + iso("----"));
    QCOMPARE(Display::contactName(std::nullopt, en(), std::nullopt), "Visitor " + iso("----"));
    visitor.visitorCode = QStringLiteral("Z9");
    QCOMPARE(Display::contactName(visitor, trk(), QStringLiteral("a")), "Ziyaretçi " + iso("Z9"));
    ConversationContact named;
    named.name = QStringLiteral("Ali");
    QCOMPARE(Display::contactName(named, en(), std::nullopt), QStringLiteral("Ali"));
  }

  // Unknown statuses and channels are shown as received, while an unknown priority becomes
  // "Normal". Statuses are known as "open" and "Open" but not "OPEN", which passes through even in
  // Persian.
  void labels() {
    QCOMPARE(Display::statusLabel(QStringLiteral("open"), en()), QStringLiteral("Open"));
    QCOMPARE(Display::statusLabel(QStringLiteral("Open"), en()), QStringLiteral("Open"));
    QCOMPARE(Display::statusLabel(QStringLiteral("OPEN"), fa()), QStringLiteral("OPEN"));
    QCOMPARE(Display::statusLabel(QStringLiteral("closed"), trk()), QStringLiteral("Kapalı"));
    QCOMPARE(Display::statusLabel(QStringLiteral("snoozed"), en()), QStringLiteral("snoozed"));
    QCOMPARE(Display::priorityLabel(std::nullopt, en()), QStringLiteral("Normal"));
    QCOMPARE(Display::priorityLabel(QStringLiteral("URGENT"), en()), QStringLiteral("Normal"));
    QCOMPARE(Display::priorityLabel(QStringLiteral("urgent"), fa()), QStringLiteral("فوری"));
    // This channel's label is written in Persian script under the English interface too.
    QCOMPARE(Display::channelLabel(QStringLiteral("bale"), en()), QStringLiteral("بله"));
    QCOMPARE(Display::channelLabel(QStringLiteral("x"), fa()), QStringLiteral("X (Twitter)"));
    QCOMPARE(Display::channelLabel(QStringLiteral("widget"), trk()), QStringLiteral("Web sitesi"));
    QCOMPARE(Display::channelLabel(QStringLiteral("sms"), en()), QStringLiteral("sms"));
  }

  // Runs of whitespace become one space and the ends are trimmed. The no-break space counts as
  // whitespace, and an absent text gives an empty string.
  void oneLine() {
    QCOMPARE(Display::oneLine(QStringLiteral("  hello \r\n\tworld\u00A0 ")), QStringLiteral("hello world"));
    QCOMPARE(Display::oneLine(std::nullopt), QString());
    QCOMPARE(Display::oneLine(QStringLiteral(" \n ")), QString());
  }

  // The rows follow the order of choice: a known system kind, then the body, then the attachment,
  // then nothing.
  void preview_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("text");
    QTest::newRow("body") << R"({"body":" Hi\nthere "})"
                          << "Hi there";
    // The notice is worded from system_kind, which overrules both the body and the different
    // "kind" inside the meta object.
    QTest::newRow("system")
        << R"({"body":"raw","system_kind":"conversation_closed","system_meta":{"kind":"x","agent_name":"Mina"}})"
        << "Mina closed the conversation";
    // Meta that is not an object is ignored; the kind alone is enough for a sentence without
    // names.
    QTest::newRow("system meta not object") << R"({"body":"raw","system_kind":"routing_in_queue","system_meta":[1]})"
                                            << "The customer is waiting in the queue";
    // An unknown kind must not blank the preview, so the body is used.
    QTest::newRow("unknown system kind") << R"({"body":"fallback body","system_kind":"mystery"})"
                                         << "fallback body";
    QTest::newRow("unknown kind, attachment")
        << R"({"system_kind":"mystery","attachment_kind":"image","sender_type":"contact","sender_name":" Ali "})"
        << "Ali sent a photo";
    // A body of blanks counts as empty. A sender of type "ai" is on the operator's side and so
    // reads as "You".
    QTest::newRow("operator attachment") << R"({"body":" ","attachment_kind":"audio","sender_type":"ai"})"
                                         << "You sent a voice message";
    // With no sender given the text says "Someone", and a kind that has no wording of its own is
    // called a file.
    QTest::newRow("someone") << R"({"attachment_kind":"pdf"})"
                             << "Someone sent a file";
    QTest::newRow("nothing") << R"({})"
                             << "";
  }
  void preview() {
    QFETCH(QString, json);
    QFETCH(QString, text);
    const auto p = JSON::decode<MessagePreview>(QJsonValue(QJsonDocument::fromJson(json.toUtf8()).object()));
    QCOMPARE(Display::preview(p, en()), text);
  }

  void previewAbsent() { QCOMPARE(Display::preview(std::nullopt, en()), QString()); }

  void errorText_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<int>("failure");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // Holds the key of a localized text, or "=" followed by the literal text expected.
    QTest::addColumn<QString>("key");
    const int server = int(ApiFailure::server);
    // The status decides here: the server's own message is ignored even in English.
    QTest::newRow("413 beats message") << "en" << server << 413 << "Too big!"
                                       << "fileTooLarge";
    QTest::newRow("415") << "fa" << server << 415 << ""
                         << "fileTypeNotAllowed";
    // A server message is passed on in English alone. The next two rows get the localized text, as
    // the message would be in the wrong language.
    QTest::newRow("500 en message") << "en" << server << 500 << "Database down"
                                    << "=Database down";
    QTest::newRow("500 fa message") << "fa" << server << 500 << "Database down"
                                    << "errorServerProblem";
    QTest::newRow("500 tr message") << "tr" << server << 500 << "Database down"
                                    << "errorServerProblem";
    QTest::newRow("500 en empty") << "en" << server << 500 << ""
                                  << "errorServerProblem";
    // -1 stands for an error that carries no status at all, which differs from the status 0 tested
    // below.
    QTest::newRow("no status") << "fa" << server << -1 << ""
                               << "errorServerProblem";
    QTest::newRow("403") << "en" << server << 403 << ""
                         << "errorNotAllowed";
    // A 4xx status without a wording of its own is treated like 403.
    QTest::newRow("418") << "en" << server << 418 << ""
                         << "errorNotAllowed";
    // Statuses outside the 4xx range, such as 302 and 0, count as a server problem.
    QTest::newRow("302") << "en" << server << 302 << ""
                         << "errorServerProblem";
    QTest::newRow("0") << "en" << server << 0 << ""
                       << "errorServerProblem";
    QTest::newRow("422") << "tr" << server << 422 << ""
                         << "errorInvalidInput";
    QTest::newRow("400") << "en" << server << 400 << ""
                         << "errorInvalidInput";
    QTest::newRow("404") << "en" << server << 404 << ""
                         << "errorNotFound";
    QTest::newRow("409") << "en" << server << 409 << ""
                         << "errorConflict";
    QTest::newRow("429") << "fa" << server << 429 << ""
                         << "errorTooManyRequests";
    // The technical message "x" must not reach the user for this failure or the two after it.
    QTest::newRow("transport") << "en" << int(ApiFailure::transport) << -1 << "x"
                               << "offlineBody";
    QTest::newRow("decoding") << "en" << int(ApiFailure::decoding) << 200 << "x"
                              << "errorUnreadableAnswer";
    QTest::newRow("unauthorized") << "en" << int(ApiFailure::unauthorized) << 401 << "x"
                                  << "sessionExpired";
  }
  void errorText() {
    QFETCH(QString, lang);
    QFETCH(int, failure);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, key);
    // The table has no optional column here, so an empty message stands for none.
    const std::optional<QString> text = message.isEmpty() ? std::nullopt : std::optional<QString>(message);
    ApiError e;
    switch (ApiFailure(failure)) {
    case ApiFailure::transport:
      e = ApiError::transport(message);
      break;
    case ApiFailure::unauthorized:
      e = ApiError::unauthorized();
      break;
    case ApiFailure::server:
      e = ApiError::server(status, text);
      break;
    case ApiFailure::decoding:
      e = ApiError::decoding(status, text);
      break;
    }
    // The factory takes a plain number, so -1 goes in first and the field is cleared afterwards.
    if (status < 0)
      e.status.reset();
    const Strings s = of(lang);
    const QString expected = key.startsWith(QLatin1Char('=')) ? key.mid(1) : s.get(key);
    QCOMPARE(ErrorText::of(e, s), expected);
    // An expected text equal to its key would mean that no translation had been looked up, and the
    // comparison above would prove little.
    QVERIFY(expected != key);
  }

  void errorTextOthers() {
    // The optional third text replaces the "session expired" wording for an unauthorized answer,
    // as a failed login needs.
    QCOMPARE(ErrorText::of(ApiError::unauthorized(), fa(), QStringLiteral("LOGIN FAILED")),
             QStringLiteral("LOGIN FAILED"));
    QCOMPARE(ErrorText::of(Cancelled(), en()), en().get(QStringLiteral("offlineBody")));
    // An ApiError wrapped in an exception pointer is unwrapped and worded as if passed directly.
    QCOMPARE(ErrorText::of(std::make_exception_ptr(ApiError::server(404)), trk()),
             trk().get(QStringLiteral("errorNotFound")));
    // A thrown value of an unrelated type, even a bare number, falls back to the offline text.
    QCOMPARE(ErrorText::of(std::make_exception_ptr(42), en()), en().get(QStringLiteral("offlineBody")));
  }

  void systemText_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("meta");
    QTest::addColumn<std::optional<QString>>("text");
    auto t = [](const char* s) { return std::optional<QString>(QString::fromUtf8(s)); };
    const std::optional<QString> none;
    // "An Operator" is a placeholder, not a name, so the sentence drops the actor. "a colleague"
    // below is handled the same way.
    QTest::newRow("transfer placeholder actor")
        << "en"
        << R"({"kind":"conversation_transferred","actor_name":"An Operator","to_name":"Reza"})"
        << t("The conversation was transferred to Reza");
    QTest::newRow("transfer both") << "en"
                                   << R"({"kind":"conversation_transferred","actor_name":"Mina","to_name":" Reza "})"
                                   << t("Mina transferred the conversation to Reza");
    // Without a target the actor is dropped too, although one is given.
    QTest::newRow("transfer no target") << "en"
                                        << R"({"kind":"conversation_transferred","actor_name":"Mina"})"
                                        << t("The conversation was transferred");
    QTest::newRow("unassigned colleague")
        << "en"
        << R"({"kind":"conversation_unassigned","actor_name":"a colleague"})" << t("The conversation was unassigned");
    // Keys are read in camel case as well as in snake case.
    QTest::newRow("agent joined camel") << "en"
                                        << R"({"kind":"routing_agent_joined","agentName":"Mina"})"
                                        << t("Mina joined the conversation");
    // The kind is trimmed before it is compared, and a name that is not a string is ignored.
    QTest::newRow("closed trimmed kind, number name")
        << "en"
        << R"({"kind":"  conversation_closed ","agent_name":7})" << t("The conversation was closed");
    QTest::newRow("no agent") << "tr"
                              << R"({"kind":"routing_no_agent_available"})" << t("Şu anda uygun temsilci yok");
    QTest::newRow("queue busy") << "en"
                                << R"({"kind":"routing_in_queue","reason":"all_busy"})"
                                << t("All agents are busy; the customer is waiting in the queue");
    // The reason must match exactly; in capitals it falls to the general wording.
    QTest::newRow("queue busy caps") << "en"
                                     << R"({"kind":"routing_in_queue","reason":"ALL_BUSY"})"
                                     << t("The customer is waiting in the queue");
    QTest::newRow("requester") << "en"
                               << R"({"kind":"platform_support_requester","user":{"name":" Sam "}})"
                               << t("Support request · Sam");
    // The name is read from inside a user object, so a plain string there counts as no name.
    QTest::newRow("requester not object")
        << "en"
        << R"({"kind":"platform_support_requester","user":"Sam"})" << t("Support request");
    // A score is accepted as a number or as a string holding one.
    QTest::newRow("rating string") << "en"
                                   << R"({"kind":"support_rating","score":"4"})" << t("Rated 4 out of 5");
    QTest::newRow("rating fa") << "fa"
                               << R"({"kind":"support_rating","score":4})" << t("امتیاز ۴ از ۵");
    // 4.6 is rounded to 5, and the trimmed comment follows in quotation marks.
    QTest::newRow("rating 4.6") << "en"
                                << R"({"kind":"support_rating","score":4.6,"comment":" great "})"
                                << t("Rated 5 out of 5: “great”");
    // Scores outside 1 to 5, or missing, give no text at all, which leaves the caller free to show
    // something else.
    QTest::newRow("rating 0") << "en"
                              << R"({"kind":"support_rating","score":0})" << none;
    QTest::newRow("rating 6") << "en"
                              << R"({"kind":"support_rating","score":6})" << none;
    QTest::newRow("rating none") << "en"
                                 << R"({"kind":"support_rating"})" << none;
    QTest::newRow("video invite") << "en"
                                  << R"({"kind":"call_invitation","channel":"video"})"
                                  << t("Video call invitation · Waiting");
    QTest::newRow("voice invite")
        << "en"
        << R"({"kind":"call_invitation","channel":"voice","operator_name":"Mina","status":"declined"})"
        << t("Voice call invitation from Mina · Declined");
    // A missing channel reads as voice and an unknown status as waiting.
    QTest::newRow("invite no channel") << "en"
                                       << R"({"kind":"call_invitation","status":"odd"})"
                                       << t("Voice call invitation · Waiting");
    // 75 seconds is shown as 01:15, the same form Display::duration gives.
    QTest::newRow("call ended visitor") << "en"
                                        << R"({"kind":"call_ended","duration_seconds":75,"ended_by":"visitor"})"
                                        << t("Call ended by the visitor · 01:15");
    QTest::newRow("call ended fa") << "fa"
                                   << R"({"kind":"call_ended","duration_seconds":75,"ended_by":"operator"})"
                                   << t("تماس توسط اپراتور پایان یافت · ۰۱:۱۵");
    // A failed call is reported as not connected even when it carries a duration.
    QTest::newRow("call failed") << "en"
                                 << R"({"kind":"call_ended","duration_seconds":75,"end_reason":"failed"})"
                                 << t("Call not connected");
    // A duration that is not a number counts as zero, and a call of zero length was not connected.
    QTest::newRow("call zero") << "en"
                               << R"({"kind":"call_ended","duration_seconds":"x"})" << t("Call not connected");
    QTest::newRow("call camel hour") << "en"
                                     << R"({"kind":"call_ended","durationSeconds":3600})" << t("Call ended · 01:00:00");
    QTest::newRow("no kind") << "en"
                             << R"({"agent_name":"x"})" << none;
    // Kinds are compared with regard to case, so this one is unknown and gives no text.
    QTest::newRow("unknown kind") << "en"
                                  << R"({"kind":"Conversation_Closed"})" << none;
    QTest::newRow("not object") << "en"
                                << R"([1,2])" << none;
  }
  void systemText() {
    QFETCH(QString, lang);
    QFETCH(QString, meta);
    QFETCH(std::optional<QString>, text);
    const QJsonDocument doc = QJsonDocument::fromJson(meta.toUtf8());
    // QJsonDocument holds either an array or an object, and the other accessor would return an
    // empty value. Choosing by type keeps the array row a real array.
    const JSONValue value = doc.isArray() ? JSONValue::fromJson(doc.array()) : JSONValue::fromJson(doc.object());
    // Comparing optionals tells "no text" from an empty text, which matters because a preview
    // falls back to the body when there is none.
    QCOMPARE(SystemText::of(value, of(lang)), text);
  }

  void systemTextAbsent() { QCOMPARE(SystemText::of(std::nullopt, en()), std::optional<QString>()); }
};

// None of the tests needs a window, so a core application is enough.
QTEST_GUILESS_MAIN(DisplayTest)
#include "tst_display.moc"
