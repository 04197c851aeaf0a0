/*
 * Builds the JSON commands for a Centrifugo server and turns received text into typed frames and
 * events. parse splits the text into lines and classifies each from a JSON::Node reading, or from
 * a QJsonDocument when that reading cannot be used. The event functions then draw an InboxEvent
 * from a publication, reusing what the first reading stored in the frame. The Node and value
 * routes follow the same rules side by side, so a rule changed in one has to change in the other.
 */
#include "Core/Realtime/CentrifugoProtocol.h"

#include "Core/Api/JSON.h"
#include "Services/Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <limits>

CentrifugoFrame CentrifugoFrame::reply(qint64 id, std::optional<QString> error, std::optional<double> pingInterval) {
  CentrifugoFrame f = of(Kind::reply);
  f.id = id;
  f.error = std::move(error);
  f.pingInterval = pingInterval;
  return f;
}

CentrifugoFrame CentrifugoFrame::publication(std::optional<QString> channel, JSONValue data) {
  CentrifugoFrame f = of(Kind::publication);
  f.channel = std::move(channel);
  f.data = std::move(data);
  return f;
}

// Only the fields that belong to the kind are compared. The stored inboxEvent and message are left
// out, so publications with equal channel and data are equal whichever route read them.
bool operator==(const CentrifugoFrame& a, const CentrifugoFrame& b) {
  if (a.kind != b.kind)
    return false;
  switch (a.kind) {
  case CentrifugoFrame::Kind::reply:
    return a.id == b.id && a.error == b.error && a.pingInterval == b.pingInterval;
  case CentrifugoFrame::Kind::publication:
    return a.channel == b.channel && a.data == b.data;
  // The remaining kinds are compared by kind alone: two pings are equal.
  default:
    return true;
  }
}

namespace {

QString compact(const QJsonObject& o) {
  // QJsonObject keeps its members in key order, so the text is canonical.
  const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Compact);
  if (bytes.isEmpty())
    return {};
  const QString text = QString::fromUtf8(bytes);
  // If the bytes do not survive the trip through QString, an empty object is sent in place of
  // altered text.
  if (text.toUtf8() != bytes)
    return QStringLiteral("{}");
  return text;
}

// Drops the fraction and clamps, because casting a double outside the qint64 range is undefined:
// 2.9 gives 2, 1e30 gives the maximum and NaN gives 0.
qint64 integerPart(double d) {
  if (std::isnan(d))
    return 0;
  const double t = std::trunc(d);
  // This literal rounds up to 2^63 as a double, the first value that no longer fits, hence >= and
  // not >.
  if (t >= 9223372036854775807.0)
    return std::numeric_limits<qint64>::max();
  if (t <= -9223372036854775808.0)
    return std::numeric_limits<qint64>::min();
  return qint64(t);
}

std::optional<QString> stringMember(const JSONValue& object, QStringView key) {
  const std::optional<JSONValue> v = object.lookup(key);
  return v ? v->stringValue() : std::nullopt;
}

// Declared ahead because CentrifugoProtocol::event calls it before its definition further down.
std::optional<InboxEvent> eventFields(const JSONValue& data);

// Checks the least a message needs before decoding is tried: two string ids and a created_at that
// is merely present, whatever its type.
bool readsAsMessage(const JSONValue& value) {
  return value.isObject() && stringMember(value, u"id") && stringMember(value, u"conversation_id") &&
         value.lookup(u"created_at");
}

// An object's member by its key as written; the last one, as the JSON value a repeated key gives.
JSON::Node member(JSON::Node object, QLatin1StringView key) {
  JSON::Node found;
  if (!object.isObject())
    return found;
  // Members are walked as a chain: a key leads to its value, and the node after that value is the
  // next key.
  JSON::Node k = object.first();
  for (qsizetype i = 0; i < object.size(); ++i) {
    const JSON::Node v = k.memberValue();
    // Plain ASCII keys are compared as raw bytes, which avoids building a string for each; other
    // keys are compared in decoded form.
    if (k.isPlainAscii() ? k.rawString() == QByteArrayView(key.data(), key.size()) : k.string() == key)
      found = v;
    k = v.next();
  }
  return found;
}

// Whether an object in `value` repeats a key. The JSON value of such an object holds only the last
// member of each key, which a record read from the text would not see.
bool repeatsAKey(JSON::Node value) {
  if (value.isArray()) {
    JSON::Node e = value.first();
    for (qsizetype i = 0; i < value.size(); ++i, e = e.next())
      if (repeatsAKey(e))
        return true;
    return false;
  }
  if (!value.isObject())
    return false;
  // Holds the keys seen so far in this object; each new key is compared with all of them, and the
  // search ends at the first repeat at any depth.
  QVarLengthArray<JSON::Node, 16> keys;
  JSON::Node k = value.first();
  for (qsizetype i = 0; i < value.size(); ++i) {
    const JSON::Node v = k.memberValue();
    const auto same = [&](JSON::Node other) {
      return k.isPlainAscii() && other.isPlainAscii() ? k.rawString() == other.rawString()
                                                      : k.string() == other.string();
    };
    if (std::any_of(keys.cbegin(), keys.cend(), same) || repeatsAKey(v))
      return true;
    keys.append(k);
    k = v.next();
  }
  return false;
}

// A member as JSONValue::lookup finds it: by its key as written, else by its camelCase form.
JSON::Node lookup(JSON::Node object, QLatin1StringView key, QLatin1StringView camel = {}) {
  const JSON::Node found = member(object, key);
  return found.isUndefined() && !camel.isEmpty() ? member(object, camel) : found;
}

std::optional<QString> stringAt(JSON::Node object, QLatin1StringView key, QLatin1StringView camel = {}) {
  // The camelCase form is tried only when the first key is absent. With "conversation_id": 5 and
  // "conversationId": "x" the result is none, not "x".
  const JSON::Node v = lookup(object, key, camel);
  return v.isString() ? std::optional<QString>(v.string()) : std::nullopt;
}

// The inbox event of a publication's data, read from the received text.
std::optional<InboxEvent> eventFields(JSON::Node data) {
  using L = QLatin1StringView;
  if (!data.isObject())
    return std::nullopt;
  const std::optional<QString> type = stringAt(data, L("type"));
  if (!type)
    return std::nullopt;
  InboxEvent e;
  e.type = *type;
  const JSON::Node payload = member(data, L("payload"));
  // A payload that is missing or not an object still leaves a valid event, with its type and no
  // other field.
  if (payload.isObject()) {
    e.conversationId = stringAt(payload, L("conversation_id"), L("conversationId"));
    e.messageId = stringAt(payload, L("id"));
    e.senderType = stringAt(payload, L("sender_type"), L("senderType"));
    e.kind = stringAt(payload, L("kind"));
  }
  return e;
}

// The message of a "message" event's data, read from the received text; `value` is the same data.
std::optional<Message> publishedMessage(JSON::Node data, const JSONValue& value) {
  using L = QLatin1StringView;
  const JSON::Node payload = member(data, L("payload"));
  // The same minimum as readsAsMessage, tested on the nodes.
  if (!payload.isObject() || !stringAt(payload, L("id")) ||
      !stringAt(payload, L("conversation_id"), L("conversationId")) ||
      lookup(payload, L("created_at"), L("createdAt")).isUndefined())
    return std::nullopt;
  // With a repeated key the two readings could differ, so the record is decoded from the JSON
  // value, where the last member has already won.
  if (repeatsAKey(payload))
    return CentrifugoProtocol::message(*value.lookup(u"payload"));
  try {
    return JSON::decode<Message>(payload);
  } catch (const std::exception&) {
    // A record that does not decode gives none rather than an exception, so one bad message cannot
    // stop the rest of the batch.
    return std::nullopt;
  }
}

// A boolean id is read as 1 or 0; a number loses its fraction.
qint64 idOf(const QJsonValue& id) { return id.isBool() ? (id.toBool() ? 1 : 0) : integerPart(id.toDouble()); }

// Lets through only a finite interval above zero: 25 stays 25, while 0 and -1 become none.
std::optional<double> pingOf(std::optional<double> p) { return p && std::isfinite(*p) && *p > 0 ? p : std::nullopt; }

// A frame read from its text with no number a double cannot hold: as classify below reads the
// same frame's JSON value, without building it.
CentrifugoFrame classify(JSON::Node root) {
  using L = QLatin1StringView;
  if (!root.isObject())
    return CentrifugoFrame::other();
  // An empty object is the server's ping.
  if (root.size() == 0)
    return CentrifugoFrame::ping();
  // The id is tested before the push, so an object that has both is a reply.
  const JSON::Node id = member(root, L("id"));
  if (id.isNumber() || id.isBool()) {
    std::optional<QString> error;
    const JSON::Node e = member(root, L("error"));
    if (e.isObject()) {
      const JSON::Node message = member(e, L("message"));
      if (message.isString()) {
        error = message.string();
      } else {
        // Without a string message the whole error object becomes the text, so that the failure is
        // not lost.
        QJsonValue whole;
        (void)e.toJsonValue(whole); // its numbers fit: checked for the whole frame
        error = QString::fromUtf8(QJsonDocument(whole.toObject()).toJson(QJsonDocument::Compact));
      }
    }
    // member gives an undefined node for anything but an object, so the chain needs no checks
    // between its steps.
    const JSON::Node p = member(member(root, L("connect")), L("ping"));
    return CentrifugoFrame::reply(id.isBool() ? (id.boolValue() ? 1 : 0) : integerPart(id.number()), std::move(error),
                                  pingOf(p.isNumber() ? std::optional<double>(p.number()) : std::nullopt));
  }
  const JSON::Node push = member(root, L("push"));
  if (!push.isObject())
    return CentrifugoFrame::other();
  // The presence of the key is enough, whatever its value, and it outranks a publication in the
  // same push.
  if (!member(push, L("disconnect")).isUndefined())
    return CentrifugoFrame::disconnect();
  const JSON::Node ch = member(push, L("channel"));
  const JSON::Node data = member(member(push, L("pub")), L("data"));
  if (!data.isObject() && !data.isArray())
    return CentrifugoFrame::other();
  CentrifugoFrame frame = CentrifugoFrame::publication(
      ch.isString() ? std::optional<QString>(ch.string()) : std::nullopt, JSON::decode<JSONValue>(data));
  // The outer optional records that the text was examined, the inner one whether it held an event;
  // event() relies on this difference.
  frame.inboxEvent = eventFields(data);
  // The full record is decoded for "message" events only; other types carry just their fields.
  if (*frame.inboxEvent && frame.inboxEvent->value().type == QLatin1String("message"))
    frame.message = publishedMessage(data, frame.data);
  return frame;
}

// Works in the same order as the Node version: ping, reply, disconnect, publication. It leaves
// inboxEvent unset, so event() reads the fields from the frame's data later.
CentrifugoFrame classify(const QJsonValue& value) {
  if (!value.isObject())
    return CentrifugoFrame::other();
  const QJsonObject o = value.toObject();
  if (o.isEmpty())
    return CentrifugoFrame::ping();
  const QJsonValue id = o.value(QLatin1String("id"));
  if (id.isDouble() || id.isBool()) {
    const qint64 n = idOf(id);
    std::optional<QString> error;
    const QJsonValue e = o.value(QLatin1String("error"));
    if (e.isObject()) {
      const QJsonValue message = e.toObject().value(QLatin1String("message"));
      error = message.isString() ? message.toString()
                                 : QString::fromUtf8(QJsonDocument(e.toObject()).toJson(QJsonDocument::Compact));
    }
    // The connect result states how often the server pings; a missing or unusable value
    // leaves the protocol's default to the caller.
    const QJsonValue p = o.value(QLatin1String("connect")).toObject().value(QLatin1String("ping"));
    return CentrifugoFrame::reply(n, std::move(error),
                                  pingOf(p.isDouble() ? std::optional<double>(p.toDouble()) : std::nullopt));
  }
  const QJsonValue push = o.value(QLatin1String("push"));
  if (push.isObject()) {
    const QJsonObject p = push.toObject();
    if (p.contains(QLatin1String("disconnect")))
      return CentrifugoFrame::disconnect();
    const QJsonValue ch = p.value(QLatin1String("channel"));
    std::optional<QString> channel = ch.isString() ? std::optional<QString>(ch.toString()) : std::nullopt;
    const QJsonValue pub = p.value(QLatin1String("pub"));
    if (pub.isObject() && pub.toObject().contains(QLatin1String("data"))) {
      const QJsonValue data = pub.toObject().value(QLatin1String("data"));
      // Data that is a plain string or number is not a publication here and ends as other.
      if (data.isObject() || data.isArray())
        return CentrifugoFrame::publication(std::move(channel), JSONValue::fromJson(data));
    }
    return CentrifugoFrame::other();
  }
  return CentrifugoFrame::other();
}

} // namespace

namespace CentrifugoProtocol {

// The caller chooses the id, and the server's reply repeats it, which is how a reply is matched to
// its command.
QString connect(qint64 id, const QString& token, const QString& name) {
  return compact(QJsonObject{
      {QStringLiteral("connect"), QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("token"), token}}},
      {QStringLiteral("id"), id}});
}

QString subscribe(qint64 id, const QString& channel, const QString& token) {
  return compact(QJsonObject{{QStringLiteral("id"), id},
                             {QStringLiteral("subscribe"),
                              QJsonObject{{QStringLiteral("channel"), channel}, {QStringLiteral("token"), token}}}});
}

QList<CentrifugoFrame> parse(const QString& text) {
  QList<CentrifugoFrame> frames;
  // One received text can carry several frames, one per line.
  for (QStringView piece : QStringView(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringView line = Text::trimBlanks(piece);
    if (line.isEmpty())
      continue;
    const QByteArray bytes = line.toUtf8();
    // Read once: the frame's values, its event and a message publication's record all come from this
    // reading; the data's own value is read only when asked for.
    if (const std::optional<JSON::Document> doc = JSON::Document::parse(bytes)) {
      const JSON::Node root = doc->root();
      // numbersFit guards the later number reads, which go through double. A bare string or number
      // at the root is left to the second reading.
      if ((root.isObject() || root.isArray()) && root.numbersFit()) {
        frames.append(classify(root));
        continue;
      }
    }
    // Reached when the first reading failed or was ruled out. A line refused here too is skipped
    // without a frame, so there can be fewer frames than lines.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || doc.isNull())
      continue;
    // An array passes the parser but is no frame object, so it is classified as other.
    frames.append(classify(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array())));
  }
  return frames;
}

std::optional<InboxEvent> event(const CentrifugoFrame& publication) {
  // An examined frame that held no event answers none at once; only a frame that was never
  // examined has its data read here.
  std::optional<InboxEvent> e = publication.inboxEvent ? *publication.inboxEvent : eventFields(publication.data);
  if (e && e->type == QLatin1String("message"))
    e->message = publication.message;
  return e;
}

// For data that comes without a frame: fields and record are both taken from the value.
std::optional<InboxEvent> event(const JSONValue& data) {
  std::optional<InboxEvent> e = eventFields(data);
  // A payload that fails as a message leaves the event in place with no message.
  if (e && e->type == QLatin1String("message"))
    if (const std::optional<JSONValue> payload = data.lookup(u"payload"))
      e->message = message(*payload);
  return e;
}

std::optional<Message> message(const JSONValue& value) {
  if (!readsAsMessage(value))
    return std::nullopt;
  try {
    // The decoder takes JSON text, so the value is written out again first. The frame route
    // decodes straight from the received nodes and avoids this unless a key repeats.
    return JSON::decoder().decode<Message>(value.json());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

} // namespace CentrifugoProtocol

namespace {

// The value counterpart of the Node version. Only the snake_case keys are named, since
// JSONValue::lookup tries the camelCase form by itself.
std::optional<InboxEvent> eventFields(const JSONValue& data) {
  if (!data.isObject())
    return std::nullopt;
  const std::optional<QString> type = stringMember(data, u"type");
  if (!type)
    return std::nullopt;
  InboxEvent e;
  e.type = *type;
  const std::optional<JSONValue> payload = data.lookup(u"payload");
  if (payload && payload->isObject()) {
    e.conversationId = stringMember(*payload, u"conversation_id");
    e.messageId = stringMember(*payload, u"id");
    e.senderType = stringMember(*payload, u"sender_type");
    e.kind = stringMember(*payload, u"kind");
  }
  return e;
}

} // namespace

// Recognises a team event by the payload's kind and does not look at the outer type.
std::optional<TeamEvent> TeamEvent::parse(const JSONValue& data) {
  if (!data.isObject())
    return std::nullopt;
  const std::optional<JSONValue> payload = data.lookup(u"payload");
  if (!payload || !payload->isObject())
    return std::nullopt;
  const std::optional<QString> kind = stringMember(*payload, u"kind");
  if (!kind || (*kind != QLatin1String("team_message") && *kind != QLatin1String("team_read")))
    return std::nullopt;
  TeamEvent e;
  e.kind = *kind;
  // The ids are optional: one that is missing or not a string stays empty and does not reject the
  // event, so callers have to check those they use.
  e.messageId = stringMember(*payload, u"message_id");
  e.senderId = stringMember(*payload, u"sender_id");
  e.recipientId = stringMember(*payload, u"recipient_id");
  e.peerId = stringMember(*payload, u"peer_id");
  return e;
}
