// The JSON reader under every record decoder: any bytes as an answer body.
#include "FuzzRecords.h"

#include "Core/Api/JSONDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

namespace {
// Visits every value through the Node interface; the sanitizers watch the reads.
qsizetype walk(JSON::Node n, int depth) {
  FUZZ_CHECK(depth <= 1024);
  switch (n.type()) {
  case JSON::Node::Type::undefined:
    FUZZ_CHECK(!"a parsed document holds no undefined value");
    return 0;
  case JSON::Node::Type::null:
  case JSON::Node::Type::boolean:
    (void)n.boolValue();
    return 1;
  case JSON::Node::Type::number:
    if (n.numberFits())
      FUZZ_CHECK(std::isfinite(n.number()));
    return 1;
  case JSON::Node::Type::string: {
    const QString s = n.string();
    if (n.isPlainAscii())
      FUZZ_CHECK(n.rawString() == QByteArrayView(s.toLatin1()));
    return 1;
  }
  case JSON::Node::Type::array: {
    qsizetype count = 1;
    JSON::Node e = n.first();
    for (qsizetype i = 0; i < n.size(); ++i, e = e.next())
      count += walk(e, depth + 1);
    return count;
  }
  case JSON::Node::Type::object: {
    qsizetype count = 1;
    JSON::Node k = n.first();
    for (qsizetype i = 0; i < n.size(); ++i) {
      FUZZ_CHECK(k.isString());
      (void)k.string();
      const JSON::Node v = k.memberValue();
      count += walk(v, depth + 1);
      k = v.next();
    }
    return count;
  }
  }
  return 0;
}
// Lone surrogate escapes ("\\ud800") read as U+FFFD through Node::string() but stay as
// they are in Qt's reader; everything else must match.
QString loneSurrogatesReplaced(const QString& s) {
  QString out = s;
  for (qsizetype i = 0; i < out.size(); ++i) {
    const QChar c = out.at(i);
    if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate())
      ++i;
    else if (c.isSurrogate())
      out[i] = QChar::ReplacementCharacter;
  }
  return out;
}

// Equal values, objects compared member by member through a map of our own: Qt orders
// keys outside the BMP differently depending on how an object was built.
bool sameValue(const QJsonValue& a, const QJsonValue& b) {
  if (a.isObject() && b.isObject()) {
    QMap<QString, QJsonValue> ma, mb;
    const QJsonObject oa = a.toObject(), ob = b.toObject();
    for (auto it = oa.begin(); it != oa.end(); ++it)
      ma.insert(it.key(), it.value());
    for (auto it = ob.begin(); it != ob.end(); ++it)
      mb.insert(it.key(), it.value());
    if (ma.size() != mb.size() || ma.keys() != mb.keys())
      return false;
    for (auto it = ma.begin(); it != ma.end(); ++it)
      if (!sameValue(it.value(), mb.value(it.key())))
        return false;
    return true;
  }
  if (a.isArray() && b.isArray()) {
    const QJsonArray xa = a.toArray(), xb = b.toArray();
    if (xa.size() != xb.size())
      return false;
    for (qsizetype i = 0; i < xa.size(); ++i)
      if (!sameValue(xa.at(i), xb.at(i)))
        return false;
    return true;
  }
  return a == b;
}

QJsonValue normalized(const QJsonValue& v) {
  // Qt keeps whole numbers as integers and containers compare them strictly by kind; a
  // number is its double here, and -0 is 0.
  if (v.isDouble())
    return v.toDouble() == 0 ? 0.0 : v.toDouble();
  if (v.isString())
    return loneSurrogatesReplaced(v.toString());
  if (v.isArray()) {
    QJsonArray a;
    for (const QJsonValue& e : v.toArray())
      a.append(normalized(e));
    return a;
  }
  if (v.isObject()) {
    QJsonObject o;
    const QJsonObject in = v.toObject();
    for (auto it = in.begin(); it != in.end(); ++it)
      o.insert(loneSurrogatesReplaced(it.key()), normalized(it.value()));
    return o;
  }
  return v;
}

// The same value built from the Node interface alone (the record decoders read strings
// and numbers through it), or false when a number does not fit a double.
bool build(JSON::Node n, QJsonValue& out) {
  switch (n.type()) {
  case JSON::Node::Type::undefined:
  case JSON::Node::Type::null:
    out = QJsonValue(QJsonValue::Null);
    return true;
  case JSON::Node::Type::boolean:
    out = n.boolValue();
    return true;
  case JSON::Node::Type::number:
    out = n.number();
    return n.numberFits();
  case JSON::Node::Type::string:
    out = n.string();
    return true;
  case JSON::Node::Type::array: {
    QJsonArray a;
    JSON::Node e = n.first();
    for (qsizetype i = 0; i < n.size(); ++i, e = e.next()) {
      QJsonValue v;
      if (!build(e, v))
        return false;
      a.append(v);
    }
    out = a;
    return true;
  }
  case JSON::Node::Type::object: {
    QJsonObject o;
    JSON::Node k = n.first();
    for (qsizetype i = 0; i < n.size(); ++i) {
      const JSON::Node v = k.memberValue();
      QJsonValue value;
      if (!build(v, value))
        return false;
      o.insert(k.string(), value);
      k = v.next();
    }
    out = o;
    return true;
  }
  }
  return false;
}
} // namespace

VANTIK_FUZZ_TARGET(json_document) {
  const QByteArray bytes = Fuzz::bytesOf(data, size);
  QString error;
  const std::optional<JSON::Document> doc = JSON::Document::parse(bytes, &error);
  if (!doc)
    return 0;
  walk(doc->root(), 0);

  // Written out by Qt and read back: the same value.
  QJsonValue value;
  QJsonValue built;
  const bool fits = build(doc->root(), built);
  FUZZ_CHECK(doc->root().toJsonValue(value) == fits);
  if (!fits)
    return 0;
  // Qt's reader (used for whole containers) and the Node interface agree on every value.
  FUZZ_CHECK(sameValue(normalized(value), normalized(built)));
  const QByteArray text = JSON::detail::serialize(value);
  const std::optional<JSON::Document> again = JSON::Document::parse(text, &error);
  FUZZ_CHECK(again.has_value());
  QJsonValue back;
  FUZZ_CHECK(again->root().isArray() && again->root().size() == 1);
  FUZZ_CHECK(again->root().first().toJsonValue(back));
  FUZZ_CHECK(sameValue(back, value));
  return 0;
}
