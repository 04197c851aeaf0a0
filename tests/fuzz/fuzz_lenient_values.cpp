// The tolerant value conversions: any JSON value (or, when the bytes are no JSON, any text)
// through every lenient kind, the JSONValue accessors and the number-text reader.
#include "FuzzRecords.h"

#include "Core/Api/CanonicalText.h"
#include "Core/Api/JSONDocument.h"
#include "Core/Api/JSONValue.h"
#include "Core/Api/Lenient.h"
#include "Core/Api/NumberText.h"
#include "Services/Text.h"

#include <cmath>

namespace {
// 2^63, exact as a double. The largest qint64, 2^63 - 1, is not, so the range check on intValue()
// compares against this with a strict less-than.
constexpr double twoTo63 = 9223372036854775808.0;

// The second decoding is compared with the first, not with the input: a tolerant decoding may
// change the value's form, but what it encodes must decode to an equal value with an equal hash.
template <class K> void roundTrip(const QJsonValue& json) {
  const Lenient<K> first = Lenient<K>::decode(json);
  const Lenient<K> second = Lenient<K>::decode(first.encode());
  FUZZ_CHECK(second == first);
  FUZZ_CHECK(qHash(second, 3) == qHash(first, 3));
}

void checkNumberText(const QString& s) {
  const std::optional<double> d = NumberText::parse(s);
  if (d && std::isfinite(*d)) {
    const QString text = NumberText::shortest(*d);
    const std::optional<double> back = NumberText::parse(text);
    FUZZ_CHECK(back && *back == *d);
  }
  const QStringView trimmed = Text::trimBlanks(QStringView(s));
  FUZZ_CHECK(trimmed.size() <= s.size());
}

void checkText(const QString& s) {
  checkNumberText(s);
  FUZZ_CHECK(CanonicalText::equal(s, s));
  // Decomposing splits é (U+00E9) into e and U+0301. Both spellings must be equal and hash alike
  // under one seed, or a hash lookup with one would miss the other.
  const QString decomposed = s.normalized(QString::NormalizationForm_D);
  FUZZ_CHECK(CanonicalText::equal(s, decomposed));
  FUZZ_CHECK(CanonicalText::hash(s, 5) == CanonicalText::hash(decomposed, 5));
  (void)JSONValue::camel(s);
  (void)JSON::convertKey(s);
}

void checkValue(const JSONValue& v, int depth) {
  FUZZ_CHECK(v == JSONValue::fromJson(v.json()));
  FUZZ_CHECK(qHash(v, 1) == qHash(JSONValue::fromJson(v.json()), 1));

  const std::optional<double> number = LenientValue::Number::json(v);
  if (number)
    FUZZ_CHECK(std::isfinite(*number));
  const std::optional<qint64> integer = LenientValue::Integer::json(v);
  const std::optional<qint64> truncated = LenientValue::Int64::json(v);
  // Below 1e15 neighbouring doubles are at most 0.125 apart, so halves are exact: 2.5 may become 2
  // or 3, but not 4.
  if (number && integer && std::fabs(*number) < 1e15)
    FUZZ_CHECK(std::fabs(double(*integer) - *number) <= 0.5);
  // Cut towards zero: -2.7 must give -2. -3 is also less than 1 away, but its size exceeds 2.7 and
  // fails the second condition.
  if (number && truncated && std::fabs(*number) < 1e15)
    FUZZ_CHECK(std::fabs(double(*truncated) - *number) < 1.0 && std::fabs(double(*truncated)) <= std::fabs(*number));
  (void)LenientValue::Flag::json(v);

  const std::optional<QString> text = LenientValue::Text::json(v);
  if (v.isString())
    FUZZ_CHECK(text && *text == *v.stringValue());
  if (v.isNumber()) {
    // A number's text reads back as the same number.
    FUZZ_CHECK(text.has_value());
    const std::optional<double> back = LenientValue::Number::json(JSONValue(*text));
    FUZZ_CHECK(back && *back == *v.numberValue());
  }

  if (const std::optional<QString> t = v.text())
    FUZZ_CHECK(!t->isEmpty() && t->trimmed() == *t);
  if (const std::optional<double> d = v.doubleValue())
    FUZZ_CHECK(std::isfinite(*d));
  if (const std::optional<qint64> i = v.intValue()) {
    const std::optional<double> d = v.doubleValue();
    // Doubles just beyond -2^63 are 2048 apart, so subtracting 1025 rounds to -2^63 - 2048. The
    // strict comparison therefore still admits -2^63 itself, the smallest qint64.
    FUZZ_CHECK(d.has_value() && *d > -twoTo63 - 1025 && *d < twoTo63);
  }

  roundTrip<LenientValue::Text>(v.json());
  roundTrip<LenientValue::Flag>(v.json());
  roundTrip<LenientValue::Number>(v.json());
  roundTrip<LenientValue::Integer>(v.json());
  roundTrip<LenientValue::Int64>(v.json());

  if (const std::optional<QString> s = v.stringValue())
    checkText(*s);
  // The root is depth 0, so values at depth 5 still get the checks above, but their children are
  // not visited.
  if (depth > 4)
    return;
  if (v.isObject()) {
    for (const QString& key : v.keys()) {
      checkText(key);
      FUZZ_CHECK(v.lookup(key).has_value());
      (void)v.lookup(JSONValue::camel(key));
      checkValue(*v.lookup(key), depth + 1);
    }
  }
  int budget = 64;
  for (const JSONValue& e : v.elements()) {
    if (--budget < 0)
      break;
    checkValue(e, depth + 1);
  }
}
} // namespace

VANTIK_FUZZ_TARGET(lenient_values) {
  const QByteArray bytes = Fuzz::bytesOf(data, size);
  const std::optional<JSON::Document> doc = JSON::Document::parse(bytes);
  QJsonValue json;
  // Valid JSON also takes the text branch when a number in it does not fit a double, because
  // toJsonValue() then returns false.
  if (doc && doc->root().toJsonValue(json))
    checkValue(JSONValue::fromJson(json), 0);
  else
    checkValue(JSONValue(QString::fromUtf8(bytes)), 0);
  return 0;
}
