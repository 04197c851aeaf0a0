#include "ContactShown.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace {

QJsonValue cutJson(const QJsonValue& value) {
  switch (value.type()) {
  case QJsonValue::String: {
    const QString text = value.toString();
    return text.size() > Text::kLineLength ? QJsonValue(ContactShown::line(text)) : value;
  }
  case QJsonValue::Array: {
    QJsonArray out;
    for (const QJsonValue& element : value.toArray())
      out.append(cutJson(element));
    return out;
  }
  case QJsonValue::Object: {
    const QJsonObject in = value.toObject();
    QJsonObject out;
    for (auto it = in.constBegin(); it != in.constEnd(); ++it)
      out.insert(it.key(), cutJson(it.value()));
    return out;
  }
  default:
    return value;
  }
}

} // namespace

namespace ContactShown {

std::optional<QString> line(const std::optional<QString>& text) {
  return text ? std::optional<QString>(line(*text)) : std::nullopt;
}

Contact contact(const Contact& whole) {
  Contact c = whole;
  for (std::optional<QString>* field : {&c.workspaceId, &c.name, &c.email, &c.phone, &c.visitorCode})
    *field = line(*field);
  if (c.notes)
    c.notes = Text::cut(*c.notes, kNotesLength);
  if (c.tags)
    for (QString& tag : *c.tags)
      tag = line(tag);
  if (c.metadata && (c.metadata->isObject() || c.metadata->isArray() || c.metadata->isString()))
    c.metadata = JSONValue::fromJson(cutJson(c.metadata->json()));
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
