/*
 * Registers the simulator's routes area by area on one BackendSim.
 */
#include "routes/Routes.h"

#include "BackendSim.h"

namespace sim {
void registerAllRoutes(BackendSim& sim) {
  registerHealthRoutes(sim);
  registerControlRoutes(sim);
  registerAuthRoutes(sim);
  registerConversationsRoutes(sim);
  registerActionsRoutes(sim);
  registerMessagesRoutes(sim);
  registerCallCenterRoutes(sim);
  registerCallsRoutes(sim);
  registerProfilesRoutes(sim);
  registerContactsRoutes(sim);
  registerVisitorsRoutes(sim);
  registerTeamChatRoutes(sim);
  registerRealtimeRoutes(sim);
  registerPresenceRoutes(sim);
  registerEngagementRoutes(sim);
  registerImageRoutes(sim);
  // This also creates a RealtimeServer. Team chat, registered earlier, asks for one only while
  // handling a request, so it does not need it yet at registration.
  registerRealtimeControlRoutes(sim);
  registerAnalyticsRoutes(sim);
  registerMediaRoutes(sim);
  registerMailRoutes(sim);
  registerPlatformRoutes(sim);
  registerSimRoomRoutes(sim);
}
} // namespace sim
