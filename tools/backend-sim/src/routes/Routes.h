#pragma once

namespace sim {
class BackendSim;

// One function per area; registerAllRoutes() calls each of them.
void registerHealthRoutes(BackendSim& sim);
void registerControlRoutes(BackendSim& sim);
} // namespace sim
