/*
 * Translates small JSON requests into calls on the simulator object, which holds the state: the
 * faults to inject, the journal of recorded requests and the data. Changes reply with a plain ok,
 * and the journal is returned as text fields.
 */
#include "BackendSim.h"
#include "routes/Routes.h"

#include <QJsonArray>
#include <QJsonObject>

// The control surface for tests and scripts that drive the simulator from outside the
// process. Everything lives under /__sim/ and is never part of the real API.
namespace sim {
void registerControlRoutes(BackendSim& sim) {
  BackendSim* s = &sim;
  sim.route(QStringLiteral("POST"), QStringLiteral("/__sim/fault"), [s](Request& r) {
    const QJsonObject o = r.object();
    // Missing numbers become 0 and a missing drop becomes false. A missing `times` becomes -1
    // instead, which keeps it distinct from an explicit 0.
    Fault f;
    f.delayMs = o.value(QStringLiteral("delay_ms")).toInt();
    f.status = o.value(QStringLiteral("status")).toInt();
    f.drop = o.value(QStringLiteral("drop")).toBool();
    f.times = o.value(QStringLiteral("times")).toInt(-1);
    // A missing or unknown name matches no branch and leaves the body kind at the default of
    // Fault, without an error to the client.
    const QString body = o.value(QStringLiteral("body")).toString();
    if (body == QLatin1String("empty"))
      f.body = Fault::Body::Empty;
    else if (body == QLatin1String("malformed"))
      f.body = Fault::Body::Malformed;
    else if (body == QLatin1String("null"))
      f.body = Fault::Body::Null;
    else if (body == QLatin1String("gzip"))
      f.body = Fault::Body::Gzip;
    else if (body == QLatin1String("gzip_bomb"))
      f.body = Fault::Body::GzipBomb;
    else if (body == QLatin1String("corrupt_gzip"))
      f.body = Fault::Body::CorruptGzip;
    // Read as a double because toInt falls back to 0 for a number beyond the int range: 3000000000
    // would be lost that way, while a double holds it exactly.
    f.expandedBytes = qint64(o.value(QStringLiteral("expanded_bytes")).toDouble());
    s->setFault(o.value(QStringLiteral("method")).toString(), o.value(QStringLiteral("pattern")).toString(), f);
    return Response::json(QJsonObject{{QStringLiteral("ok"), true}});
  });
  sim.route(QStringLiteral("POST"), QStringLiteral("/__sim/faults/clear"), [s](Request&) {
    s->clearFaults();
    return Response::json(QJsonObject{{QStringLiteral("ok"), true}});
  });
  sim.route(QStringLiteral("GET"), QStringLiteral("/__sim/journal"), [s](Request&) {
    QJsonArray out;
    // Targets and bodies are decoded as UTF-8, so bytes that are not valid UTF-8 come back as
    // replacement characters and a binary body cannot be compared byte for byte.
    for (const JournalEntry& e : s->journal())
      out.append(QJsonObject{{QStringLiteral("method"), e.method},
                             {QStringLiteral("target"), QString::fromUtf8(e.rawTarget)},
                             {QStringLiteral("body"), QString::fromUtf8(e.body)}});
    return Response::json(QJsonObject{{QStringLiteral("requests"), out}});
  });
  sim.route(QStringLiteral("POST"), QStringLiteral("/__sim/journal/clear"), [s](Request&) {
    s->clearJournal();
    return Response::json(QJsonObject{{QStringLiteral("ok"), true}});
  });
  // Clears the faults together with the data, so a fault set by one test does not carry over into
  // the next. The journal has its own clear route.
  sim.route(QStringLiteral("POST"), QStringLiteral("/__sim/reset"), [s](Request&) {
    s->resetData();
    s->clearFaults();
    return Response::json(QJsonObject{{QStringLiteral("ok"), true}});
  });
}
} // namespace sim
