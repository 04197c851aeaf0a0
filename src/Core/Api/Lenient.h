#pragma once

#include "Core/Api/JSONValue.h"

#include <QJsonValue>
#include <QString>

#include <optional>

// The value kinds a tolerant field may hold. Each converts a JSON value of any kind
// into its own kind, or gives none; none of them ever fails.
namespace LenientValue {
// From a string (unchanged) or a number (whole numbers without fraction, others in
// their shortest form). Flags, lists, objects and null give none.
struct Text {
  using Value = QString;
  static std::optional<QString> json(const JSONValue& value);
};
// From a flag, a number (0 is false) or exactly "true", "false", "1", "0".
struct Flag {
  using Value = bool;
  static std::optional<bool> json(const JSONValue& value);
};
// From a finite number or a numeric text.
struct Number {
  using Value = double;
  static std::optional<double> json(const JSONValue& value);
};
// From a number or numeric text, rounded half away from zero.
struct Integer {
  using Value = qint64;
  static std::optional<qint64> json(const JSONValue& value);
};
// From a number or numeric text, truncated toward zero.
struct Int64 {
  using Value = qint64;
  static std::optional<qint64> json(const JSONValue& value);
};
} // namespace LenientValue

// A tolerant value standing alone. Record fields declared lenient are plain
// std::optional members; this type is the same rule for a value outside a record.
template <class Kind> struct Lenient {
  using Value = typename Kind::Value;
  std::optional<Value> wrappedValue;

  // Never fails: undefined, null and unconvertible values give none.
  static Lenient decode(const QJsonValue& value) {
    if (value.isUndefined() || value.isNull())
      return {};
    return {Kind::json(JSONValue::fromJson(value))};
  }
  QJsonValue encode() const { return wrappedValue ? QJsonValue(*wrappedValue) : QJsonValue(QJsonValue::Null); }
};

namespace LenientValue {
// Equality of the held kinds: texts under canonical equivalence, numbers as doubles.
bool same(const QString& a, const QString& b);
inline bool same(bool a, bool b) { return a == b; }
inline bool same(double a, double b) { return a == b; }
inline bool same(qint64 a, qint64 b) { return a == b; }
size_t hashOf(const QString& v, size_t seed);
size_t hashOf(bool v, size_t seed);
size_t hashOf(double v, size_t seed);
size_t hashOf(qint64 v, size_t seed);
} // namespace LenientValue

template <class Kind> bool operator==(const Lenient<Kind>& a, const Lenient<Kind>& b) {
  if (a.wrappedValue.has_value() != b.wrappedValue.has_value())
    return false;
  return !a.wrappedValue || LenientValue::same(*a.wrappedValue, *b.wrappedValue);
}

// A presence marker, then the value.
template <class Kind> size_t qHash(const Lenient<Kind>& value, size_t seed = 0) {
  seed = LenientValue::hashOf(qint64(value.wrappedValue ? 1 : 0), seed);
  return value.wrappedValue ? LenientValue::hashOf(*value.wrappedValue, seed) : seed;
}
