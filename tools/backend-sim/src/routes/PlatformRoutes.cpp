#include "BackendSim.h"
#include "routes/Routes.h"

#include <QJsonObject>

// The remote configuration of the desktop client, with a maintenance switch.
//
// Test controls: data("macos_app") is the document served (camelCase keys, as the client
// reads them); data("maintenance"), when an object, replaces its "maintenance" group.
// POST /__sim/maintenance sets that object from its body; DELETE /__sim/maintenance ends
// the maintenance.
namespace sim {

void registerPlatformRoutes(BackendSim& sim) {
  BackendSim* s = &sim;

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/platform/macos-app"), [s](Request&) {
    QJsonObject doc = s->data(QStringLiteral("macos_app")).toObject();
    const QJsonValue maintenance = s->data(QStringLiteral("maintenance"));
    if (maintenance.isObject())
      doc.insert(QStringLiteral("maintenance"), maintenance);
    return Response::json(doc);
  });

  sim.route(QStringLiteral("POST"), QStringLiteral("/__sim/maintenance"), [s](Request& r) {
    QJsonObject m = r.object();
    if (!m.contains(QStringLiteral("enabled")))
      m.insert(QStringLiteral("enabled"), true);
    s->data(QStringLiteral("maintenance")) = m;
    return Response::json(QJsonObject{{QStringLiteral("ok"), true}});
  });

  sim.route(QStringLiteral("DELETE"), QStringLiteral("/__sim/maintenance"), [s](Request&) {
    s->data(QStringLiteral("maintenance")) = QJsonObject{{QStringLiteral("enabled"), false}};
    return Response::json(QJsonObject{{QStringLiteral("ok"), true}});
  });
}

} // namespace sim
