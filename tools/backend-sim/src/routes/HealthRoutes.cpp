/*
 * Answers the health check with a fixed ok, without checking the caller or state.
 */
#include "BackendSim.h"
#include "routes/Routes.h"

#include <QJsonObject>

namespace sim {
void registerHealthRoutes(BackendSim& sim) {
  sim.route(QStringLiteral("GET"), QStringLiteral("/api/health"), [](Request&) {
    return Response::json(QJsonObject{{QStringLiteral("ok"), true}});
  });
}
} // namespace sim
