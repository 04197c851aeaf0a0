/*
 * Serves the reports as read-only GET answers. A handler resolves the caller first, then (except
 * for the live count) the day range, and only then asks analytics for the body, so a request with
 * several faults gets the earliest refusal. Four breakdown reports share one registration helper
 * and differ only in report name and query parameter. The live count is taken straight from the
 * simulator's visitors array. Handlers keep a pointer to the simulator, which must outlive them.
 */
#include "BackendSim.h"
#include "routes/AnalyticsData.h"
#include "routes/OperatorSupport.h"
#include "routes/Routes.h"

#include <QJsonObject>

// The website analytics of a workspace: overview, breakdowns, events and the live count,
// for members of a workspace whose plan has the web-analytics module (403 otherwise).
//
// Test controls (in-process): data("plans")[<workspace>]["modules"]["web_analytics"] opens
// and closes the reports.
namespace sim {
namespace {
using namespace ops;

// The caller may read the workspace's reports; `refusal` holds the answer otherwise.
Caller reader(BackendSim& sim, const Request& r) {
  const QString ws = r.params.value(QStringLiteral("ws"));
  Caller c = member(sim, r, ws);
  if (!c)
    return c;
  // A workspace with no plan, no modules object or no flag falls through as empty objects, and
  // toBool() turns that into false, so the reports are closed unless the flag is set to true.
  const QJsonObject plan = sim.data(QStringLiteral("plans")).toObject().value(ws).toObject();
  if (!plan.value(QStringLiteral("modules")).toObject().value(QStringLiteral("web_analytics")).toBool())
    c.refusal = Response::error(403, QStringLiteral("web analytics is not part of this plan"));
  return c;
}

// An empty result means the days were not accepted; the routes turn it into badPeriod().
std::optional<analytics::Period> periodOf(const Request& r) {
  return analytics::period(r.queryValue(QStringLiteral("startDate")), r.queryValue(QStringLiteral("endDate")));
}

Response badPeriod() { return Response::error(400, QStringLiteral("startDate and endDate must be yyyy-MM-dd days")); }

void breakdownRoute(BackendSim& sim, const QString& report, const QString& parameter) {
  BackendSim* s = &sim;
  // The handler runs long after this call has returned, so it copies both strings; the arguments
  // are temporaries that die with the registration.
  sim.route(QStringLiteral("GET"), QStringLiteral("/api/web-analytics/:ws/") + report,
            [s, report, parameter](Request& r) {
              Caller c = reader(*s, r);
              if (!c)
                return *c.refusal;
              const auto p = periodOf(r);
              if (!p)
                return badPeriod();
              const QString value = r.queryValue(parameter);
              // The allowed values depend on the report. The two-string arg() fills both places in
              // one pass, so a "%1" inside the value is quoted as it came.
              if (!analytics::dimensions(report).contains(value))
                return Response::error(400, QStringLiteral("unknown %1 \"%2\"").arg(parameter, value));
              return Response::json(analytics::breakdown(r.params.value(QStringLiteral("ws")), report, value, *p));
            });
}
} // namespace

void registerAnalyticsRoutes(BackendSim& sim) {
  BackendSim* s = &sim;

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/web-analytics/:ws/overview"), [s](Request& r) {
    Caller c = reader(*s, r);
    if (!c)
      return *c.refusal;
    const auto p = periodOf(r);
    if (!p)
      return badPeriod();
    return Response::json(analytics::overview(r.params.value(QStringLiteral("ws")), *p));
  });

  breakdownRoute(sim, QStringLiteral("traffic-sources"), QStringLiteral("dimension"));
  breakdownRoute(sim, QStringLiteral("pages"), QStringLiteral("kind"));
  breakdownRoute(sim, QStringLiteral("geography"), QStringLiteral("dimension"));
  breakdownRoute(sim, QStringLiteral("browsers-systems"), QStringLiteral("dimension"));

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/web-analytics/:ws/events"), [s](Request& r) {
    Caller c = reader(*s, r);
    if (!c)
      return *c.refusal;
    const auto p = periodOf(r);
    if (!p)
      return badPeriod();
    return Response::json(analytics::events(r.params.value(QStringLiteral("ws")), *p));
  });

  // The visitors of the visitors list that are on the website now.
  sim.route(QStringLiteral("GET"), QStringLiteral("/api/web-analytics/:ws/live-visitors"), [s](Request& r) {
    Caller c = reader(*s, r);
    if (!c)
      return *c.refusal;
    const QString ws = r.params.value(QStringLiteral("ws"));
    qint64 count = 0;
    for (const QJsonValue& v : s->array(QStringLiteral("visitors"))) {
      const QJsonObject o = v.toObject();
      const QString status = o.value(QStringLiteral("status")).toString();
      // Idle visitors count as live too. One online, one idle and one visitor of another status
      // give 2.
      if (o.value(QStringLiteral("workspace_id")).toString() == ws &&
          (status == QLatin1String("online") || status == QLatin1String("idle")))
        ++count;
    }
    return Response::json(QJsonObject{{QStringLiteral("count"), count}});
  });
}
} // namespace sim
