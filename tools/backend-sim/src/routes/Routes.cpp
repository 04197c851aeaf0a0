#include "routes/Routes.h"

#include "BackendSim.h"

namespace sim {
void registerAllRoutes(BackendSim& sim) {
  registerHealthRoutes(sim);
  registerControlRoutes(sim);
}
} // namespace sim
