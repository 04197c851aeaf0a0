/*
 * Checks how a JSON value type is decoded from text, looked up by key, converted to text or
 * numbers, compared, hashed and encoded again. Most checks are tables: a slot ending in _data
 * fills rows of JSON text with expected results, and Qt Test runs the slot of the same name once
 * per row. The rows pass through one helper that decodes at once, and the equality checks also use
 * a second one that leaves arrays and objects as text. Expected results are written out by hand,
 * except for whole containers, where Qt's own JSON reader supplies them.
 */
#include "Core/Api/JSON.h"
#include "Core/Api/JSONValue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <clocale>
#include <cmath>
#include <limits>

// Test table columns are stored as QVariant, so each of these types needs a metatype before
// addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(JSONValue::Kind)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// Failing input throws JSON::DecodingError from here, so a caller never gets a half-read value.
JSONValue value(const QByteArray& json) { return JSON::decode<JSONValue>(json); }
// An array or object kept as its text until read; any other value read at once.
JSONValue kept(const QByteArray& json) {
  // The text is decoded once in full just to learn its kind, because deferred() has to be told the
  // kind. Malformed text therefore throws here, before anything is deferred.
  const JSONValue::Kind kind = value(json).kind();
  return kind == JSONValue::Kind::array || kind == JSONValue::Kind::object ? JSONValue::deferred(json, kind)
                                                                           : value(json);
}
// Typed empties for the tables: a row entry must have exactly the type of its column, which a bare
// std::nullopt does not.
const std::optional<double> noDouble;
const std::optional<qint64> noInt;
const std::optional<QString> noText;
} // namespace

// Qt Test finds the private slots through the meta-object and pairs a slot with its table by name
// alone, so renaming one without the other breaks the pair, while the distance between them does
// not matter.
class JSONValueTest : public QObject {
  Q_OBJECT

private slots:
  // Qt Test calls this slot before all others, and a failure here keeps the rest from running.
  // Under any other LC_ALL setting nothing is checked.
  void initTestCase() {
    // The locale variants only prove something if the process locale really differs.
    if (qEnvironmentVariable("LC_ALL").startsWith(QLatin1String("tr_TR")))
      QCOMPARE(QByteArray(localeconv()->decimal_point), QByteArray(","));
  }

  void decodesEachKindIntoItsOwnCase_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<JSONValue::Kind>("kind");
    QTest::newRow("null") << QByteArray("null") << JSONValue::Kind::null;
    QTest::newRow("true") << QByteArray("true") << JSONValue::Kind::boolean;
    QTest::newRow("0") << QByteArray("0") << JSONValue::Kind::number;
    QTest::newRow("1.5") << QByteArray("1.5") << JSONValue::Kind::number;
    // Quoted content never changes the kind: "1" and "true" in quotes are strings, whatever they
    // look like.
    QTest::newRow("text 1") << QByteArray("\"1\"") << JSONValue::Kind::string;
    QTest::newRow("text true stays text") << QByteArray("\"true\"") << JSONValue::Kind::string;
    QTest::newRow("empty array") << QByteArray("[]") << JSONValue::Kind::array;
    QTest::newRow("empty object") << QByteArray("{}") << JSONValue::Kind::object;
  }
  void decodesEachKindIntoItsOwnCase() {
    QFETCH(QByteArray, json);
    QFETCH(JSONValue::Kind, kind);
    QCOMPARE(value(json).kind(), kind);
  }

  void numberADoubleCannotHoldFails() {
    // The largest double is about 1.8e308, so 1e999 overflows. It sits in an array and nothing
    // reads the element, which shows that decoding itself throws.
    QVERIFY_THROWS_EXCEPTION(JSON::DecodingError, value("[1e999]"));
    // Underflow is no error: 1e-400 lies below the smallest positive double, about 4.9e-324, and
    // reads as 0.
    QCOMPARE(value("[1e-400]").elements().front().numberValue(), std::optional<double>(0.0));
  }

  // The key is tried as written first and in camel form second. An empty expected text stands for
  // no result, which keeps a missing key apart from a member whose value is null.
  void lookup_data() {
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("expected"); // JSON of the result, empty for none
    QTest::newRow("exact key before camel")
        << QByteArray(R"({"call_center":1,"callCenter":2})") << "call_center" << QByteArray("1");
    QTest::newRow("camel fallback") << QByteArray(R"({"callCenter":2})") << "call_center" << QByteArray("2");
    // A null member counts as found, so the search must not go on to callCenter and return 2.
    QTest::newRow("exact null stops the search")
        << QByteArray(R"({"call_center":null,"callCenter":2})") << "call_center" << QByteArray("null");
    QTest::newRow("missing") << QByteArray(R"({"x":1})") << "call_center" << QByteArray();
    QTest::newRow("camel key asked as is") << QByteArray(R"({"callCenter":3})") << "callCenter" << QByteArray("3");
    // Keys are not indexes: "0" finds nothing in an array, even though element 0 exists.
    QTest::newRow("on an array") << QByteArray("[1]") << "0" << QByteArray();
    QTest::newRow("on a text") << QByteArray("\"call_center\"") << "call_center" << QByteArray();
    QTest::newRow("on null") << QByteArray("null") << "call_center" << QByteArray();
  }
  // Only agreement between the two ways of reading is required, not a particular replacement text.
  // The third sample is a valid pair that forms one character, as a control.
  void surrogateEscapesReadTheSameInsideContainers() {
    // A lone surrogate becomes one text whether it stands alone or inside an object.
    for (const QByteArray& text :
         {QByteArray("\"a\\ud800b\""), QByteArray("\"x\\udc00\""), QByteArray("\"pair \\ud83d\\ude00\"")}) {
      const std::optional<JSONValue> inside = value("{\"k\":" + text + "}").lookup(u"k");
      QVERIFY(inside);
      QCOMPARE(inside->stringValue(), value(text).stringValue());
    }
  }
  // Containers are built straight from our parse; they hold what Qt's reader makes of the same
  // bytes, down to integers kept exact and the last of repeated keys.
  void containersReadAsQtReadsThem_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("plain object") << QByteArray(R"({"channel":"telegram","page_url":"x.example/p/1"})");
    QTest::newRow("nested") << QByteArray(R"({"a":[1,{"b":[true,false,null]},[]],"c":{}})");
    // 9007199254740993 is 2^53 + 1, which a double would round to ...992. The second and third
    // numbers are the two ends of the qint64 range.
    QTest::newRow("integers exact beyond a double")
        << QByteArray(R"([12345678901234567,-9223372036854775808,9223372036854775807,9007199254740993])");
    // 2.5e1 is 25 and 9.2e18 is still below 2^63 (about 9.223e18), so both fit a qint64 despite
    // how they are written.
    QTest::newRow("whole doubles become integers") << QByteArray(R"([1.0,1e2,2.5e1,-0,-0.0,0.0,9.2e18])");
    // 9223372036854775808 is 2^63, one more than qint64 can hold, and 1e300 is whole but far too
    // large, so both remain doubles.
    QTest::newRow("doubles stay doubles") << QByteArray(R"([1.5,1e-2,9223372036854775808,1e300,-2.5])");
    QTest::newRow("repeated key: the last stands") << QByteArray(R"({"a":1,"b":2,"a":3})");
    // QJsonObject orders keys by code unit, so Mid comes before alpha: capitals sort ahead of
    // small letters.
    QTest::newRow("keys come back sorted") << QByteArray(R"({"zeta":1,"alpha":2,"Mid":3})");
    QTest::newRow("escapes") << QByteArray("{\"t\\\"ab\":\"line\\nbreak\\ttab \\u00e9 \\u0000 \\/\",\"k\":\"\\\\\"}");
    QTest::newRow("non-ASCII keys and texts") << QByteArray("{\"نام\":\"سارا\",\"city\":\"İzmir\"}");
    QTest::newRow("long strings") << QByteArray("[\"0123456789abcdefghijklmnopqrstuvwxyz0123456789\",\"a\\\"b\"]");
  }
  void containersReadAsQtReadsThem() {
    QFETCH(QByteArray, json);
    const QJsonDocument qt = QJsonDocument::fromJson(json);
    // Qt must accept the row's text first; otherwise the expected value would be a meaningless
    // empty object.
    QVERIFY(!qt.isNull());
    const QJsonValue expected = qt.isArray() ? QJsonValue(qt.array()) : QJsonValue(qt.object());
    const JSONValue ours = value(json);
    QCOMPARE(ours.json(), expected);
    QCOMPARE(ours.json().toVariant(), expected.toVariant());
    // QJsonDocument can only wrap an array or an object, so every row of this table has to be one
    // of the two.
    const auto compact = [](const QJsonValue& v) {
      return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                         : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    };
    // Comparing the written text also covers member order and the way numbers are printed.
    QCOMPARE(compact(ours.json()), compact(expected));
    // The types each element holds: qlonglong for integers, double for the others.
    const QVariant variant = ours.json().toVariant();
    // QVariant treats the integer 1 and the double 1.0 as equal, so the comparisons above can miss
    // a wrong number type. Only direct elements of a top-level array reach this check; a new row
    // about number types should take that shape.
    if (qt.isArray())
      for (qsizetype i = 0; i < qt.array().size(); ++i)
        QCOMPARE(variant.toList().at(i).typeId(), qt.array().at(i).toVariant().typeId());
  }

  void lookup() {
    QFETCH(QByteArray, object);
    QFETCH(QString, key);
    QFETCH(QByteArray, expected);
    const std::optional<JSONValue> found = value(object).lookup(key);
    // The empty marker is never decoded, as it is not JSON. An expected "null" takes the other
    // branch and demands a result that holds null.
    if (expected.isEmpty())
      QVERIFY(!found);
    else
      QCOMPARE(found, std::optional<JSONValue>(value(expected)));
  }

  // The first piece stays as written, and later pieces are joined with a capital first letter.
  // Keys that start with an underscore or have just one piece come back unchanged.
  void camel_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("call_center") << "call_center"
                                 << "callCenter";
    QTest::newRow("web_analytics") << "web_analytics"
                                   << "webAnalytics";
    QTest::newRow("email_inbox") << "email_inbox"
                                 << "emailInbox";
    QTest::newRow("no underscore") << "id"
                                   << "id";
    QTest::newRow("already camel") << "callCenter"
                                   << "callCenter";
    QTest::newRow("leading underscore") << "_id"
                                        << "_id";
    QTest::newRow("leading underscore, two words") << "_call_center"
                                                   << "_call_center";
    // Later pieces are lowered after their first letter: AI becomes Ai, while queue becomes Queue.
    QTest::newRow("later piece in capitals") << "inbox_AI_queue"
                                             << "inboxAiQueue";
    QTest::newRow("first piece kept as written") << "Inbox_queue"
                                                 << "InboxQueue";
    // The trailing underscore survives here because there is no second piece to join. In a_b_
    // below there is one, and the empty last piece is dropped.
    QTest::newRow("trailing underscore, one word") << "visitor_"
                                                   << "visitor_";
    QTest::newRow("trailing underscore, two words") << "a_b_"
                                                    << "aB";
    QTest::newRow("run of underscores") << "a__b"
                                        << "aB";
    QTest::newRow("underscores only") << "__"
                                      << "__";
    QTest::newRow("empty") << ""
                           << "";
  }
  void camel() {
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QCOMPARE(JSONValue::camel(key), expected);
  }

  // Text is trimmed, and whatever is empty after trimming counts as none. Other kinds are not
  // turned into text.
  void text_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::newRow("trimmed") << QByteArray(R"(" \t hello \n")") << std::optional<QString>("hello");
    QTest::newRow("blanks and a line break") << QByteArray(R"("  \n")") << noText;
    QTest::newRow("empty") << QByteArray(R"("")") << noText;
    // This is not a raw string, so the compiler puts the no-break space and line separator
    // themselves into the bytes; the raw rows above hand the decoder JSON escapes instead.
    QTest::newRow("unicode spaces") << QByteArray("\"\u00a0x\u2028\"") << std::optional<QString>("x");
    QTest::newRow("a number is no text") << QByteArray("5") << noText;
    QTest::newRow("a flag is no text") << QByteArray("true") << noText;
  }
  void text() {
    QFETCH(QByteArray, json);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(value(json).text(), expected);
  }

  // Numbers are also read from text, after stripping tabs and Unicode spaces from the ends. Line
  // breaks and form feeds are not stripped, unlike in text(), and make the result none.
  void doubleValue_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<double>>("expected");
    QTest::newRow("number") << QByteArray("2.5") << std::optional<double>(2.5);
    QTest::newRow("text with blanks") << QByteArray(R"(" 12.5 ")") << std::optional<double>(12.5);
    QTest::newRow("text with tab and unicode blanks")
        << QByteArray("\"\\t\u00a012.5\u3000\"") << std::optional<double>(12.5);
    QTest::newRow("trailing line break") << QByteArray(R"("12.5\n")") << noDouble;
    QTest::newRow("leading line break") << QByteArray(R"("\n12.5")") << noDouble;
    QTest::newRow("leading form feed") << QByteArray(R"("\f1")") << noDouble;
    QTest::newRow("exponent") << QByteArray(R"("1e3")") << std::optional<double>(1000);
    QTest::newRow("hexadecimal") << QByteArray(R"("0x10")") << std::optional<double>(16);
    // The exponent after p is a power of two: 0x1p3 is 1 * 2^3 = 8.
    QTest::newRow("hexadecimal float") << QByteArray(R"("0x1p3")") << std::optional<double>(8);
    QTest::newRow("plus sign") << QByteArray(R"("+3")") << std::optional<double>(3);
    QTest::newRow("leading point") << QByteArray(R"(".5")") << std::optional<double>(0.5);
    // This must hold in a locale with a decimal comma too, which is what the check in initTestCase
    // is for.
    QTest::newRow("comma is no decimal point") << QByteArray(R"("1,5")") << noDouble;
    QTest::newRow("persian digits") << QByteArray("\"\u06F1\u06F2\"") << noDouble;
    QTest::newRow("text after the number") << QByteArray(R"("12abc")") << noDouble;
    QTest::newRow("empty text") << QByteArray(R"("")") << noDouble;
    QTest::newRow("blank text") << QByteArray(R"("  ")") << noDouble;
    // A parser that stops at the first NUL would return 1 here; the whole text has to be a number.
    QTest::newRow("embedded NUL") << QByteArray(R"("1\u00002")") << noDouble;
    // Non-finite results never reach callers.
    QTest::newRow("inf") << QByteArray(R"("inf")") << noDouble;
    QTest::newRow("-Infinity") << QByteArray(R"("-Infinity")") << noDouble;
    QTest::newRow("nan") << QByteArray(R"("NaN")") << noDouble;
    // A number too large inside quotes gives none, whereas the same number without quotes already
    // fails in decoding.
    QTest::newRow("overflowing text") << QByteArray(R"("1e999")") << noDouble;
    QTest::newRow("underflowing text") << QByteArray(R"("1e-400")") << std::optional<double>(0);
    QTest::newRow("flag") << QByteArray("true") << noDouble;
    QTest::newRow("null") << QByteArray("null") << noDouble;
    QTest::newRow("list") << QByteArray("[1]") << noDouble;
  }
  void doubleValue() {
    QFETCH(QByteArray, json);
    QFETCH(std::optional<double>, expected);
    QCOMPARE(value(json).doubleValue(), expected);
  }

  // Decoding rejects numbers that overflow and JSON has no literal for NaN, so such values have to
  // be constructed directly to reach doubleValue().
  void doubleOfAConstructedNonFiniteNumberIsNone() {
    QVERIFY(!JSONValue(std::numeric_limits<double>::infinity()).doubleValue());
    QVERIFY(!JSONValue(std::nan("")).doubleValue());
  }

  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. Text takes the same path, so " 7.5
  // " gives 8.
  void intValue_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<qint64>>("expected");
    QTest::newRow("2.5 rounds up") << QByteArray("2.5") << std::optional<qint64>(3);
    QTest::newRow("-2.5 rounds away from zero") << QByteArray("-2.5") << std::optional<qint64>(-3);
    QTest::newRow("2.4999") << QByteArray("2.4999") << std::optional<qint64>(2);
    QTest::newRow("text 7") << QByteArray(R"("7")") << std::optional<qint64>(7);
    QTest::newRow("text 7.5") << QByteArray(R"(" 7.5 ")") << std::optional<qint64>(8);
    QTest::newRow("1e19 out of range") << QByteArray("1e19") << noInt;
    QTest::newRow("lowest") << QByteArray(R"("-9223372036854775808")") << std::optional<qint64>(LLONG_MIN);
    // The largest qint64, converted to double, rounds up to exactly 2^63. An upper bound tested
    // with <= against that double would let this value through and overflow the conversion.
    QTest::newRow("2^63 out of range") << QByteArray("9223372036854775808") << noInt;
    QTest::newRow("text inf") << QByteArray(R"("inf")") << noInt;
    QTest::newRow("text nan") << QByteArray(R"("nan")") << noInt;
    QTest::newRow("flag") << QByteArray("false") << noInt;
  }
  void intValue() {
    QFETCH(QByteArray, json);
    QFETCH(std::optional<qint64>, expected);
    QCOMPARE(value(json).intValue(), expected);
  }

  void equality_data() {
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<bool>("equal");
    // Zero and negative zero have different bits but compare equal, so hashing the raw bits would
    // break the hash check made for equal rows.
    QTest::newRow("0 and -0") << QByteArray("0") << QByteArray("-0.0") << true;
    QTest::newRow("1 and 1.0") << QByteArray("1") << QByteArray("1.0") << true;
    QTest::newRow("number and text") << QByteArray("1") << QByteArray(R"("1")") << false;
    QTest::newRow("number and flag") << QByteArray("1") << QByteArray("true") << false;
    QTest::newRow("null and null") << QByteArray("null") << QByteArray("null") << true;
    QTest::newRow("null and false") << QByteArray("null") << QByteArray("false") << false;
    // One text has the single character U+00E9, the other an e followed by the combining accent
    // U+0301. Equality, and with it the hash, must not depend on which form arrived.
    QTest::newRow("canonically equivalent texts")
        << QByteArray("\"caf\u00e9\"") << QByteArray("\"cafe\u0301\"") << true;
    QTest::newRow("different texts") << QByteArray(R"("a")") << QByteArray(R"("b")") << false;
    QTest::newRow("member order does not matter")
        << QByteArray(R"({"a":1,"b":[true,null]})") << QByteArray(R"({"b":[true,null],"a":1})") << true;
    QTest::newRow("canonically equivalent keys")
        << QByteArray("{\"caf\u00e9\":1}") << QByteArray("{\"cafe\u0301\":1}") << true;
    QTest::newRow("element order matters") << QByteArray("[1,2]") << QByteArray("[2,1]") << false;
    QTest::newRow("list lengths") << QByteArray("[1]") << QByteArray("[1,1]") << false;
    QTest::newRow("extra member") << QByteArray(R"({"a":1})") << QByteArray(R"({"a":1,"b":2})") << false;
    QTest::newRow("nested difference") << QByteArray(R"({"a":{"b":1}})") << QByteArray(R"({"a":{"b":2}})") << false;
    QTest::newRow("empty object and empty list") << QByteArray("{}") << QByteArray("[]") << false;
    QTest::newRow("the same text") << QByteArray(R"({"a":[1,"x"]})") << QByteArray(R"({"a":[1,"x"]})") << true;
    // As kept text these two differ in bytes yet must be equal, so a byte comparison may confirm
    // equality but cannot rule it out.
    QTest::newRow("spacing") << QByteArray(R"({"a": [1, "x"]})") << QByteArray(R"({"a":[1,"x"]})") << true;
  }
  void equality() {
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(bool, equal);
    QCOMPARE(value(a) == value(b), equal);
    QCOMPARE(value(b) == value(a), equal);
    // Equal values must hash alike under the same seed. Nothing is asked of unequal ones, since
    // hashes may collide.
    if (equal)
      QCOMPARE(qHash(value(a), 17), qHash(value(b), 17));
    // Kept as text (a record's metadata): the same answers, against a copy of its own text, the
    // other text, and the other value read.
    const JSONValue keptA = kept(a), keptB = kept(b);
    // Building from pointer and size copies the bytes. Passing a itself would share its buffer,
    // and the check would no longer cover equal text at two addresses.
    QVERIFY(keptA == kept(QByteArray(a.constData(), a.size())));
    QCOMPARE(keptA == keptB, equal);
    QCOMPARE(keptB == keptA, equal);
    // Mixed pairs, one side still text and the other read, are compared in both orders so that
    // neither operand has to be the deferred one.
    QCOMPARE(keptA == value(b), equal);
    QCOMPARE(value(b) == keptA, equal);
  }

  // The same object stands on both sides, so equality must not take a shortcut through identity.
  void notANumberIsNotEqualToItself() {
    const JSONValue nan(std::nan(""));
    QVERIFY(!(nan == nan));
  }

  // These values have no content to tell them apart, so the kind itself has to enter the hash.
  void kindsHashApart() {
    QVERIFY(qHash(value("null"), 0) != qHash(value("false"), 0));
    QVERIFY(qHash(value("[]"), 0) != qHash(value("{}"), 0));
  }

  void encodingAnObjectDecodesToAnEqualValue() {
    const JSONValue original = value(R"({"call_center":true,"n":-2.5,"t":"x\u00e9","l":[null,{"k":[]}],"o":{}})");
    const QJsonValue encoded = JSON::encode(original);
    QVERIFY(encoded.isObject());
    // The camel form belongs to lookup only; encoding must not rewrite call_center.
    QCOMPARE(encoded.toObject().value("call_center"), QJsonValue(true)); // keys as they arrived
    QCOMPARE(JSON::decode<JSONValue>(encoded), original);
  }

  void builtInCode() {
    // A braced list of key and value pairs builds an object, and an explicit QList builds an array
    // whose elements may differ in kind. The nullptr becomes a JSON null.
    const JSONValue v{{"spam", JSONValue{{"marked_by", "u-1"}}}, {"list", QList<JSONValue>{1, "a", nullptr}}};
    QVERIFY(v.isObject());
    QCOMPARE(v.lookup(u"spam")->lookup(u"marked_by")->stringValue(), std::optional<QString>("u-1"));
    QCOMPARE(v.lookup(u"list")->elements().size(), 3);
    QVERIFY(v.lookup(u"list")->elements().at(2).isNull());
  }
};

// Creates a QCoreApplication without a GUI and runs the slots. The moc output is included below
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(JSONValueTest)
#include "tst_json_value.moc"
