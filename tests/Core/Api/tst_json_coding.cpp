/*
 * Pins down the rules by which JSON becomes records and records become JSON again. Most tests
 * decode a small Probe record that has a field for each rule, and compare either the value or the
 * error's kind and path; others use real records, or walk the parsed document itself. Where
 * free-form values or shared texts are concerned, Qt's own JSON reader serves as the reference.
 * Many rows feed both directions, so a change to reading usually needs a matching change to
 * writing.
 */
#include "Core/Api/JSON.h"
#include "Core/Api/JSONDocument.h"
#include "Core/Api/Records/CallSession.h"
#include "Core/Api/Records/Conversation.h"
#include "Core/Api/Records/Session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <thread>
#include <vector>

// Every rule once, over every kind the rules name.
struct Probe {
  // The one required field, which is why nearly every Probe input in these tests carries an id.
  QString id;
  std::optional<qint64> count; // a strict integer
  std::optional<double> ratio;
  std::optional<bool> flag;
  std::optional<QString> note;
  std::optional<QDateTime> at;
  std::optional<QStringList> words;
  std::optional<QMap<QString, qint64>> totals;
  std::optional<JSONValue> extra;
  // A tolerant field has no empty state: input of the wrong kind leaves this default in place, and
  // the default is written out like any other value.
  QString label = QStringLiteral("default");
  std::optional<qint64> lenientCount;

  // The order of this list is the order in which fields are read, and so decides which error is
  // reported when several fields are bad. Each entry ties a key, in its camel-case spelling, to a
  // member and to the rule for reading it.
  static constexpr auto fields() {
    using P = Probe;
    return std::tuple{JSON::required("id", &P::id),
                      JSON::optional("count", &P::count),
                      JSON::optional("ratio", &P::ratio),
                      JSON::optional("flag", &P::flag),
                      JSON::optional("note", &P::note),
                      JSON::optional("at", &P::at),
                      JSON::optional("words", &P::words),
                      JSON::optional("totals", &P::totals),
                      JSON::optional("extra", &P::extra),
                      JSON::tolerant("label", &P::label),
                      JSON::lenient<LenientValue::Integer>("lenientCount", &P::lenientCount)};
  }
  VANTIK_RECORD(Probe)
};
VANTIK_DEFINE_RECORD(Probe)

namespace {
// Converting to UTC first lets dates written in different zones be compared as text.
QString isoMs(const QDateTime& d) { return d.toUTC().toString(Qt::ISODateWithMs); }
// Gives "ok", or the error's kind and path with a blank between them. A failure at the top level
// has an empty path, so its text ends in that blank.
QString decodeError(const QByteArray& json, QStringView root = {}) {
  try {
    JSON::decode<Probe>(json, root);
  } catch (const JSON::DecodingError& e) {
    return JSON::decodingKindName(e.kind()) + u' ' + e.path();
  }
  return QStringLiteral("ok");
}
} // namespace

class JSONCodingTest : public QObject {
  Q_OBJECT

private slots:
  // A key with no underscore between pieces passes unchanged. Otherwise the pieces are
  // lower-cased, each later one gets a capital first letter, and underscores at either end stay
  // where they are.
  void keyConversion_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("snake") << "workspace_id"
                           << "workspaceId";
    QTest::newRow("camel passes") << "workspaceId"
                                  << "workspaceId";
    QTest::newRow("cc prefix") << "cc_voice_enabled"
                               << "ccVoiceEnabled";
    QTest::newRow("capitals") << "WORKSPACE_ID"
                              << "workspaceId";
    // There is nothing to split here, so not even the capital is touched; compare WORKSPACE_ID
    // above, which has two pieces.
    QTest::newRow("capital single piece stays") << "WorkspaceId"
                                                << "WorkspaceId";
    // The second piece is "messageAt", and lower-casing it before the capital is put back loses
    // the inner A.
    QTest::newRow("camel with underscore") << "last_messageAt"
                                           << "lastMessageat";
    QTest::newRow("leading underscore") << "_id"
                                        << "_id";
    // The two leading underscores and the trailing one are set aside, "workspace_id" is converted,
    // and then they are put back.
    QTest::newRow("leading and trailing kept") << "__workspace_id_"
                                               << "__workspaceId_";
    // The empty piece between two underscores is skipped and leaves no trace in the result.
    QTest::newRow("run of underscores") << "a__b"
                                        << "aB";
    QTest::newRow("underscores only") << "___"
                                      << "___";
    QTest::newRow("empty") << ""
                           << "";
    // Letter case is changed outside ASCII too: the first piece is lowered as a whole, and the
    // second gets an accented capital.
    QTest::newRow("unicode pieces") << "\u00c9COLE_\u00e9l\u00e8ve"
                                    << "\u00e9cole\u00c9l\u00e8ve";
  }
  void keyConversion() {
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QCOMPARE(JSON::convertKey(key), expected);
  }

  void keysFillRecordKeys_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("workspaceId"); // "!" + error when it fails
    QTest::newRow("snake") << QByteArray(R"({"id":"c","workspace_id":"w","status":"s"})") << "w";
    QTest::newRow("camel") << QByteArray(R"({"id":"c","workspaceId":"w","status":"s"})") << "w";
    QTest::newRow("capitals") << QByteArray(R"({"id":"c","WORKSPACE_ID":"w","status":"s"})") << "w";
    // The raw string hands the escape to the reader untouched. It stands for "s", so keys must be
    // unescaped before they are matched.
    QTest::newRow("escaped key") << QByteArray(R"({"id":"c","work\u0073pace_id":"w","status":"s"})") << "w";
    // WorkspaceId passes through conversion unchanged and differs from workspaceId in its first
    // letter, so the required key counts as missing.
    QTest::newRow("capital W is another key")
        << QByteArray(R"({"id":"c","WorkspaceId":"w","status":"s"})") << "!keyNotFound workspaceId";
    // The exact spelling comes second in the input and still wins, so the choice does not simply
    // fall to the first match.
    QTest::newRow("exact spelling wins")
        << QByteArray(R"({"id":"c","workspace_id":"snake","workspaceId":"exact","status":"s"})") << "exact";
    // Both spellings convert to workspaceId. The plain snake form is preferred although the
    // capitals come first.
    QTest::newRow("plain snake wins over other spellings")
        << QByteArray(R"({"id":"c","WORKSPACE_ID":"caps","workspace_id":"snake","status":"s"})") << "snake";
    QTest::newRow("unknown keys are ignored")
        << QByteArray(R"({"zzz":1,"id":"c","workspace_id":"w","status":"s","next_cursor":null})") << "w";
  }
  void keysFillRecordKeys() {
    QFETCH(QByteArray, json);
    QFETCH(QString, workspaceId);
    try {
      QCOMPARE(JSON::decode<Conversation>(json).workspaceId, workspaceId);
    } catch (const JSON::DecodingError& e) {
      // Failures are written with a leading '!', so a single column can hold either the expected
      // value or the expected error.
      QCOMPARE(u'!' + JSON::decodingKindName(e.kind()) + u' ' + e.path(), workspaceId);
    }
  }

  // Only a record's own keys are converted. The keys of a map or a free-form value are data:
  // "per_day" must not turn into "perDay".
  void mapAndJsonValueKeysStayAsSent() {
    const Probe p = JSON::decode<Probe>(QByteArray(R"({"id":"x","totals":{"per_day":3},"extra":{"ai_state":1}})"));
    QCOMPARE(p.totals->value("per_day"), 3);
    QVERIFY(p.extra->json().toObject().contains("ai_state"));
  }

  void parseDate_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // ISO with milliseconds in UTC, empty for none
    QTest::newRow("zulu") << "2024-05-01T10:00:00Z"
                          << "2024-05-01T10:00:00.000Z";
    // A time without a zone is taken as UTC, never as the machine's local time, so the result is
    // the same everywhere.
    QTest::newRow("space, no zone") << "2024-05-01 10:00:00"
                                    << "2024-05-01T10:00:00.000Z";
    // Ten o'clock at +03 is seven o'clock UTC, and the fraction .123456 is cut to 123
    // milliseconds.
    QTest::newRow("short zone, long fraction") << "2024-05-01T10:00:00.123456+03"
                                               << "2024-05-01T07:00:00.123Z";
    QTest::newRow("date only") << "2024-05-01"
                               << "2024-05-01T00:00:00.000Z";
    QTest::newRow("fraction without zone") << "2024-05-01T10:00:00.5"
                                           << "2024-05-01T10:00:00.500Z";
    // The digits are a decimal fraction, not a count: .12 means 120 milliseconds, not 12.
    QTest::newRow("two fraction digits") << "2024-05-01T10:00:00.12"
                                         << "2024-05-01T10:00:00.120Z";
    // Rounding would give .124 here; in the next row it would even carry over into the next
    // second.
    QTest::newRow("seven digits cut, not rounded") << "2024-05-01T10:00:00.1239999Z"
                                                   << "2024-05-01T10:00:00.123Z";
    QTest::newRow("four digits with full zone") << "2024-05-01T10:00:00.9999+03:00"
                                                << "2024-05-01T07:00:00.999Z";
    QTest::newRow("full zone") << "2024-05-01T10:00:00+03:30"
                               << "2024-05-01T06:30:00.000Z";
    QTest::newRow("negative short zone") << "2024-05-01 10:00:00-05"
                                         << "2024-05-01T15:00:00.000Z";
    QTest::newRow("blanks trimmed") << " \t2024-05-01T10:00:00Z "
                                    << "2024-05-01T10:00:00.000Z";
    // Trimming covers blanks beyond ASCII, here a no-break space in front and an ideographic space
    // behind. A line break is not among them, as a later row shows.
    QTest::newRow("unicode blanks trimmed") << "\u00a02024-05-01\u3000"
                                            << "2024-05-01T00:00:00.000Z";
    // Digits of another script pass only because they come after the third fraction digit and are
    // cut away. In the date itself they make the text unreadable, as the last row shows.
    QTest::newRow("fraction cut across other digits") << "2024-05-01T10:00:00.123\u06F4\u06F5Z"
                                                      << "2024-05-01T10:00:00.123Z";
    QTest::newRow("leap day") << "2024-02-29"
                              << "2024-02-29T00:00:00.000Z";
    QTest::newRow("no seconds") << "2024-05-01T10:00"
                                << "";
    QTest::newRow("zone without colon") << "2024-05-01T10:00:00+0330"
                                        << "";
    QTest::newRow("line break not trimmed") << "2024-05-01T10:00:00Z\n"
                                            << "";
    QTest::newRow("no such day") << "2023-02-29"
                                 << "";
    QTest::newRow("no such month") << "2024-13-01T00:00:00Z"
                                   << "";
    // Qt can read 24:00 as the start of the next day; here it is refused.
    QTest::newRow("hour 24") << "2024-05-01T24:00:00Z"
                             << "";
    QTest::newRow("lower-case t") << "2024-05-01t10:00:00Z"
                                  << "";
    QTest::newRow("word") << "yesterday"
                          << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blanks") << "   "
                            << "";
    QTest::newRow("persian digits") << "\u06F2\u06F0\u06F2\u06F4-05-01"
                                    << "";
  }
  void parseDate() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const std::optional<QDateTime> d = JSON::parseDate(text);
    QCOMPARE(d ? isoMs(*d) : QString(), expected);
    // The same text inside a record takes the same road as the document's bytes.
    const QByteArray json =
        "{\"id\":\"x\",\"at\":" + QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1);
    // Qt writes the text as a one-element array so that it is escaped properly. The opening
    // bracket was cut off above, and here the closing one is replaced by the brace that ends the
    // record.
    const QByteArray record = json.left(json.size() - 1) + "}";
    // An optional date may be absent or null, but one that is present and unreadable is an error,
    // not an empty field.
    if (expected.isEmpty())
      QCOMPARE(decodeError(record), QStringLiteral("dataCorrupted at"));
    else
      QCOMPARE(isoMs(*JSON::decode<Probe>(record).at), expected);
  }

  void numberDates_data() {
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<QString>("expected");
    QTest::newRow("seconds") << QByteArray("1.7e9") << "2023-11-14T22:13:20.000Z";
    QTest::newRow("milliseconds") << QByteArray("1.7e12") << "2023-11-14T22:13:20.000Z";
    // The limit itself still counts as seconds; only a larger number is read as milliseconds.
    // Without the next row, a limit that is off by one would go unnoticed.
    QTest::newRow("exactly 1e10 is seconds") << QByteArray("1e10") << "2286-11-20T17:46:40.000Z";
    // Read as milliseconds this is 10,000,000.001 seconds, or 115 days, 17:46:40.001 after the
    // epoch.
    QTest::newRow("above 1e10 is milliseconds") << QByteArray("10000000001") << "1970-04-26T17:46:40.001Z";
    QTest::newRow("fraction of seconds") << QByteArray("1714557600.123") << "2024-05-01T10:00:00.123Z";
    QTest::newRow("epoch") << QByteArray("0") << "1970-01-01T00:00:00.000Z";
    QTest::newRow("before 1970") << QByteArray("-86400") << "1969-12-31T00:00:00.000Z";
  }
  void numberDates() {
    QFETCH(QByteArray, number);
    QFETCH(QString, expected);
    // The number is spliced in as text, so the reader meets exactly the spelling in the row,
    // exponent included.
    const Probe p = JSON::decode<Probe>(R"({"id":"x","at":)" + number + "}");
    QCOMPARE(isoMs(*p.at), expected);
    QCOMPARE(JSON::encode(p).toObject().value("at").toString(), expected);
  }

  // These instants lie outside the years 0000 to 9999, which four-digit ISO text can express, or
  // were reached from text that a zone offset pushes outside them.
  void datesBeyondTheTextForm_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("ms");
    QTest::newRow("year 10000, milliseconds") << QByteArray("253402300800000") << qint64(253402300800000);
    QTest::newRow("year 33658, milliseconds") << QByteArray("1e15") << qint64(1000000000000000);
    QTest::newRow("2^62 milliseconds") << QByteArray("4611686018427387904") << qint64(4611686018427387904);
    // One second before the year 0 begins. Its size is far above 1e10, yet it is read as seconds,
    // so the limit applies to the signed value.
    QTest::newRow("before year 0, seconds") << QByteArray("-62167219201") << qint64(-62167219201000);
    QTest::newRow("before year 0, a fraction") << QByteArray("-62167219200.5") << qint64(-62167219200500);
    QTest::newRow("far past, awkward seconds") << QByteArray("-8765432109876.543") << qint64(-8765432109876543);
    // The nearest double to this instant's seconds reads back one millisecond off.
    QTest::newRow("far past, seconds that round badly")
        << QByteArray("-4463279126692.1064") << qint64(-4463279126692107);
    // At this size neighbouring doubles are 1024 apart, so the product with 1000 lands on the
    // nearest one instead of a round number.
    QTest::newRow("farther past, in seconds") << QByteArray("-8.999999999999871e15") << qint64(-8999999999999870976);
    // A number too large for a 64-bit count is held at the limit instead of wrapping round. The
    // limit is 2^63 - 1024, the largest double below 2^63, with either sign.
    QTest::newRow("past what a date holds") << QByteArray("-1e300") << qint64(-9223372036854774784);
    QTest::newRow("future past what a date holds") << QByteArray("1e300") << qint64(9223372036854774784);
    // Midnight at the start of year 0 in a zone one minute ahead is 60 seconds earlier in UTC:
    // -62167219200000 - 60000 = -62167219260000.
    QTest::newRow("text a minute before year 0")
        << QByteArray(R"("0000-01-01T00:00:00+00:01")") << qint64(-62167219260000);
  }
  void datesBeyondTheTextForm() {
    QFETCH(QByteArray, value);
    QFETCH(qint64, ms);
    const Probe p = JSON::decode<Probe>(R"({"id":"x","at":)" + value + "}");
    QVERIFY(p.at && p.at->isValid());
    QCOMPARE(p.at->toMSecsSinceEpoch(), ms);
    // The cache writes such a date as a number, and reads back the same instant.
    const QJsonObject cached = JSON::encode(p).toObject();
    QVERIFY(cached.value("at").isDouble());
    // Going through bytes and not just the object also checks that the printed number has enough
    // digits to come back to the same millisecond.
    const QByteArray text = QJsonDocument(cached).toJson(QJsonDocument::Compact);
    const Probe back = JSON::decode<Probe>(text);
    QCOMPARE(back.at->toMSecsSinceEpoch(), ms);
    QCOMPARE(back, p);
  }

  void strictRules_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("required present") << QByteArray(R"({"id":"x"})") << "ok";
    // Each error kind has its own cause: keyNotFound for a missing key, valueNotFound for a null
    // where a value is needed, typeMismatch for another JSON type, and dataCorrupted for the right
    // type with an unusable value.
    QTest::newRow("required missing") << QByteArray(R"({})") << "keyNotFound id";
    QTest::newRow("required null") << QByteArray(R"({"id":null})") << "valueNotFound id";
    QTest::newRow("required of another kind") << QByteArray(R"({"id":1})") << "typeMismatch id";
    QTest::newRow("optional null") << QByteArray(R"({"id":"x","note":null})") << "ok";
    QTest::newRow("optional text holding 5") << QByteArray(R"({"id":"x","note":5})") << "typeMismatch note";
    QTest::newRow("flag from 1") << QByteArray(R"({"id":"x","flag":1})") << "typeMismatch flag";
    QTest::newRow("flag from text") << QByteArray(R"({"id":"x","flag":"true"})") << "typeMismatch flag";
    QTest::newRow("number from text") << QByteArray(R"({"id":"x","ratio":"1.5"})") << "typeMismatch ratio";
    QTest::newRow("number a double cannot hold") << QByteArray(R"({"id":"x","ratio":1e999})") << "dataCorrupted ratio";
    // What counts is the value, not the spelling: 3.0 is whole and passes, 3.5 is not and fails.
    QTest::newRow("integer 3.0") << QByteArray(R"({"id":"x","count":3.0})") << "ok";
    QTest::newRow("integer 3.5") << QByteArray(R"({"id":"x","count":3.5})") << "dataCorrupted count";
    QTest::newRow("integer from text") << QByteArray(R"({"id":"x","count":"3"})") << "typeMismatch count";
    // 1e19 is whole, but above the 64-bit limit of about 9.22e18.
    QTest::newRow("integer out of range") << QByteArray(R"({"id":"x","count":1e19})") << "dataCorrupted count";
    // A list element is named by its position, counted from zero, and a map value by its key after
    // a dot.
    QTest::newRow("list element of another kind")
        << QByteArray(R"({"id":"x","words":["a",2]})") << "typeMismatch words[1]";
    QTest::newRow("list null element") << QByteArray(R"({"id":"x","words":["a",null]})") << "valueNotFound words[1]";
    QTest::newRow("list from object") << QByteArray(R"({"id":"x","words":{}})") << "typeMismatch words";
    QTest::newRow("map value of another kind")
        << QByteArray(R"({"id":"x","totals":{"a":1,"b":"2"}})") << "typeMismatch totals.b";
    QTest::newRow("date word") << QByteArray(R"({"id":"x","at":"yesterday"})") << "dataCorrupted at";
    QTest::newRow("date null") << QByteArray(R"({"id":"x","at":null})") << "ok";
    QTest::newRow("date flag") << QByteArray(R"({"id":"x","at":true})") << "typeMismatch at";
    QTest::newRow("json value any kind") << QByteArray(R"({"id":"x","extra":[1,"a",{"b":null}]})") << "ok";
    // The error stops at the record's field: it names "extra", not the place inside it, and its
    // kind is typeMismatch, unlike the dataCorrupted of a plain number field.
    QTest::newRow("json value with a number too large")
        << QByteArray(R"({"id":"x","extra":{"a":[1e999]}})") << "typeMismatch extra";
    QTest::newRow("json value with a number too large deep down")
        << QByteArray(R"({"id":"x","extra":[{"a":{"b":[0,-1e400]}}]})") << "typeMismatch extra";
    QTest::newRow("json value with a number too large beside a lone surrogate")
        << QByteArray(R"({"id":"x","extra":{"s":"\ud800","a":1e999}})") << "typeMismatch extra";
    // A number too small for a double is accepted, unlike one that is too large.
    QTest::newRow("json value with a tiny number") << QByteArray(R"({"id":"x","extra":{"a":1e-400}})") << "ok";
    QTest::newRow("tolerant of another kind") << QByteArray(R"({"id":"x","label":7})") << "ok";
    // The oversized number would fail a free-form field, but a lenient field does not fail over
    // what it holds.
    QTest::newRow("lenient of any kind") << QByteArray(R"({"id":"x","lenientCount":{"a":[1e999]}})") << "ok";
    // The failure is at the top, so the path is empty; the blank left behind it is trimmed before
    // the comparison.
    QTest::newRow("not an object") << QByteArray(R"(["x"])") << "typeMismatch";
    // In the input the bad id comes last, but fields() lists it first, so it is the one reported.
    QTest::newRow("first failure in declaration order")
        << QByteArray(R"({"lenientCount":"x","note":1,"id":2})") << "typeMismatch id";
  }
  void strictRules() {
    QFETCH(QByteArray, json);
    QFETCH(QString, outcome);
    QCOMPARE(decodeError(json).trimmed(), outcome);
  }

  void errorsNameThePath() {
    // An unreadable date shows its text as it arrived, blanks and escapes included.
    QByteArray answer = "{\"conversations\":[";
    // Three sound conversations come first, so the broken one is at index 3, and the path has to
    // say so.
    for (int i = 0; i < 3; ++i)
      answer += "{\"id\":\"c" + QByteArray::number(i) + "\",\"workspace_id\":\"w\",\"status\":\"open\"},";
    answer += R"({"id":"c3","workspace_id":"w","status":"open","created_at":" next été "}]})";
    try {
      // The object's first node is its key and the next one is the list. The document is a
      // temporary that lives until the end of this statement, long enough for the decoding. The
      // second argument is where the error path starts.
      JSON::decode<QList<Conversation>>(JSON::Document::parse(answer)->root().first().next(), u"conversations");
      QFAIL("decoded");
    } catch (const JSON::DecodingError& e) {
      QCOMPARE(e.path(), QStringLiteral("conversations[3].createdAt"));
      QCOMPARE(e.kind(), JSON::DecodingError::Kind::dataCorrupted);
      // Two blanks follow "date": one belongs to the message, the other is the first character of
      // the value itself.
      QCOMPARE(e.description(),
               QStringLiteral("dataCorrupted at conversations[3].createdAt: Unreadable date  next \u00e9t\u00e9 "));
      QCOMPARE(QString::fromUtf8(e.what()), e.description());
    }
    try {
      JSON::decode<Probe>(QByteArray(R"({"id":"x","at":"yesterday"})"));
      QFAIL("decoded");
    } catch (const JSON::DecodingError& e) {
      QCOMPARE(e.description(), QStringLiteral("dataCorrupted at at: Unreadable date yesterday"));
    }
    // Other failures never show the value.
    try {
      // The path runs through a list position and a nested record, and gives the record's key
      // callSession where the input has call_session.
      JSON::decode<QList<QueueEntry>>(QByteArray(R"([{"id":"q","call_session_id":"s","call_session":{"state":"x"}}])"),
                                      u"queue");
      QFAIL("decoded");
    } catch (const JSON::DecodingError& e) {
      QCOMPARE(e.description(), QStringLiteral("keyNotFound at queue[0].callSession.id: no value for a required key"));
    }
    try {
      JSON::decode<User>(QByteArray(R"({"id":"u","email_verified":"yes-secret"})"));
      QFAIL("decoded");
    } catch (const JSON::DecodingError& e) {
      // The message names the two kinds and leaves out the text that was found.
      QCOMPARE(e.description(), QStringLiteral("typeMismatch at emailVerified: expected a flag but found a text"));
    }
  }

  void encodedForm() {
    // Half past the second at +03 turns into 07:00:00.500 UTC in the output.
    const Probe p = JSON::decode<Probe>(QByteArray(R"({"id":"x","at":"2024-05-01 10:00:00.5+03","words":[]})"));
    const QJsonObject o = JSON::encode(p).toObject();
    QCOMPARE(o.value("id"), QJsonValue("x"));
    QVERIFY(!o.contains("note"));                         // optional none left out
    QCOMPARE(o.value("words"), QJsonValue(QJsonArray())); // an empty list is a value
    QVERIFY(o.contains("lenientCount"));                  // lenient none written as null
    QVERIFY(o.value("lenientCount").isNull());
    QCOMPARE(o.value("label"), QJsonValue("default")); // a tolerant default is a value
    QCOMPARE(o.value("at"), QJsonValue("2024-05-01T07:00:00.500Z"));
    // The round trip has to accept what the encoder wrote, including the null for the lenient
    // field.
    QCOMPARE(JSON::decode<Probe>(o), p);
  }

  void optionalNoneDiffersFromEmptyText() {
    const Probe none = JSON::decode<Probe>(QByteArray(R"({"id":"x"})"));
    const Probe empty = JSON::decode<Probe>(QByteArray(R"({"id":"x","note":""})"));
    QVERIFY(!(none == empty));
    // Unequal values may share a hash in general; this checks that the hash takes in whether the
    // text is present and does not treat none as empty.
    QVERIFY(qHash(none, 1) != qHash(empty, 1));
  }

  // One id has a single accented letter, the other an "e" followed by a combining accent. They
  // compare equal, so they must hash alike too, or a hash table could hold both.
  void textsCompareUnderCanonicalEquivalence() {
    const Probe a = JSON::decode<Probe>(QByteArray("{\"id\":\"caf\u00e9\"}"));
    const Probe b = JSON::decode<Probe>(QByteArray("{\"id\":\"cafe\\u0301\"}"));
    QVERIFY(a == b);
    QCOMPARE(qHash(a, 5), qHash(b, 5));
  }

  // A record can be read from bytes or from a value Qt has already parsed. The input includes a
  // count sent as text, so both ways must treat it alike.
  void decoderFromQJsonValueAgreesWithBytes() {
    const QByteArray bytes = R"({"id":"c","workspace_id":"w","status":"open","unread_count":"2","tags":["a"]})";
    const Conversation fromBytes = JSON::decoder().decode<Conversation>(bytes);
    const Conversation fromValue = JSON::decoder().decode<Conversation>(QJsonDocument::fromJson(bytes).object());
    QVERIFY(fromBytes == fromValue);
    // Required keys are missing here; tryDecode answers with an empty result where decode would
    // throw.
    QVERIFY(!JSON::tryDecode<Conversation>(QByteArray(R"({"id":"c"})")));
    QVERIFY(JSON::tryDecode<Conversation>(bytes));
  }

  void malformedJson_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("blank") << QByteArray("  ");
    QTest::newRow("open object") << QByteArray("{");
    QTest::newRow("trailing comma") << QByteArray("[1,]");
    QTest::newRow("member without value") << QByteArray(R"({"a":})");
    QTest::newRow("member without colon") << QByteArray(R"({"a" 1})");
    QTest::newRow("unquoted key") << QByteArray("{a:1}");
    QTest::newRow("bad literal") << QByteArray("tru");
    QTest::newRow("leading zero") << QByteArray("01");
    QTest::newRow("bare point") << QByteArray("1.");
    QTest::newRow("bare exponent") << QByteArray("1e");
    QTest::newRow("minus alone") << QByteArray("-");
    QTest::newRow("plus sign") << QByteArray("+1");
    QTest::newRow("bad escape") << QByteArray(R"("\x")");
    QTest::newRow("short unicode escape") << QByteArray(R"("\u12")");
    // This string is not raw, so the text contains a real line break byte, which JSON allows only
    // as an escape.
    QTest::newRow("raw line break in text") << QByteArray("\"a\nb\"");
    QTest::newRow("unterminated text") << QByteArray("\"abc");
    QTest::newRow("two values") << QByteArray("[1] 2");
    // The brackets balance, so the nesting depth of 600 is the only thing that can make this fail.
    QTest::newRow("too deep") << QByteArray(600, '[') + QByteArray(600, ']');
  }
  void malformedJson() {
    QFETCH(QByteArray, json);
    // The two entries report the same fault differently: parse() returns nothing, decode() throws.
    QVERIFY(!JSON::Document::parse(json));
    try {
      JSON::decode<JSONValue>(json);
      QFAIL("decoded");
    } catch (const JSON::DecodingError& e) {
      QCOMPARE(e.kind(), JSON::DecodingError::Kind::dataCorrupted);
    }
  }

  void documentTexts_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QByteArray(R"("abc")") << "abc";
    QTest::newRow("utf-8") << QByteArray("\"\u0633\u0644\u0627\u0645 \u00e7\"") << "\u0633\u0644\u0627\u0645 \u00e7";
    QTest::newRow("escapes") << QByteArray(R"("a\"b\\c\/d\b\f\n\r\t")") << "a\"b\\c/d\b\f\n\r\t";
    QTest::newRow("unicode escape") << QByteArray(R"("\u00e9\u0645")") << "\u00e9\u0645";
    // The two escapes are halves of one character and must be joined into a single code point.
    QTest::newRow("surrogate pair") << QByteArray(R"("\ud83d\ude00")") << QString::fromUtf8("\xF0\x9F\x98\x80");
    // Half a pair on its own becomes the replacement character, and the text after it is still
    // read.
    QTest::newRow("lone surrogate") << QByteArray(R"("\ud83dx")") << "\ufffdx";
  }
  void documentTexts() {
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    const std::optional<JSON::Document> doc = JSON::Document::parse(json);
    QVERIFY(doc);
    QCOMPARE(doc->root().string(), expected);
  }

  // Texts that repeat from record to record are read once and shared; every one still reads as
  // written, whatever it shares a slot with: look-alikes of one length that differ inside,
  // escaped and plain spellings of one text, non-ASCII texts, empty ones, long ones.
  void repeatedTextsReadAsWritten() {
    const QStringList pool{"open",
                           "opem",
                           "pending",
                           "a\\u00e9b",
                           "a\u00e9b",
                           "\u0633\u0644",
                           "سلام",
                           "",
                           "ws-demo-0001",
                           "ws-demo-0002",
                           "ws-dEmo-0001",
                           "x\\ny",
                           "x\\/y",
                           "x/y",
                           "Tehran",
                           "Mehmet Yılmaz",
                           "a long text of forty bytes, past the limit"};
    QByteArray json = "[";
    // For the pool, the index (i * 7) % 17 jumps about instead of running in order: i = 1 picks
    // entry 7, the empty text, and i = 2 picks entry 14, "Tehran". Since 7 and 17 share no factor,
    // no entry is left out in the long run.
    for (int i = 0; i < 3000; ++i) {
      if (i)
        json += ',';
      // Every third cut from an id, mostly seen once, of the lengths the pool has.
      const QString text = i % 3 == 0 ? QStringLiteral("id-%1").arg(i, 8, 10, QLatin1Char('0')).left(4 + i % 9)
                                      : pool[(i * 7) % pool.size()];
      // The text is put between quotes without escaping, so a new pool entry must already be valid
      // inside a JSON string.
      json += '"' + text.toUtf8() + '"';
    }
    json += ']';
    const QStringList ours = JSON::decode<QStringList>(json);
    const QJsonArray qt = QJsonDocument::fromJson(json).array();
    // The sizes are compared first because the loop below indexes both lists by the length of
    // ours.
    QCOMPARE(ours.size(), qt.size());
    for (qsizetype i = 0; i < ours.size(); ++i)
      QCOMPARE(ours[i], qt[i].toString());
  }

  void jsonValuesFromAnyBytes() {
    // Invalid UTF-8 inside a free-form value is read with replacement characters, not lost.
    const Probe p = JSON::decode<Probe>(QByteArray("{\"id\":\"x\",\"extra\":{\"a\":[\"b\xff\"],\"n\":2}}"));
    QVERIFY(p.extra);
    QCOMPARE(p.extra->lookup(u"a")->elements().front().stringValue(), std::optional<QString>("b\ufffd"));
    QCOMPARE(p.extra->lookup(u"n")->numberValue(), std::optional<double>(2));
    const Probe q = JSON::decode<Probe>(QByteArray(R"({"id":"x","extra":{"a":[1,{"b":null}],"c":"d"}})"));
    // Equality of free-form values ignores the order of keys, and 1 equals 1.0.
    QCOMPARE(*q.extra, JSON::decode<JSONValue>(QByteArray(R"({"c":"d","a":[1.0,{"b":null}]})")));
  }

  // A free-form value reads as Qt's reader reads the same text, small (read from our own reading) or large (read by
  // Qt's reader in one go).
  void freeFormValuesReadAsQtReadsThem_data() {
    QTest::addColumn<QByteArray>("json");
    // The set gathers cases where two readers could part ways: negative zero, 2^53 + 1, which a
    // double cannot hold, both ends of the 64-bit range, an escaped key, a duplicate key and empty
    // containers.
    const QList<QByteArray> values{
        R"({"channel":"telegram","ai_state":"human_active","anon_code":"Q1","page_url":"https://e.com/p?q=1"})",
        R"({"n":[0,-0,1,-1,1.5,-2.25e-3,1e20,9007199254740993,-9223372036854775808,9223372036854775807,1e300]})",
        "{\"t\":[\"\\u00e9\\u062f\\ud83d\\ude00\",\"\\\\\\\"\\/\\b\\f\\n\\r\\t\",\"ı İ ğ\"],\"\\u006bey\":null,"
        "\"b\":[true,false]}",
        R"({"a":1,"a":2,"z":{"y":{"x":[[],{}]}}})",
        R"([{"id":"x"},[1,[2,[3]]],"s",null])",
        R"({})"};
    for (qsizetype i = 0; i < values.size(); ++i) {
      QTest::addRow("small %lld", qlonglong(i)) << values[i];
      // The large form is an array of 101 copies of the value, so the same content is tested on
      // both sides of the size limit.
      QByteArray large = "[";
      for (int k = 0; k < 100; ++k)
        large += values[i] + ',';
      QTest::addRow("large %lld", qlonglong(i)) << large + values[i] + ']';
    }
  }
  void freeFormValuesReadAsQtReadsThem() {
    QFETCH(QByteArray, json);
    const std::optional<JSON::Document> doc = JSON::Document::parse(json);
    QVERIFY(doc);
    QJsonValue ours;
    QVERIFY(doc->root().toJsonValue(ours));
    const QJsonDocument qt = QJsonDocument::fromJson(json);
    // The document holds either an array or an object, and has to be unwrapped before it can be
    // compared as a value.
    const QJsonValue theirs = qt.isArray() ? QJsonValue(qt.array()) : QJsonValue(qt.object());
    QCOMPARE(ours, theirs);
    const auto text = [](const QJsonValue& v) {
      return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                         : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    };
    // The printed forms are compared as well, so a difference that == lets pass would still show.
    QCOMPARE(text(ours), text(theirs));
    QCOMPARE(JSON::decode<JSONValue>(json), JSONValue::fromJson(theirs));
  }

  // A decoded free-form container is read when first asked for, and reads as it did when read at once: the
  // same value on the first and every later read, in every copy, never read at all, and encoded unread.
  void freeFormValuesReadOnFirstUse_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("metadata") << QByteArray(R"({"channel":"telegram","ai_state":"human_active","anon_code":"Q1"})");
    QTest::newRow("nested") << QByteArray(R"({"a":[1,{"b":null},[]],"c":{"d":{"e":-0.5e1}},"n":9007199254740993})");
    QTest::newRow("escapes") << QByteArray("[\"\\u00e9\\ud83d\\ude00\",\"\\\\\\\"\\n\",{\"\\u006bey\":true}]");
    QTest::newRow("invalid UTF-8") << QByteArray("{\"a\":[\"b\xff\"],\"n\":2}");
    QTest::newRow("lone surrogate") << QByteArray(R"({"s":"\ud83dx","t":["\udc00"]})");
    QTest::newRow("empty object") << QByteArray("{}");
    QTest::newRow("empty array") << QByteArray("[ ]");
  }
  void freeFormValuesReadOnFirstUse() {
    QFETCH(QByteArray, value);
    const std::optional<JSON::Document> alone = JSON::Document::parse(value);
    QVERIFY(alone);
    QJsonValue expected;
    // Reads the value in a document of its own, outside any record, to get the reference for the
    // checks below.
    QVERIFY(alone->root().toJsonValue(expected));
    const QByteArray record = R"({"id":"x","extra":)" + value + '}';

    { // never read
      // This record lives in its own scope and is encoded without its value having been asked for;
      // the eager twin differs only in holding a value that is already read.
      const Probe unread = JSON::decode<Probe>(record);
      QVERIFY(unread.extra);
      Probe eager = unread;
      eager.extra = JSONValue::fromJson(expected);
      QCOMPARE(JSON::encode(unread), JSON::encode(eager));
    }
    const Probe p = JSON::decode<Probe>(record);
    const Probe copy = p; // taken before the first read
    // The kind is asked for before the first json() call, so it has to be right while the content
    // is still unread.
    QCOMPARE(p.extra->isObject(), expected.isObject());
    QCOMPARE(p.extra->isArray(), expected.isArray());
    // Held as a reference so that its address can be compared with that of a second call.
    const QJsonValue& first = p.extra->json();
    QCOMPARE(first, expected);
    QCOMPARE(&p.extra->json(), &first); // read once
    QCOMPARE(p.extra->json(), expected);
    // The original has been read by now, but the copy was made before that and must still give the
    // same value.
    QCOMPARE(copy.extra->json(), expected);
    QCOMPARE(*p.extra, JSONValue::fromJson(expected));
    QCOMPARE(qHash(*copy.extra, 3), qHash(JSONValue::fromJson(expected), 3));
  }

  // The copies are made here, on the starting thread, while the value is still unread, and each
  // reader then asks its own copy. The readers write to separate elements of sizes, which is not
  // resized while they run, so the references stay valid.
  void freeFormValueCopiesReadOnManyThreads() {
    const Probe p = JSON::decode<Probe>(QByteArray(R"({"id":"x","extra":{"channel":"bale","list":[1,2,3]}})"));
    std::vector<std::thread> readers;
    // The start value of -1 cannot come from a reader, so a result that was never written would
    // show.
    std::vector<int> sizes(8, -1);
    for (size_t i = 0; i < sizes.size(); ++i)
      readers.emplace_back(
          [copy = *p.extra, &size = sizes[i]] { size = int(copy.lookup(u"list")->elements().size()); });
    // All readers must have finished before sizes is read.
    for (std::thread& t : readers)
      t.join();
    QCOMPARE(sizes, std::vector<int>(8, 3));
    QCOMPARE(p.extra->lookup(u"channel")->stringValue(), std::optional<QString>("bale"));
  }

  void conversationMetadataReadsAsSent() {
    const Conversation c = JSON::decode<Conversation>(QByteArray(
        R"({"id":"c1","workspace_id":"w","status":"open","metadata":{"source":"Bale","aiState":"ai_managed"}})"));
    // The channel key comes from the metadata's source and is lower-cased, from "Bale" to "bale".
    QCOMPARE(c.channelKey(), QStringLiteral("bale"));
    QCOMPARE(c.aiStateValue(), std::optional<QString>("ai_managed"));
    // The keys keep their spelling and come back sorted, not in the order sent, where source was
    // first.
    QCOMPARE(c.metadata->keys(), QStringList({"aiState", "source"}));
  }

  void documentWalk() {
    const std::optional<JSON::Document> doc = JSON::Document::parse(R"( {"a":[1,{"b":null},[]],"c":true,"d":-0.5e1} )");
    QVERIFY(doc);
    const JSON::Node root = doc->root();
    // The size counts members, three here, although keys and values are separate nodes in the
    // walk.
    QCOMPARE(root.size(), 3);
    JSON::Node key = root.first();
    QCOMPARE(key.string(), QStringLiteral("a"));
    const JSON::Node list = key.next();
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.first().number(), 1.0);
    QVERIFY(list.first().next().isObject());
    QVERIFY(list.first().next().next().isArray());
    // Stepping on from the list skips everything inside it and lands on the next key of the
    // object.
    key = list.next();
    QCOMPARE(key.string(), QStringLiteral("c"));
    QVERIFY(key.next().boolValue());
    // From the key "c" the steps are its value, the key "d" and that key's value, where -0.5e1 is
    // -5.
    QCOMPARE(key.next().next().next().number(), -5.0);
    QJsonValue whole;
    QVERIFY(root.toJsonValue(whole));
    QCOMPARE(whole.toObject().value("a").toArray().size(), 3);
  }
};

QTEST_GUILESS_MAIN(JSONCodingTest)
#include "tst_json_coding.moc"
