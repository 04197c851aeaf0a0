/*
 * Holds a JSON value either as a QJsonValue or as text that is parsed when its content is first
 * needed, with the result shared by all copies. Accessors go through json(), which picks between
 * the two, while kind() answers for deferred text without parsing. Equality and hashing walk the
 * value recursively and follow the same rules, so that equal values hash alike: undefined counts
 * as null, numbers are taken as doubles, texts go through CanonicalText and member order does not
 * matter.
 */
#include "Core/Api/JSONValue.h"

#include "Core/Api/CanonicalText.h"
#include "Core/Api/JSONDocument.h"
#include "Core/Api/NumberText.h"

#include <QHash>
#include <QJsonDocument>

#include <bit>
#include <cmath>
#include <mutex>

// Shared by all copies of a deferred value and reached through a pointer to const, hence the
// mutable members. The text is kept after reading, so operator== can still compare it.
struct JSONValue::Pending {
  Pending(QByteArray t, Kind k) : text(std::move(t)), kind(k) {}
  QByteArray text;
  Kind kind;
  mutable std::once_flag once; // copies on other threads may read it first
  // Written only inside call_once, and read only after that call returns.
  mutable QJsonValue value;
};

namespace {
// Depends on order: mixing x then y generally differs from y then x, which keeps [1,2] apart from
// [2,1].
size_t mix(size_t seed, size_t h) { return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }

bool equalJson(const QJsonValue& a, const QJsonValue& b);

// With equal sizes, finding each member of a in b is enough. The exact lookup comes first, and b
// is scanned only for a key it misses.
bool equalObjects(const QJsonObject& a, const QJsonObject& b) {
  if (a.size() != b.size())
    return false;
  for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
    const QString key = it.key();
    auto other = b.constFind(key);
    if (other == b.constEnd()) {
      // Keys are texts too: a canonically equivalent spelling is the same key.
      for (auto o = b.constBegin(); o != b.constEnd(); ++o)
        if (CanonicalText::equal(o.key(), key)) {
          other = o;
          break;
        }
      if (other == b.constEnd())
        return false;
    }
    if (!equalJson(it.value(), other.value()))
      return false;
  }
  return true;
}

bool equalJson(const QJsonValue& a, const QJsonValue& b) {
  // Undefined is folded into null before the types are compared, as fromJson() does for the hash.
  const auto ta = a.isUndefined() ? QJsonValue::Null : a.type();
  const auto tb = b.isUndefined() ? QJsonValue::Null : b.type();
  if (ta != tb)
    return false;
  switch (ta) {
  case QJsonValue::Null:
  case QJsonValue::Undefined:
    return true;
  case QJsonValue::Bool:
    return a.toBool() == b.toBool();
  case QJsonValue::Double:
    // Compared as doubles, as hashJson() hashes them, so an integer 1 equals a double 1.
    return a.toDouble() == b.toDouble();
  case QJsonValue::String:
    return CanonicalText::equal(a.toString(), b.toString());
  case QJsonValue::Array: {
    const QJsonArray x = a.toArray(), y = b.toArray();
    if (x.size() != y.size())
      return false;
    for (qsizetype i = 0; i < x.size(); ++i)
      if (!equalJson(x.at(i), y.at(i)))
        return false;
    return true;
  }
  case QJsonValue::Object:
    return equalObjects(a.toObject(), b.toObject());
  }
  return false;
}

// Must change together with equalJson(): whatever compares equal there has to hash the same here.
size_t hashJson(const QJsonValue& v, size_t seed) {
  const JSONValue::Kind kind = JSONValue::fromJson(v).kind();
  seed = mix(seed, size_t(kind));
  switch (kind) {
  case JSONValue::Kind::null:
    return seed;
  case JSONValue::Kind::boolean:
    return mix(seed, v.toBool() ? 1 : 0);
  case JSONValue::Kind::number: {
    double d = v.toDouble();
    // The two zeros compare equal but differ in their sign bit, which bit_cast would carry into
    // the hash.
    if (d == 0)
      d = 0; // -0 hashes as +0
    return mix(seed, size_t(std::bit_cast<quint64>(d)));
  }
  case JSONValue::Kind::string:
    return CanonicalText::hash(v.toString(), seed);
  case JSONValue::Kind::array: {
    const QJsonArray a = v.toArray();
    seed = mix(seed, size_t(a.size()));
    for (const QJsonValue& e : a)
      seed = hashJson(e, seed);
    return seed;
  }
  case JSONValue::Kind::object: {
    const QJsonObject o = v.toObject();
    // Members are added up because equal objects may list them in different orders. Each key's
    // hash seeds its value's hash, so {"a":1,"b":2} and {"a":2,"b":1} still give different terms.
    size_t sum = 0; // order-independent
    for (auto it = o.constBegin(); it != o.constEnd(); ++it)
      sum += hashJson(it.value(), CanonicalText::hash(it.key(), 0x51ed27));
    return mix(mix(seed, size_t(o.size())), sum);
  }
  }
  return seed;
}

bool isLineBreakOrWhite(QChar c) { return c.isSpace(); }
} // namespace

JSONValue::JSONValue(const QList<JSONValue>& elements) {
  QJsonArray a;
  for (const JSONValue& e : elements)
    a.append(e.json());
  v_ = a;
}

// A key given twice keeps its last value, since insert replaces. Deferred members are parsed here
// by json().
JSONValue::JSONValue(std::initializer_list<std::pair<QString, JSONValue>> members) {
  QJsonObject o;
  for (const auto& [key, value] : members)
    o.insert(key, value.json());
  v_ = o;
}

JSONValue JSONValue::fromJson(const QJsonValue& value) {
  if (value.isUndefined())
    return JSONValue();
  return JSONValue(value);
}

// Parses nothing. The kind must match the text, because kind() returns it as given.
JSONValue JSONValue::deferred(QByteArray text, Kind kind) {
  JSONValue out;
  out.pending_ = std::make_shared<const Pending>(std::move(text), kind);
  return out;
}

// Qt's reader first (it fills a container in one go); ours for what it refuses (invalid UTF-8).
const QJsonValue& JSONValue::read() const {
  const Pending& p = *pending_;
  // Threads that arrive during the first read wait for it, then use the same result. The reference
  // returned below stays valid only while some copy holds this Pending.
  std::call_once(p.once, [&p] {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(p.text, &error);
    if (error.error == QJsonParseError::NoError)
      p.value = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    else if (const std::optional<JSON::Document> own = JSON::Document::parse(p.text))
      (void)own->root().toJsonValue(p.value);
  });
  return p.value;
}

JSONValue::Kind JSONValue::kind() const {
  if (pending_)
    return pending_->kind;
  switch (v_.type()) {
  case QJsonValue::Bool:
    return Kind::boolean;
  case QJsonValue::Double:
    return Kind::number;
  case QJsonValue::String:
    return Kind::string;
  case QJsonValue::Array:
    return Kind::array;
  case QJsonValue::Object:
    return Kind::object;
  case QJsonValue::Null:
  case QJsonValue::Undefined:
    break;
  }
  return Kind::null;
}

std::optional<bool> JSONValue::boolValue() const {
  return json().isBool() ? std::optional<bool>(json().toBool()) : std::nullopt;
}

std::optional<double> JSONValue::numberValue() const {
  return json().isDouble() ? std::optional<double>(json().toDouble()) : std::nullopt;
}

std::optional<QString> JSONValue::stringValue() const {
  return json().isString() ? std::optional<QString>(json().toString()) : std::nullopt;
}

QList<JSONValue> JSONValue::elements() const {
  QList<JSONValue> out;
  if (!json().isArray())
    return out;
  const QJsonArray a = json().toArray();
  out.reserve(a.size());
  for (const QJsonValue& e : a)
    out.append(JSONValue::fromJson(e));
  return out;
}

QStringList JSONValue::keys() const { return json().isObject() ? json().toObject().keys() : QStringList(); }

// The key as written wins over its camelCase form: "call_center" is tried first, then
// "callCenter". Deferred text is parsed here even when the key turns out to be absent.
std::optional<JSONValue> JSONValue::lookup(QStringView key) const {
  if (!json().isObject())
    return std::nullopt;
  const QJsonObject o = json().toObject();
  auto it = o.constFind(key);
  if (it != o.constEnd())
    return JSONValue::fromJson(it.value());
  it = o.constFind(camel(key));
  if (it != o.constEnd())
    return JSONValue::fromJson(it.value());
  return std::nullopt;
}

QString JSONValue::camel(QStringView key) {
  const QList<QStringView> pieces = key.split(u'_', Qt::SkipEmptyParts);
  // A leading underscore or a single piece leaves the key untouched, so "_id" and "name_" come
  // back whole. Otherwise empty pieces vanish and later ones are recased: "call__CENTER_id" gives
  // "callCenterId".
  if (pieces.size() <= 1 || key.startsWith(u'_'))
    return key.toString();
  QString out = pieces.front().toString();
  for (qsizetype i = 1; i < pieces.size(); ++i) {
    const QStringView piece = pieces[i];
    // The first character may be a surrogate pair.
    const qsizetype firstLength = piece.front().isHighSurrogate() && piece.size() > 1 ? 2 : 1;
    out += piece.first(firstLength).toString().toUpper();
    out += piece.sliced(firstLength).toString().toLower();
  }
  return out;
}

std::optional<QString> JSONValue::text() const {
  if (!json().isString())
    return std::nullopt;
  const QString s = json().toString();
  qsizetype begin = 0, end = s.size();
  while (begin < end && isLineBreakOrWhite(s[begin]))
    ++begin;
  while (end > begin && isLineBreakOrWhite(s[end - 1]))
    --end;
  // Nothing but white space counts as no text; white space between words is kept.
  if (begin == end)
    return std::nullopt;
  return s.sliced(begin, end - begin);
}

std::optional<double> JSONValue::doubleValue() const {
  std::optional<double> d;
  if (json().isDouble())
    d = json().toDouble();
  else if (json().isString())
    d = NumberText::parse(json().toString());
  // "inf", "nan" or "1e999" must not reach callers that clamp or compute with it.
  if (d && !std::isfinite(*d))
    return std::nullopt;
  return d;
}

std::optional<qint64> JSONValue::intValue() const {
  const std::optional<double> d = doubleValue();
  if (!d)
    return std::nullopt;
  const double r = std::round(*d); // halves away from zero
  // Converting a double outside the qint64 range is undefined, so the range is tested first. 2^63
  // is the first double too large, hence the strict upper bound.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
    return std::nullopt;
  return qint64(r);
}

bool operator==(const JSONValue& a, const JSONValue& b) {
  // The same text reads as the same value: a list compared with its reread copy (every row's
  // metadata) is not parsed and kept parsed for the comparison alone.
  if (a.pending_ && b.pending_ && (a.pending_ == b.pending_ || a.pending_->text == b.pending_->text))
    return true;
  return equalJson(a.json(), b.json());
}

// Hashes the value read, not the deferred text, because differently spaced texts can be equal.
// This parses a deferred value on first use.
size_t qHash(const JSONValue& value, size_t seed) noexcept { return hashJson(value.json(), seed); }
