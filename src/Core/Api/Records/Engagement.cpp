/*
 * Supplies the definitions for the campaign, broadcast and heartbeat records.
 */
#include "Core/Api/Records/Engagement.h"

#include "Core/Api/JSON.h"

VANTIK_DEFINE_RECORD(DesktopCampaign)
VANTIK_DEFINE_RECORD(DesktopBroadcast)
VANTIK_DEFINE_RECORD_CODING(DesktopHeartbeat)
