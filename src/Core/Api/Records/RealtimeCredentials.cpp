/*
 * Supplies the definitions for the realtime connect and subscribe records.
 */
#include "Core/Api/Records/RealtimeCredentials.h"

#include "Core/Api/JSON.h"

VANTIK_DEFINE_RECORD_CODING(RealtimeConnect)
VANTIK_DEFINE_RECORD_CODING(RealtimeSubscribe)
