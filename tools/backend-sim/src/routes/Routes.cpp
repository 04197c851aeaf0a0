#include "routes/Routes.h"

#include "BackendSim.h"

namespace sim {
void registerAllRoutes(BackendSim& sim) {
  registerHealthRoutes(sim);
  registerControlRoutes(sim);
  registerAuthRoutes(sim);
  registerConversationRoutes(sim);
  registerMessageRoutes(sim);
  registerCallCenterRoutes(sim);
  registerCallInvitationRoutes(sim);
  registerProfileRoutes(sim);
  registerContactRoutes(sim);
  registerVisitorRoutes(sim);
  registerTeamChatRoutes(sim);
  registerRealtimeTokenRoutes(sim);
  registerPresenceRoutes(sim);
  registerEngagementRoutes(sim);
  registerImageRoutes(sim);
  registerRealtimeRoutes(sim);
}
} // namespace sim
