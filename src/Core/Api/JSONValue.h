#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

// A free-form JSON value: metadata, the plan answer, realtime publications. Exactly one
// of six kinds; a wrapped QJsonValue never holds "undefined". Copies are cheap (shared).
// A decoded array or object may be kept as its text and read on first use (most records'
// metadata is never read); the value read is the same either way.
class JSONValue {
public:
  enum class Kind { null = 0, boolean = 1, number = 2, string = 3, array = 4, object = 5 };

  JSONValue() = default;
  JSONValue(std::nullptr_t) {}
  JSONValue(bool b) : v_(b) {}
  JSONValue(double d) : v_(d) {}
  JSONValue(int i) : v_(double(i)) {}
  JSONValue(const QString& s) : v_(s) {}
  JSONValue(const char* s) : v_(QString::fromUtf8(s)) {}
  JSONValue(const QList<JSONValue>& elements);
  // Keys stay exactly as given.
  JSONValue(std::initializer_list<std::pair<QString, JSONValue>> members);
  // From a JSON value of any kind, keys unchanged; undefined reads as null.
  static JSONValue fromJson(const QJsonValue& value);
  // An array or object kept as its JSON text, read when first asked for. The text must be one
  // value that reads whole (no number a double cannot hold): the decoder checks it first.
  static JSONValue deferred(QByteArray text, Kind kind);

  Kind kind() const;
  bool isNull() const { return kind() == Kind::null; }
  bool isBool() const { return kind() == Kind::boolean; }
  bool isNumber() const { return kind() == Kind::number; }
  bool isString() const { return kind() == Kind::string; }
  bool isArray() const { return kind() == Kind::array; }
  bool isObject() const { return kind() == Kind::object; }

  // The payload of the matching kind, none (or empty) for any other kind.
  std::optional<bool> boolValue() const;
  std::optional<double> numberValue() const;
  std::optional<QString> stringValue() const;
  QList<JSONValue> elements() const;
  QStringList keys() const;

  // An object's member by key as written, else by its camelCase form; none for a
  // value that is not an object or a key that is not there. A member holding null
  // gives null and stops the search.
  std::optional<JSONValue> lookup(QStringView key) const;
  std::optional<JSONValue> operator[](QStringView key) const { return lookup(key); }

  // snake_case to camelCase for lookups in free-form JSON: "call_center" -> "callCenter".
  static QString camel(QStringView key);

  // A string trimmed of white space and line breaks; none when empty or not a string.
  std::optional<QString> text() const;
  // A finite number, or a string that parses whole as one (C locale). Never non-finite.
  std::optional<double> doubleValue() const;
  // As doubleValue, rounded half away from zero, within the 64-bit signed range.
  std::optional<qint64> intValue() const;

  // Encoding: the same JSON kind back.
  const QJsonValue& json() const { return pending_ ? read() : v_; }

  friend bool operator==(const JSONValue& a, const JSONValue& b);
  friend size_t qHash(const JSONValue& value, size_t seed) noexcept;

private:
  struct Pending;
  explicit JSONValue(QJsonValue v) : v_(std::move(v)) {}
  const QJsonValue& read() const;
  QJsonValue v_;                           // unless pending_
  std::shared_ptr<const Pending> pending_; // the text not read yet, and what it reads as
};
