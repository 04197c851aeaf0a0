#pragma once

namespace sim {
class BackendSim;

// One function per area; registerAllRoutes() calls each of them.
void registerHealthRoutes(BackendSim& sim);
void registerControlRoutes(BackendSim& sim);
void registerAuthRoutes(BackendSim& sim);
void registerConversationRoutes(BackendSim& sim);
void registerMessageRoutes(BackendSim& sim);
void registerCallCenterRoutes(BackendSim& sim);
void registerCallInvitationRoutes(BackendSim& sim);
void registerProfileRoutes(BackendSim& sim);
void registerContactRoutes(BackendSim& sim);
void registerVisitorRoutes(BackendSim& sim);
void registerTeamChatRoutes(BackendSim& sim);
void registerRealtimeTokenRoutes(BackendSim& sim);
void registerPresenceRoutes(BackendSim& sim);
void registerEngagementRoutes(BackendSim& sim);
void registerImageRoutes(BackendSim& sim);
void registerRealtimeRoutes(BackendSim& sim);
} // namespace sim
