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

} // namespace

void rebaseDemoTimes(QHash<QString, QJsonValue>& data, const QDateTime& now, qint64 leadSeconds) {
  // The threads: conversation id -> messages.
  QDateTime newest;
  const QJsonObject threads = data.value(QStringLiteral("messages")).toObject();
  for (auto it = threads.begin(); it != threads.end(); ++it)
    for (const QJsonValue& m : it.value().toArray())
      if (const QDateTime d = dateOf(m.toObject().value(QStringLiteral("created_at")).toString()); d.isValid())
        newest = std::max(newest, d);
  if (!newest.isValid())
    return;
  const qint64 offset = newest.secsTo(now.toUTC()) - leadSeconds;
  for (auto it = data.begin(); it != data.end(); ++it)
    it.value() = shifted(it.value(), offset);
}

} // namespace sim
