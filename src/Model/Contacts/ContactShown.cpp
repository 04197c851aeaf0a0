/*
 * Makes shortened copies of a contact and a visitor profile for display, leaving the originals
 * untouched. Absent optional fields stay absent. Metadata is walked recursively to whatever depth
 * it has, and a container is replaced only when something inside it was cut.
 */
#include "ContactShown.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace {

// The value with each text longer than a line cut to one; none when nothing in it is that
// long, so the usual short metadata is kept as it is instead of being built again.
std::optional<QJsonValue> cutJson(const QJsonValue& value) {
  switch (value.type()) {
  case QJsonValue::String: {
    const QString text = value.toString();
    if (text.size() <= Text::kLineLength)
      return std::nullopt;
    return QJsonValue(ContactShown::line(text));
  }
  case QJsonValue::Array: {
    const QJsonArray in = value.toArray();
    std::optional<QJsonArray> out; // a copy from the first cut on
    for (qsizetype i = 0; i < in.size(); ++i)
      if (std::optional<QJsonValue> element = cutJson(in.at(i))) {
        if (!out)
          out = in;
        out->replace(i, *element);
      }
    return out ? std::optional<QJsonValue>(*out) : std::nullopt;
  }
  case QJsonValue::Object: {
    const QJsonObject in = value.toObject();
    std::optional<QJsonObject> out;
    // The loop walks `in` while the changes go into `out`, so its iterators stay valid. Only
    // values are cut; the keys keep their length.
    for (auto it = in.constBegin(); it != in.constEnd(); ++it)
      if (std::optional<QJsonValue> member = cutJson(it.value())) {
        if (!out)
          out = in;
        out->insert(it.key(), *member);
      }
    return out ? std::optional<QJsonValue>(*out) : std::nullopt;
  }
  // Numbers, booleans and null hold no text to cut.
  default:
    return std::nullopt;
  }
}

} // namespace

namespace ContactShown {

std::optional<QString> line(const std::optional<QString>& text) {
  return text ? std::optional<QString>(line(*text)) : std::nullopt;
}

Contact contact(const Contact& whole) {
  Contact c = whole;
  // The pointers lead into the copy, so each listed field is overwritten in place. A text field
  // added to the record has to be listed here too, or it reaches the views at full length.
  for (std::optional<QString>* field : {&c.workspaceId, &c.name, &c.email, &c.phone, &c.visitorCode})
    *field = line(*field);
  if (c.notes)
    c.notes = Text::cut(*c.notes, kNotesLength);
  if (c.tags)
    for (QString& tag : *c.tags)
      tag = line(tag);
  // cutJson() gives none when every text fits, and the copied metadata then stays as it is.
  if (c.metadata && (c.metadata->isObject() || c.metadata->isArray() || c.metadata->isString()))
    if (std::optional<QJsonValue> cut = cutJson(c.metadata->json()))
      c.metadata = JSONValue::fromJson(*cut);
  return c;
}

VisitorProfile profile(const VisitorProfile& whole) {
  VisitorProfile p = whole;
  if (p.geo)
    for (std::optional<QString>* field : {&p.geo->countryCode, &p.geo->country, &p.geo->city, &p.geo->region})
      *field = line(*field);
  if (p.device)
    for (std::optional<QString>* field : {&p.device->browser, &p.device->os, &p.device->device})
      *field = line(*field);
  return p;
}

} // namespace ContactShown
