#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonValue>
#include <QString>

namespace sim {

// Moves every date of the demo data by one offset, so that the newest of them lies
// `leadSeconds` before `now` and the spacing between all dates stays: nothing that happened
// lies ahead of the clock (planned ends, "ends_at", may). Dates are the texts written
// "yyyy-MM-ddTHH:mm:ss" with optional milliseconds and a "Z".
void rebaseDemoTimes(QHash<QString, QJsonValue>& data, const QDateTime& now, qint64 leadSeconds = 180);

} // namespace sim
