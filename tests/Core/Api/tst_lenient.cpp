/*
 * Checks how lenient fields turn loosely typed JSON into optional values. A probe record decodes
 * one JSON text into five kinds at once and is then encoded again, so that a table row can compare
 * one field as plain text. Other tests decode the stand-alone wrapper from a QJsonValue, and one
 * table holds both ways of reading to the same answers. The last tests repeat the rules on
 * SidebarCounts, where a bad counter becomes none and a JSON array in place of the object throws.
 */
#include "Core/Api/JSON.h"
#include "Core/Api/Lenient.h"
#include "Core/Api/Records/Conversation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>

// One lenient field of each kind, all read from the same value.
struct LenientProbe {
  std::optional<QString> text;
  std::optional<bool> flag;
  std::optional<double> number;
  std::optional<qint64> integer;
  std::optional<qint64> int64;

  // Integer and Int64 both fill a qint64, so the kind given here, not the member's type, decides
  // how a fraction is dropped: 3.5 reads as 4 through Integer, 12.9 as 12 through Int64.
  static constexpr auto fields() {
    using P = LenientProbe;
    return std::tuple{JSON::lenient<LenientValue::Text>("text", &P::text),
                      JSON::lenient<LenientValue::Flag>("flag", &P::flag),
                      JSON::lenient<LenientValue::Number>("number", &P::number),
                      JSON::lenient<LenientValue::Integer>("integer", &P::integer),
                      JSON::lenient<LenientValue::Int64>("int64", &P::int64)};
  }
  VANTIK_RECORD(LenientProbe)
};
VANTIK_DEFINE_RECORD(LenientProbe)

namespace {
// Every field of the probe holds `json`, or the keys are left out when it is empty.
LenientProbe probe(const QByteArray& json) {
  // Pasting nothing after a colon would be invalid JSON, so an empty argument stands for an object
  // without the keys.
  if (json.isEmpty())
    return JSON::decode<LenientProbe>(QByteArray("{}"));
  // The bytes go in verbatim five times, so a text value must bring its own quotes. A value that
  // suits one kind, such as true for the flag, must not stop the record from decoding when the
  // others turn it into none.
  return JSON::decode<LenientProbe>(R"({"text":)" + json + R"(,"flag":)" + json + R"(,"number":)" + json +
                                    R"(,"integer":)" + json + R"(,"int64":)" + json + "}");
}

// The field's value as JSON text, "none" for none.
QString held(const LenientProbe& p, const QString& kind) {
  // Going through encode() tests that direction too. None has to be written as an explicit null: a
  // missing key would be Undefined, which isNull() rejects, and would end up below as "0".
  const QJsonObject o = JSON::encode(p).toObject();
  const QJsonValue v = o.value(kind);
  if (v.isNull())
    return QStringLiteral("none");
  // The quotes keep the text "7" apart from the number 7, and a text from the bare word none.
  if (v.isString())
    return u'"' + v.toString() + u'"';
  if (v.isBool())
    return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  // Up to 17 significant digits, so 1.7e12 prints as 1700000000000 without an exponent.
  return QString::number(v.toDouble(), 'g', 17);
}
} // namespace

class LenientTest : public QObject {
  Q_OBJECT

private slots:
  void conversions_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("json"); // empty: key missing
    QTest::addColumn<QString>("expected");

    for (const char* kind : {"text", "flag", "number", "integer", "int64"}) {
      // Five kinds times four values give twenty rows. A missing key, null, an array and an object
      // are none for each kind.
      for (const char* bad : {"", "null", "[1]", "{\"a\":1}"})
        QTest::addRow("%s: %s gives none", kind, *bad ? bad : "missing") << kind << QByteArray(bad) << "none";
    }
    QTest::newRow("integer: abc") << "integer" << QByteArray(R"("abc")") << "none";
    QTest::newRow("integer: 3") << "integer" << QByteArray("3") << "3";
    // Integer rounds to the nearest whole number with halves away from zero: 3.5 gives 4 and -2.5
    // gives -3.
    QTest::newRow("integer: 3.5") << "integer" << QByteArray("3.5") << "4";
    QTest::newRow("integer: text 3.5") << "integer" << QByteArray(R"("3.5")") << "4";
    QTest::newRow("integer: text 3 with blanks") << "integer" << QByteArray(R"(" 3 ")") << "3";
    QTest::newRow("integer: -2.5") << "integer" << QByteArray("-2.5") << "-3";
    // A qint64 ends near 9.22e18. A value beyond it is none, not the nearest limit.
    QTest::newRow("integer: 1e19") << "integer" << QByteArray("1e19") << "none";
    QTest::newRow("integer: text inf") << "integer" << QByteArray(R"("inf")") << "none";
    QTest::newRow("integer: text nan") << "integer" << QByteArray(R"("nan")") << "none";
    QTest::newRow("integer: a flag") << "integer" << QByteArray("true") << "none";
    QTest::newRow("integer: 1e999") << "integer" << QByteArray("1e999") << "none";
    // Int64 cuts the fraction off towards zero instead of rounding: 12.9 gives 12 and -1.5 gives
    // -1.
    QTest::newRow("int64: 12.9") << "int64" << QByteArray("12.9") << "12";
    QTest::newRow("int64: -1.5") << "int64" << QByteArray("-1.5") << "-1";
    QTest::newRow("int64: text 12.9") << "int64" << QByteArray(R"("12.9")") << "12";
    QTest::newRow("int64: 9.3e18") << "int64" << QByteArray("9.3e18") << "none";
    QTest::newRow("int64: text 1.7e12") << "int64" << QByteArray(R"("1.7e12")") << "1700000000000";
    QTest::newRow("int64: text -inf") << "int64" << QByteArray(R"("-inf")") << "none";
    // Numbers are true unless they are zero, with 0.5 true and -0 false. Texts must match 1, 0,
    // true or false exactly: other case or a leading blank gives none, although Integer accepts
    // blanks around its digits.
    QTest::newRow("flag: 1") << "flag" << QByteArray("1") << "true";
    QTest::newRow("flag: 0") << "flag" << QByteArray("0") << "false";
    QTest::newRow("flag: -0") << "flag" << QByteArray("-0") << "false";
    QTest::newRow("flag: 0.5") << "flag" << QByteArray("0.5") << "true";
    QTest::newRow("flag: true") << "flag" << QByteArray("true") << "true";
    QTest::newRow("flag: text 1") << "flag" << QByteArray(R"("1")") << "true";
    QTest::newRow("flag: text 0") << "flag" << QByteArray(R"("0")") << "false";
    QTest::newRow("flag: text true") << "flag" << QByteArray(R"("true")") << "true";
    QTest::newRow("flag: text false") << "flag" << QByteArray(R"("false")") << "false";
    QTest::newRow("flag: text TRUE") << "flag" << QByteArray(R"("TRUE")") << "none";
    QTest::newRow("flag: text True") << "flag" << QByteArray(R"("True")") << "none";
    QTest::newRow("flag: text on") << "flag" << QByteArray(R"("on")") << "none";
    QTest::newRow("flag: text yes") << "flag" << QByteArray(R"("yes")") << "none";
    QTest::newRow("flag: text blank 1") << "flag" << QByteArray(R"(" 1")") << "none";
    // A number becomes its short decimal form: 7.0 loses the fraction and -0 the sign.
    QTest::newRow("text: 7") << "text" << QByteArray("7") << "\"7\"";
    QTest::newRow("text: 7.25") << "text" << QByteArray("7.25") << "\"7.25\"";
    QTest::newRow("text: 3.5") << "text" << QByteArray("3.5") << "\"3.5\"";
    QTest::newRow("text: -0") << "text" << QByteArray("-0") << "\"0\"";
    QTest::newRow("text: -42") << "text" << QByteArray("-42") << "\"-42\"";
    QTest::newRow("text: 7.0") << "text" << QByteArray("7.0") << "\"7\"";
    QTest::newRow("text: 0.1") << "text" << QByteArray("0.1") << "\"0.1\"";
    QTest::newRow("text: true") << "text" << QByteArray("true") << "none";
    // An empty text is a value of its own and must not turn into none.
    QTest::newRow("text: empty") << "text" << QByteArray(R"("")") << "\"\"";
    QTest::newRow("text: not trimmed") << "text" << QByteArray(R"(" a ")") << "\" a \"";
    QTest::newRow("number: 2.5") << "number" << QByteArray("2.5") << "2.5";
    // In the raw string the backslash and n stay two characters. The JSON reader turns them into
    // the line break under test.
    QTest::newRow("number: text with line break") << "number" << QByteArray(R"("12.5\n")") << "none";
    QTest::newRow("number: text 0x10") << "number" << QByteArray(R"("0x10")") << "16";
    QTest::newRow("number: text abc") << "number" << QByteArray(R"("abc")") << "none";
    QTest::newRow("number: a flag") << "number" << QByteArray("false") << "none";
    // A non-finite result would pass through every clamp: it is none instead.
    QTest::newRow("number: text inf") << "number" << QByteArray(R"("inf")") << "none";
    QTest::newRow("number: text -infinity") << "number" << QByteArray(R"("-infinity")") << "none";
    QTest::newRow("number: text nan") << "number" << QByteArray(R"("nan")") << "none";
    QTest::newRow("number: text 1e999") << "number" << QByteArray(R"("1e999")") << "none";
    QTest::newRow("number: 1e999") << "number" << QByteArray("1e999") << "none";
  }
  void conversions() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    QCOMPARE(held(probe(json), kind), expected);
  }

  // Number texts in a record read as the same values as through a free-form value, around
  // the plain run of digits the record reader takes whole.
  void numberTextsReadAsFreeFormValues_data() {
    // The lengths lie on both sides of 15 digits. 9007199254740993 is 2^53 + 1, which a double
    // cannot hold, and the twenty nines exceed a qint64.
    QTest::addColumn<QString>("text");
    for (const char* t :
         {"0", "7", "007", "000000000000000", "123456789012345", "999999999999999", "1234567890123456",
          "9007199254740993", "99999999999999999999", "-0", "-12", "+5", "5 ", " 5", "1e3", "0x1F", "12.", "", " "})
      QTest::newRow(t) << QString::fromLatin1(t);
    // These are decimal digits in Unicode but not in ASCII. They need a row of their own because
    // fromLatin1 cannot produce them.
    QTest::newRow("Arabic-Indic digits") << QStringLiteral("\u0663\u0664");
  }
  void numberTextsReadAsFreeFormValues() {
    QFETCH(QString, text);
    const QJsonValue json(text);
    // A QJsonDocument holds an array or an object, not a bare text. The text is therefore wrapped
    // as ["7"], and cutting the first and last character leaves it quoted and escaped.
    const LenientProbe p = probe(QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact).sliced(1).chopped(1));
    QCOMPARE(p.number, Lenient<LenientValue::Number>::decode(json).wrappedValue);
    QCOMPARE(p.integer, Lenient<LenientValue::Integer>::decode(json).wrappedValue);
    QCOMPARE(p.int64, Lenient<LenientValue::Int64>::decode(json).wrappedValue);
    QCOMPARE(p.text, Lenient<LenientValue::Text>::decode(json).wrappedValue);
    // 0.0 and -0.0 compare equal, so the sign that "-0" may carry needs its own check.
    if (p.number)
      QCOMPARE(std::signbit(*p.number), std::signbit(*Lenient<LenientValue::Number>::decode(json).wrappedValue));
  }

  // 1e300 is whole but far too large for a 64-bit integer, so its text has an exponent.
  void wholeNumbersOutsideTheRangeStillGiveAText() { QCOMPARE(probe("1e300").text, std::optional<QString>("1e+300")); }

  void standaloneValueNeverFails_data() {
    QTest::addColumn<QJsonValue>("json");
    QTest::addColumn<std::optional<qint64>>("expected");
    // Undefined cannot be written as JSON text, so the probe cannot cover it.
    QTest::newRow("undefined") << QJsonValue(QJsonValue::Undefined) << std::optional<qint64>();
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << std::optional<qint64>();
    QTest::newRow("text") << QJsonValue("12") << std::optional<qint64>(12);
    QTest::newRow("object") << QJsonValue(QJsonObject{{"a", 1}}) << std::optional<qint64>();
    QTest::newRow("number") << QJsonValue(2.5) << std::optional<qint64>(3);
  }
  void standaloneValueNeverFails() {
    QFETCH(QJsonValue, json);
    QFETCH(std::optional<qint64>, expected);
    const Lenient<LenientValue::Integer> v = Lenient<LenientValue::Integer>::decode(json);
    QCOMPARE(v.wrappedValue, expected);
    QCOMPARE(v.encode(), expected ? QJsonValue(*expected) : QJsonValue(QJsonValue::Null));
  }

  void standaloneEqualityAndHash() {
    using L = Lenient<LenientValue::Text>;
    QVERIFY(L{} == L{});
    // A null QString still counts as a held value, so it differs from none.
    QVERIFY(!(L{} == L{QString()}));
    // One side has a single é, the other an e with a combining accent. They are equal as Unicode
    // text though their code units differ, so the hashes must agree as well.
    QVERIFY(L{"caf\u00e9"} == L{"cafe\u0301"});
    QCOMPARE(qHash(L{"caf\u00e9"}, 3), qHash(L{"cafe\u0301"}, 3));
  }

  void noneIsEncodedAsNullAndReadBack() {
    // One counter is null and "automated" is absent. Both must come back out as null.
    const SidebarCounts counts = JSON::decode<SidebarCounts>(QByteArray(R"({"main":"5","spam":null})"));
    QCOMPARE(counts.main, std::optional<qint64>(5));
    QVERIFY(!counts.spam);
    const QJsonObject encoded = JSON::encode(counts).toObject();
    QVERIFY(encoded.contains("spam"));
    QVERIFY(encoded.value("spam").isNull());
    QVERIFY(encoded.value("automated").isNull());
    QCOMPARE(JSON::decode<SidebarCounts>(encoded), counts);
  }

  void noneDiffersFromZero() {
    const SidebarCounts none = JSON::decode<SidebarCounts>(QByteArray("{}"));
    const SidebarCounts zero = JSON::decode<SidebarCounts>(QByteArray(R"({"spam":0})"));
    QVERIFY(!(none == zero));
    // The fixed seed makes the hash comparison repeatable.
    QVERIFY(qHash(none, 0) != qHash(zero, 0));
  }

  void onlyANonObjectFailsTheCounters() {
    QVERIFY_THROWS_EXCEPTION(JSON::DecodingError, JSON::decode<SidebarCounts>(QByteArray("[]")));
    // Three counters hold unusable values, yet the fourth is still read from its text.
    const SidebarCounts c =
        JSON::decode<SidebarCounts>(QByteArray(R"({"main":[1],"automated":{"x":1},"needs_human":"7","spam":"x"})"));
    QVERIFY(!c.main && !c.automated && !c.spam);
    QCOMPARE(c.needsHuman, std::optional<qint64>(7));
  }
};

QTEST_GUILESS_MAIN(LenientTest)
#include "tst_lenient.moc"
