#pragma once

// The one record coding of the service: key conversion from the server's snake_case,
// the shared date reader, strict / optional / tolerant / lenient fields, the cache's
// encoded form, and record equality and hashing. Records declare their fields with
// RecordFields.h; their .cpp instantiates the mechanism with VANTIK_DEFINE_RECORD.

#include "Core/Api/CanonicalText.h"
#include "Core/Api/JSONDocument.h"
#include "Core/Api/JSONValue.h"
#include "Core/Api/Lenient.h"
#include "Core/Api/RecordFields.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <array>
#include <exception>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace JSON {

// A record that could not be decoded. It names the key path to the failing value
// (for example "conversations[3].createdAt") and the kind of failure; of the value itself
// it shows only an unreadable date's text.
class DecodingError : public std::exception {
public:
  enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };

  DecodingError(Kind kind, QString path, QString detail);
  Kind kind() const { return kind_; }
  const QString& path() const { return path_; }
  const QString& detail() const { return detail_; }
  // "<kind> at <path>: <detail>"
  QString description() const;
  const char* what() const noexcept override { return what_.constData(); }

private:
  Kind kind_;
  QString path_;
  QString detail_;
  QByteArray what_;
};

QString decodingKindName(DecodingError::Kind kind);

// Repairs a date text (blank trim, "T" for a space, "+03" zones, a missing "Z",
// fractions cut to milliseconds) and reads it as an internet date-time with or without
// fraction, or as a bare "yyyy-MM-dd" (midnight UTC). None when nothing fits.
std::optional<QDateTime> parseDate(QStringView text);
// The cache form: "2024-05-01T07:00:00.123Z". Years 0000 to 9999 only; the encoder writes
// other dates as numbers.
QString formatDate(const QDateTime& date);
// The record-key conversion: "workspace_id" -> "workspaceId", "WORKSPACE_ID" ->
// "workspaceId", "ccVoiceEnabled" unchanged, leading/trailing underscores kept.
QString convertKey(QStringView key);

namespace detail {

enum class Expect : quint8 { text, flag, number, integer, date, list, object, json };

struct PathSegment {
  const char* key = nullptr; // a record key
  QString name;              // a map key
  qsizetype index = -1;      // a list index
};

// A decoding failure on its way out: filled where it happens, the path grows while
// the decoders return. Nothing here holds the failing value.
struct Failure {
  DecodingError::Kind kind = DecodingError::Kind::dataCorrupted;
  Expect expected = Expect::json;
  Node::Type found = Node::Type::undefined;
  const char* note = nullptr;
  QString quoted;                       // follows the note: the text that could not be read
  QVarLengthArray<PathSegment, 6> path; // innermost first

  bool wrongKind(Expect e, Node v);
  bool missingKey();
  bool corrupted(const char* why, QString text = {});
  bool inKey(const char* key) {
    path.append(PathSegment{key, {}, -1});
    return false;
  }
  bool inName(const QString& name) {
    path.append(PathSegment{nullptr, name, -1});
    return false;
  }
  bool inIndex(qsizetype i) {
    path.append(PathSegment{nullptr, {}, i});
    return false;
  }
  DecodingError error(QStringView root) const;
};

size_t mix(size_t seed, size_t h);
bool decodeDate(Node v, QDateTime& out, Failure& f);
QJsonValue encodeDate(const QDateTime& d);

// Record keys by every spelling that is matched without converting: the key itself and
// its plain snake_case form.
class KeyTable {
public:
  explicit KeyTable(std::initializer_list<const char*> keys);
  qsizetype size() const { return keys_.size(); }
  // For each record key, the object member's value that fills it (undefined when none).
  // The key spelled exactly as the record key wins, then its plain snake_case spelling,
  // then the first other member whose converted key matches.
  void locate(Node object, Node* at) const;

private:
  struct Slot {
    QByteArray spelling;
    qint16 field = -1;
    qint8 quality = 0;
  };
  int find(QByteArrayView spelling, bool exactOnly, int* quality) const;
  QList<QByteArray> keys_;
  QList<Slot> slots_;
  size_t mask_ = 0;
};

template <class T> struct IsOptional : std::false_type { using Inner = T; };
template <class T> struct IsOptional<std::optional<T>> : std::true_type { using Inner = T; };

template <class T>
concept RecordType = requires(Node v, T& t, Failure& f) {
  { T::decodeJson(v, t, f) } -> std::same_as<bool>;
};

template <class T> struct Codec;

template <> struct Codec<QString> {
  static bool decode(Node v, QString& out, Failure& f) {
    if (!v.isString())
      return f.wrongKind(Expect::text, v);
    out = v.string();
    return true;
  }
  static QJsonValue encode(const QString& v) { return v; }
  static bool equal(const QString& a, const QString& b) { return CanonicalText::equal(a, b); }
  static size_t hash(const QString& v, size_t seed) { return CanonicalText::hash(v, seed); }
};

template <> struct Codec<bool> {
  static bool decode(Node v, bool& out, Failure& f) {
    if (!v.isBool())
      return f.wrongKind(Expect::flag, v);
    out = v.boolValue();
    return true;
  }
  static QJsonValue encode(bool v) { return v; }
  static bool equal(bool a, bool b) { return a == b; }
  static size_t hash(bool v, size_t seed) { return LenientValue::hashOf(v, seed); }
};

template <> struct Codec<double> {
  static bool decode(Node v, double& out, Failure& f) {
    if (!v.isNumber())
      return f.wrongKind(Expect::number, v);
    if (!v.numberFits())
      return f.corrupted("number does not fit a double");
    out = v.number();
    return true;
  }
  static QJsonValue encode(double v) { return v; }
  static bool equal(double a, double b) { return a == b; }
  static size_t hash(double v, size_t seed) { return LenientValue::hashOf(v, seed); }
};

// A whole JSON number within the 64-bit range; 3.0 is 3, 3.5 fails.
template <> struct Codec<qint64> {
  static bool decode(Node v, qint64& out, Failure& f);
  static QJsonValue encode(qint64 v) { return v; }
  static bool equal(qint64 a, qint64 b) { return a == b; }
  static size_t hash(qint64 v, size_t seed) { return LenientValue::hashOf(v, seed); }
};

template <> struct Codec<QDateTime> {
  static bool decode(Node v, QDateTime& out, Failure& f) { return decodeDate(v, out, f); }
  static QJsonValue encode(const QDateTime& v) { return encodeDate(v); }
  static bool equal(const QDateTime& a, const QDateTime& b) { return a.toMSecsSinceEpoch() == b.toMSecsSinceEpoch(); }
  static size_t hash(const QDateTime& v, size_t seed) { return mix(seed, size_t(v.toMSecsSinceEpoch())); }
};

template <> struct Codec<JSONValue> {
  static bool decode(Node v, JSONValue& out, Failure& f) {
    // A container is kept as its text and read when first asked for: most never are.
    if ((v.isArray() || v.isObject()) && v.qtReadable()) {
      const QByteArrayView text = v.containerText();
      out = JSONValue::deferred(QByteArray(text.data(), text.size()),
                                v.isArray() ? JSONValue::Kind::array : JSONValue::Kind::object);
      return true;
    }
    QJsonValue json;
    if (v.isUndefined() || !v.toJsonValue(json))
      return f.wrongKind(Expect::object, v);
    out = JSONValue::fromJson(json);
    return true;
  }
  static QJsonValue encode(const JSONValue& v) { return v.json(); }
  static bool equal(const JSONValue& a, const JSONValue& b) { return a == b; }
  static size_t hash(const JSONValue& v, size_t seed) { return qHash(v, seed); }
};

template <class T> struct Codec<std::optional<T>> {
  static bool equal(const std::optional<T>& a, const std::optional<T>& b) {
    if (a.has_value() != b.has_value())
      return false;
    return !a || Codec<T>::equal(*a, *b);
  }
  // A presence marker, then the value.
  static size_t hash(const std::optional<T>& v, size_t seed) {
    seed = mix(seed, v ? 1 : 0);
    return v ? Codec<T>::hash(*v, seed) : seed;
  }
};

template <class T> struct Codec<QList<T>> {
  static bool decode(Node v, QList<T>& out, Failure& f) {
    if (!v.isArray())
      return f.wrongKind(Expect::list, v);
    const qsizetype n = v.size();
    out.clear();
    out.reserve(n);
    Node e = v.first();
    for (qsizetype i = 0; i < n; ++i, e = e.next()) {
      T element{};
      if (!Codec<T>::decode(e, element, f))
        return f.inIndex(i);
      out.append(std::move(element));
    }
    return true;
  }
  static QJsonValue encode(const QList<T>& v) {
    QJsonArray a;
    for (const T& e : v)
      a.append(Codec<T>::encode(e));
    return a;
  }
  static bool equal(const QList<T>& a, const QList<T>& b) {
    if (a.size() != b.size())
      return false;
    for (qsizetype i = 0; i < a.size(); ++i)
      if (!Codec<T>::equal(a[i], b[i]))
        return false;
    return true;
  }
  static size_t hash(const QList<T>& v, size_t seed) {
    seed = mix(seed, size_t(v.size()));
    for (const T& e : v)
      seed = Codec<T>::hash(e, seed);
    return seed;
  }
};

// Map keys stay exactly as sent.
template <class T> struct Codec<QMap<QString, T>> {
  static bool decode(Node v, QMap<QString, T>& out, Failure& f) {
    if (!v.isObject())
      return f.wrongKind(Expect::object, v);
    out.clear();
    Node k = v.first();
    for (qsizetype i = 0; i < v.size(); ++i) {
      const Node value = k.next();
      T element{};
      if (!Codec<T>::decode(value, element, f))
        return f.inName(k.string());
      out.insert(k.string(), std::move(element));
      k = value.next();
    }
    return true;
  }
  static QJsonValue encode(const QMap<QString, T>& v) {
    QJsonObject o;
    for (auto it = v.constBegin(); it != v.constEnd(); ++it)
      o.insert(it.key(), Codec<T>::encode(it.value()));
    return o;
  }
  static bool equal(const QMap<QString, T>& a, const QMap<QString, T>& b) {
    if (a.size() != b.size())
      return false;
    for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
      auto other = b.constFind(it.key());
      if (other == b.constEnd() || !Codec<T>::equal(it.value(), other.value()))
        return false;
    }
    return true;
  }
  static size_t hash(const QMap<QString, T>& v, size_t seed) {
    seed = mix(seed, size_t(v.size()));
    for (auto it = v.constBegin(); it != v.constEnd(); ++it)
      seed = Codec<T>::hash(it.value(), CanonicalText::hash(it.key(), seed));
    return seed;
  }
};

template <RecordType T> struct Codec<T> {
  static bool decode(Node v, T& out, Failure& f) { return T::decodeJson(v, out, f); }
  static QJsonValue encode(const T& v) { return v.encodeJson(); }
  static bool equal(const T& a, const T& b) { return a == b; }
  static size_t hash(const T& v, size_t seed) { return qHash(v, seed); }
};

template <class F> struct FieldTraits;
template <class O, class M, Rule R, class K> struct FieldTraits<Field<O, M, R, K>> {
  using Member = M;
  using Value = typename IsOptional<M>::Inner;
};

// A text of one to fifteen decimal digits and nothing else: every number kind reads it as
// exactly that whole number, so it needs no free-form value on the way.
inline std::optional<qint64> plainDigits(Node v) {
  if (!v.isPlainAscii())
    return std::nullopt;
  const QByteArrayView raw = v.rawString();
  if (raw.isEmpty() || raw.size() > 15)
    return std::nullopt;
  qint64 n = 0;
  for (char c : raw) {
    if (c < '0' || c > '9')
      return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Lists and objects convert to none for every lenient kind; a number a double cannot
// hold is a value that cannot be read, also none.
template <class K> std::optional<typename K::Value> lenientValue(Node v) {
  switch (v.type()) {
  case Node::Type::boolean:
    return K::json(JSONValue(v.boolValue()));
  case Node::Type::number:
    return v.numberFits() ? K::json(JSONValue(v.number())) : std::nullopt;
  case Node::Type::string:
    if constexpr (std::is_same_v<K, LenientValue::Integer> || std::is_same_v<K, LenientValue::Int64> ||
                  std::is_same_v<K, LenientValue::Number>) {
      if (const std::optional<qint64> n = plainDigits(v))
        return typename K::Value(*n);
    }
    return K::json(JSONValue(v.string()));
  default:
    return std::nullopt;
  }
}

template <class F, class T> bool decodeField(Node v, T& out, const F& field, Failure& f) {
  using M = typename FieldTraits<F>::Member;
  using V = typename FieldTraits<F>::Value;
  M& m = out.*(field.member);
  const bool absent = v.isUndefined() || v.isNull();
  if constexpr (F::rule == Rule::required) {
    static_assert(!IsOptional<M>::value, "a required field holds a value");
    if (v.isUndefined()) {
      f.missingKey();
      return f.inKey(field.key);
    }
    if (!Codec<M>::decode(v, m, f))
      return f.inKey(field.key);
  } else if constexpr (F::rule == Rule::optional) {
    if (absent)
      return true;
    if (!Codec<V>::decode(v, m.emplace(), f)) {
      m.reset();
      return f.inKey(field.key);
    }
  } else if constexpr (F::rule == Rule::tolerant) {
    if (absent)
      return true;
    V value{};
    if (Codec<V>::decode(v, value, f))
      m = std::move(value);
  } else if constexpr (F::rule == Rule::tolerantEach) {
    using E = typename V::value_type;
    if (!v.isArray())
      return true;
    V list;
    list.reserve(v.size());
    Node element = v.first();
    for (qsizetype i = 0; i < v.size(); ++i, element = element.next()) {
      E e{};
      if (Codec<E>::decode(element, e, f))
        list.append(std::move(e));
    }
    m = std::move(list);
  } else {
    static_assert(F::rule == Rule::lenient);
    static_assert(std::is_same_v<V, typename F::Kind::Value>);
    if (!absent)
      m = lenientValue<typename F::Kind>(v);
  }
  return true;
}

template <class F, class T> void encodeField(QJsonObject& o, const T& record, const F& field) {
  using M = typename FieldTraits<F>::Member;
  using V = typename FieldTraits<F>::Value;
  const M& m = record.*(field.member);
  const QLatin1StringView key(field.key);
  if constexpr (F::rule == Rule::lenient) {
    o.insert(key, m ? Codec<V>::encode(*m) : QJsonValue(QJsonValue::Null));
  } else if constexpr (IsOptional<M>::value) {
    if (m)
      o.insert(key, Codec<V>::encode(*m));
  } else {
    o.insert(key, Codec<M>::encode(m));
  }
}

template <class T> struct RecordCodec {
  using Fields = decltype(T::fields());
  static constexpr size_t count = std::tuple_size_v<Fields>;

  static const KeyTable& keys() {
    static const KeyTable table =
        std::apply([](const auto&... field) { return KeyTable({field.key...}); }, T::fields());
    return table;
  }

  static bool decode(Node value, T& out, Failure& f) {
    if (!value.isObject())
      return f.wrongKind(Expect::object, value);
    std::array<Node, count> at;
    keys().locate(value, at.data());
    return decodeAll(at, out, f, std::make_index_sequence<count>{});
  }

  template <size_t... I>
  static bool decodeAll(const std::array<Node, count>& at, T& out, Failure& f, std::index_sequence<I...>) {
    const auto fields = T::fields();
    return (decodeField(at[I], out, std::get<I>(fields), f) && ...);
  }

  static QJsonValue encode(const T& record) {
    QJsonObject o;
    std::apply([&](const auto&... field) { (encodeField(o, record, field), ...); }, T::fields());
    return o;
  }

  static bool equal(const T& a, const T& b) {
    return std::apply(
        [&](const auto&... field) {
          return (Codec<typename FieldTraits<std::decay_t<decltype(field)>>::Member>::equal(a.*(field.member),
                                                                                            b.*(field.member)) &&
                  ...);
        },
        T::fields());
  }

  static size_t hash(const T& r, size_t seed) {
    std::apply(
        [&](const auto&... field) {
          ((seed = Codec<typename FieldTraits<std::decay_t<decltype(field)>>::Member>::hash(r.*(field.member), seed)),
           ...);
        },
        T::fields());
    return seed;
  }
};

DecodingError invalidJson(const QString& parserMessage);
Document parseDocument(const QByteArray& json); // throws DecodingError
// The value wrapped in a one-element array, as JSON text.
QByteArray serialize(const QJsonValue& value);
} // namespace detail

// Decodes one value (a record, a list of records, a text...). `root` names the value
// in error paths, for example "conversations". Throws DecodingError.
template <class T> T decode(Node value, QStringView root = {}) {
  T out{};
  detail::Failure f;
  if (!detail::Codec<T>::decode(value, out, f))
    throw f.error(root);
  return out;
}

// From JSON bytes (an answer body, a cached list); malformed JSON fails as corrupted data.
template <class T> T decode(const QByteArray& json, QStringView root = {}) {
  const Document doc = detail::parseDocument(json);
  return decode<T>(doc.root(), root);
}

// From a value already parsed elsewhere (a realtime publication, a JSONValue).
template <class T> T decode(const QJsonValue& value, QStringView root = {}) {
  const Document doc = detail::parseDocument(detail::serialize(value));
  return decode<T>(doc.root().first(), root);
}

template <class T> std::optional<T> tryDecode(const QByteArray& json) {
  QString error;
  const std::optional<Document> doc = Document::parse(json, &error);
  if (!doc)
    return std::nullopt;
  T out{};
  detail::Failure f;
  if (!detail::Codec<T>::decode(doc->root(), out, f))
    return std::nullopt;
  return out;
}

// The encoded (cache) form: record keys in camelCase, optional none left out,
// lenient none written as null, dates as "yyyy-MM-ddTHH:mm:ss.SSSZ".
template <class T> QJsonValue encode(const T& value) { return detail::Codec<T>::encode(value); }

// The record keys of a record type, in declaration order.
template <class T> QStringList recordKeys() {
  return std::apply([](const auto&... field) { return QStringList{QString::fromLatin1(field.key)...}; }, T::fields());
}

// The shared decoder: key conversion and the date reader, nothing else of its own.
struct Decoder {
  template <class T> T decode(const QByteArray& json) const { return JSON::decode<T>(json); }
  template <class T> T decode(const QJsonValue& value, QStringView root = {}) const {
    return JSON::decode<T>(value, root);
  }
};
inline Decoder decoder() { return {}; }

} // namespace JSON

// In a record's .cpp: the bodies of what VANTIK_RECORD / VANTIK_RECORD_CODING declared.
#define VANTIK_DEFINE_RECORD_CODING(Type)                                                                              \
  bool Type::decodeJson(JSON::Node value, Type& out, JSON::detail::Failure& failure) {                                 \
    return JSON::detail::RecordCodec<Type>::decode(value, out, failure);                                               \
  }                                                                                                                    \
  QJsonValue Type::encodeJson() const { return JSON::detail::RecordCodec<Type>::encode(*this); }

#define VANTIK_DEFINE_RECORD(Type)                                                                                     \
  VANTIK_DEFINE_RECORD_CODING(Type)                                                                                    \
  bool operator==(const Type& a, const Type& b) { return JSON::detail::RecordCodec<Type>::equal(a, b); }               \
  size_t qHash(const Type& value, size_t seed) noexcept { return JSON::detail::RecordCodec<Type>::hash(value, seed); }
