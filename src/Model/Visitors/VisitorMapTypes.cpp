/*
 * Makes map pins from a markers answer or from a listed visitor, and works out how the pins shown
 * get to the new ones. `VisitorMarkersRead::read` decodes the body, turns each marker with both
 * coordinates into a pin with a key unique in that answer, then compares the result with the list
 * shown. It works only on its arguments and returns failures as a value, so it can run on a worker
 * thread while the main thread applies the outcome.
 */
#include "Model/Visitors/VisitorMapTypes.h"

#include "Core/Api/ApiClient.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Api/NumberText.h"
#include "Model/Visitors/VisitorMapDots.h"
#include "Model/Visitors/VisitorText.h"

#include <QStringList>

#include <cmath>

QString VisitorPin::tooltip() const {
  QStringList lines;
  if (!place.isEmpty())
    lines.append(place);
  if (!page.isEmpty())
    lines.append(page);
  return lines.join(u'\n');
}

// Text without a point gets ".0", so "52" becomes "52.0"; infinities and NaN are returned without
// that suffix.
QString VisitorPin::coordinateText(double value) {
  if (!std::isfinite(value))
    return NumberText::shortest(value);
  QString text = NumberText::plainDecimal(value);
  if (!text.contains(u'.'))
    text += QStringLiteral(".0");
  return text;
}

// The id is the marker's string, else its integer as text, else its coordinates, as in
// "52.5,13.4"; `substitute` may be null and reports that last case.
std::optional<VisitorPin> VisitorPin::fromMarker(const JSONValue& marker, bool* substitute) {
  if (!marker.isObject())
    return std::nullopt;
  const auto number = [&](QStringView key) -> std::optional<double> {
    const std::optional<JSONValue> v = marker.lookup(key);
    return v ? v->doubleValue() : std::nullopt;
  };
  const auto text = [&](QStringView key) -> std::optional<QString> {
    const std::optional<JSONValue> v = marker.lookup(key);
    return v ? v->stringValue() : std::nullopt;
  };
  const std::optional<double> lat = number(u"lat");
  const std::optional<double> lng = number(u"lng");
  if (!lat || !lng)
    return std::nullopt;
  VisitorPin pin;
  pin.lat = *lat;
  pin.lng = *lng;
  bool stands = false;
  const std::optional<JSONValue> id = marker.lookup(u"id");
  if (const std::optional<QString> s = id ? id->stringValue() : std::nullopt)
    pin.id = *s;
  else if (const std::optional<qint64> n = id ? id->intValue() : std::nullopt)
    pin.id = QString::number(*n);
  else {
    pin.id = coordinateText(*lat) + QLatin1Char(',') + coordinateText(*lng);
    stands = true;
  }
  pin.key = pin.id;
  if (substitute)
    *substitute = stands;
  pin.status = text(u"status").value_or(QStringLiteral("unknown"));
  QStringList place;
  for (QStringView key : {QStringView(u"city"), QStringView(u"country")})
    if (const std::optional<QString> s = text(key); s && !s->trimmed().isEmpty())
      place.append(s->trimmed());
  pin.place = place.join(QStringLiteral(", "));
  if (const std::optional<QString> page = text(u"current_page"); page && !page->trimmed().isEmpty())
    pin.page = page->trimmed();
  return pin;
}

QList<VisitorPin> VisitorPin::fromMarkers(const QList<JSONValue>& markers) {
  QList<VisitorPin> pins;
  pins.reserve(markers.size());
  // Numbering starts afresh with each answer, so the same markers in the same order get the same
  // keys again and `read` can match them row by row.
  VisitorPinKeys keys;
  for (const JSONValue& marker : markers) {
    bool substitute = false;
    std::optional<VisitorPin> pin = fromMarker(marker, &substitute);
    if (!pin)
      continue;
    // Every usable marker shows. One whose id repeats ("42" and 42 too) gets a key of its
    // own; markers without an id at one spot get ids of their own as well.
    keys.add(*pin, substitute);
    pins.append(std::move(*pin));
  }
  return pins;
}

// Without a `markers` array there is no value and the pins shown stay; an empty array gives an
// empty list, which clears them.
std::optional<QList<VisitorPin>> VisitorPin::fromAnswer(const QByteArray& data, int status, const QString& path) {
  const JSONValue answer = ApiClient::decodeAnswer<JSONValue>(data, status, path);
  const std::optional<JSONValue> markers = answer.lookup(u"markers");
  if (!markers || !markers->isArray())
    return std::nullopt;
  return fromMarkers(markers->elements());
}

VisitorMarkersRead VisitorMarkersRead::read(const QByteArray& data, int status, const QList<VisitorPin>& shown) {
  VisitorMarkersRead out;
  try {
    out.pins = VisitorPin::fromAnswer(data, status, LumoraAPI::kVisitorMapPath);
    if (out.pins)
      out.spots = VisitorMapDots::spotsOf(*out.pins);
    if (out.pins && out.pins->size() == shown.size()) {
      out.sameKeys = true;
      // The loop ends at the first key that differs, leaving `changed` incomplete, so it counts
      // only while `sameKeys` holds.
      for (qsizetype i = 0; i < shown.size() && out.sameKeys; ++i) {
        out.sameKeys = out.pins->at(i).key == shown.at(i).key;
        if (!(out.pins->at(i) == shown.at(i)))
          out.changed.append(int(i));
      }
    }
    if (out.pins && !out.sameKeys)
      out.steps = KeyedSteps<VisitorPin>::plan(shown, 0, *out.pins, [](const VisitorPin& p) { return p.key; });
  } catch (...) {
    // Kept for `VisitorMapState::applyMarkers`, which rethrows it on the main thread.
    out.failure = std::current_exception();
  }
  return out;
}

// The first pin keeps its bare key and repeats are numbered from 2: three of "42" become "42",
// "42#2" and "42#3". `next_` remembers where each base stopped, and the loop skips numbers that a
// marker's own id already took.
void VisitorPinKeys::add(VisitorPin& pin, bool substitute) {
  if (taken_.contains(pin.key)) {
    const QString base = pin.key;
    int& n = next_[base];
    if (n < 2)
      n = 2;
    do
      pin.key = base + QLatin1Char('#') + QString::number(n++);
    while (taken_.contains(pin.key));
    // An id made from coordinates follows the key; one the marker sent stays as it was, even when
    // shared.
    if (substitute)
      pin.id = pin.key;
  }
  taken_.insert(pin.key);
}

std::optional<VisitorPin> VisitorPin::fromVisitor(const LiveVisitor& v) {
  if (!v.geo || !v.geo->latitude || !v.geo->longitude)
    return std::nullopt;
  VisitorPin pin;
  pin.id = v.id;
  pin.key = v.id;
  pin.lat = *v.geo->latitude;
  pin.lng = *v.geo->longitude;
  pin.status = VisitorText::status(v);
  QStringList place;
  for (const std::optional<QString>* part : {&v.geo->city, &v.geo->country})
    if (*part && !(*part)->isEmpty())
      place.append(**part);
  pin.place = place.join(QStringLiteral(", "));
  pin.page = v.currentPage.value_or(QString());
  return pin;
}

QVariantMap VisitorMapCenter::toMap() const {
  return {{QStringLiteral("lat"), lat}, {QStringLiteral("lng"), lng}, {QStringLiteral("zoom"), zoom}};
}
QVariantMap VisitorMapFocus::toMap() const {
  return {{QStringLiteral("lat"), lat}, {QStringLiteral("lng"), lng}, {QStringLiteral("token"), token}};
}
QVariantMap VisitorReveal::toMap() const { return {{QStringLiteral("id"), id}, {QStringLiteral("token"), token}}; }
