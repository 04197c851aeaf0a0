/*
 * Converts a JSON value of any kind to text, flag or number, giving none where no conversion
 * applies. The same namespace supplies the equality and hashing that Lenient's operator== and
 * qHash call, and each hash must agree with its equality.
 */
#include "Core/Api/Lenient.h"

#include "Core/Api/CanonicalText.h"
#include "Core/Api/NumberText.h"

#include <QHash>

#include <bit>
#include <cmath>

namespace {
// 2^63 is exact as a double, while the largest qint64 is not, so range tests use it as an
// exclusive upper bound.
constexpr double twoTo63 = 9223372036854775808.0;

size_t mix(size_t seed, size_t h) { return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }
} // namespace

namespace LenientValue {
std::optional<QString> Text::json(const JSONValue& value) {
  if (auto s = value.stringValue())
    return s;
  if (auto d = value.numberValue()) {
    const double x = *d;
    // The range is checked before the cast, since casting an out-of-range double is undefined. 3.0
    // gives "3"; 2.5 goes on to the shortest form.
    if (std::isfinite(x) && x == std::round(x) && x >= -twoTo63 && x < twoTo63)
      return QString::number(qint64(x)); // -0 gives "0"
    return NumberText::shortest(x);
  }
  return std::nullopt;
}

std::optional<bool> Flag::json(const JSONValue& value) {
  if (auto b = value.boolValue())
    return b;
  if (auto d = value.numberValue())
    return *d != 0;
  if (auto s = value.stringValue()) {
    if (*s == QLatin1String("true") || *s == QLatin1String("1"))
      return true;
    if (*s == QLatin1String("false") || *s == QLatin1String("0"))
      return false;
  }
  return std::nullopt;
}

std::optional<double> Number::json(const JSONValue& value) { return value.doubleValue(); }

std::optional<qint64> Integer::json(const JSONValue& value) { return value.intValue(); }

std::optional<qint64> Int64::json(const JSONValue& value) {
  const std::optional<double> d = value.doubleValue();
  if (!d)
    return std::nullopt;
  const double t = std::trunc(*d);
  // Negating the whole test also refuses NaN, which fails both comparisons.
  if (!(t >= -twoTo63 && t < twoTo63))
    return std::nullopt;
  return qint64(t);
}

bool same(const QString& a, const QString& b) { return CanonicalText::equal(a, b); }
size_t hashOf(const QString& v, size_t seed) { return CanonicalText::hash(v, seed); }
size_t hashOf(bool v, size_t seed) { return mix(seed, v ? 1 : 0); }
size_t hashOf(double v, size_t seed) {
  // -0.0 equals 0.0 but has other bits, so both are hashed as 0.0.
  if (v == 0)
    v = 0;
  return mix(seed, size_t(std::bit_cast<quint64>(v)));
}
size_t hashOf(qint64 v, size_t seed) { return mix(seed, size_t(v)); }
} // namespace LenientValue
