// The JSON reader under every record decoder: any bytes as an answer body.
#include "FuzzRecords.h"

#include "Core/Api/JSONDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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
  if (!doc->root().toJsonValue(value))
    return 0;
  const QByteArray text = JSON::detail::serialize(value);
  const std::optional<JSON::Document> again = JSON::Document::parse(text, &error);
  FUZZ_CHECK(again.has_value());
  QJsonValue back;
  FUZZ_CHECK(again->root().isArray() && again->root().size() == 1);
  FUZZ_CHECK(again->root().first().toJsonValue(back));
  FUZZ_CHECK(back == value);
  return 0;
}
