/*
 * Declares the registration functions through which each area adds its handlers to a BackendSim.
 */
#pragma once

namespace sim {
// A forward declaration is enough because the functions take the simulator by reference; a source
// file that uses its members has to include BackendSim.h itself.
class BackendSim;

// One function per area; registerAllRoutes() calls each of them.
void registerHealthRoutes(BackendSim& sim);
// A new area needs its declaration here and a call in registerAllRoutes(), otherwise its paths are
// not registered.
void registerControlRoutes(BackendSim& sim);
void registerAuthRoutes(BackendSim& sim);
void registerConversationsRoutes(BackendSim& sim);
void registerActionsRoutes(BackendSim& sim);
void registerMessagesRoutes(BackendSim& sim);
void registerCallCenterRoutes(BackendSim& sim);
void registerCallsRoutes(BackendSim& sim);
void registerProfilesRoutes(BackendSim& sim);
void registerContactsRoutes(BackendSim& sim);
void registerVisitorsRoutes(BackendSim& sim);
void registerTeamChatRoutes(BackendSim& sim);
void registerRealtimeRoutes(BackendSim& sim);
void registerPresenceRoutes(BackendSim& sim);
void registerEngagementRoutes(BackendSim& sim);
void registerImageRoutes(BackendSim& sim);
void registerRealtimeControlRoutes(BackendSim& sim);
void registerAnalyticsRoutes(BackendSim& sim);
void registerMediaRoutes(BackendSim& sim);
void registerMailRoutes(BackendSim& sim);
void registerPlatformRoutes(BackendSim& sim);
void registerSimRoomRoutes(BackendSim& sim);
} // namespace sim
