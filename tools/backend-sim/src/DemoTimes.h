#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonValue>
#include <QString>

namespace sim {

// Moves every date of the demo data by one offset, so that the newest conversation message
// lies `leadSeconds` before `now` and the spacing between all dates stays. Dates are the
// texts written "yyyy-MM-ddTHH:mm:ss" with optional milliseconds and a "Z".
void rebaseDemoTimes(QHash<QString, QJsonValue>& data, const QDateTime& now, qint64 leadSeconds = 180);

} // namespace sim
