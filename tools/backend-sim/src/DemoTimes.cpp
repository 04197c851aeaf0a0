#include "DemoTimes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace sim {
namespace {

const QRegularExpression& datePattern() {
  static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d{1,3})?Z$"));
  return re;
}

QDateTime dateOf(const QString& text) {
  if (!datePattern().match(text).hasMatch())
    return {};
  return QDateTime::fromString(text, Qt::ISODateWithMs);
}

QJsonValue shifted(const QJsonValue& v, qint64 seconds) {
  if (v.isString()) {
    const QString text = v.toString();
    const QDateTime d = dateOf(text);
    if (!d.isValid())
      return v;
    // Written back the way it came: with milliseconds only when it had them.
    const bool ms = text.contains(QLatin1Char('.'));
    return d.toUTC().addSecs(seconds).toString(ms ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")
                                                  : QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
  }
  if (v.isArray()) {
    QJsonArray a = v.toArray();
    for (qsizetype i = 0; i < a.size(); ++i)
      a[i] = shifted(a.at(i), seconds);
    return a;
  }
  if (v.isObject()) {
    QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it)
      it.value() = shifted(it.value(), seconds);
    return o;
  }
  return v;
}

// Dates that name a planned end (a campaign's "ends_at") lie ahead by nature.
bool isPlannedEnd(const QString& key) { return key.endsWith(QLatin1String("ends_at")); }

// The newest date of `v` that records something that already happened.
void newestOf(const QJsonValue& v, QDateTime& newest) {
  if (v.isString()) {
    if (const QDateTime d = dateOf(v.toString()); d.isValid())
      newest = std::max(newest, d);
  } else if (v.isArray()) {
    for (const QJsonValue& e : v.toArray())
      newestOf(e, newest);
  } else if (v.isObject()) {
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it)
      if (!isPlannedEnd(it.key()))
        newestOf(it.value(), newest);
  }
}

} // namespace

void rebaseDemoTimes(QHash<QString, QJsonValue>& data, const QDateTime& now, qint64 leadSeconds) {
  // Every record's times count, not only the messages': a conversation may have been
  // created after its newest message was written, and must not lie ahead of the clock.
  QDateTime newest;
  for (auto it = data.cbegin(); it != data.cend(); ++it)
    newestOf(it.value(), newest);
  if (!newest.isValid())
    return;
  const qint64 offset = newest.secsTo(now.toUTC()) - leadSeconds;
  for (auto it = data.begin(); it != data.end(); ++it)
    it.value() = shifted(it.value(), offset);
}

} // namespace sim
