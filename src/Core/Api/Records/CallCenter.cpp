/*
 * Generates the bodies the call center records declare; CallDetail gets coding only, without == or
 * qHash.
 */
#include "Core/Api/Records/CallCenter.h"

#include "Core/Api/JSON.h"

VANTIK_DEFINE_RECORD(CallProvider)
VANTIK_DEFINE_RECORD(CallCenterOverview)
VANTIK_DEFINE_RECORD(CallEvent)
VANTIK_DEFINE_RECORD_CODING(CallDetail)
VANTIK_DEFINE_RECORD(CallNote)
VANTIK_DEFINE_RECORD(CallDepartment)
VANTIK_DEFINE_RECORD(CallAgentPresence)
VANTIK_DEFINE_RECORD(AgentCallStatus)
