/*
 * Supplies the definitions for the call and relay server records.
 */
#include "Core/Api/Records/MediaConnection.h"

#include "Core/Api/JSON.h"

VANTIK_DEFINE_RECORD(CallConnect)
VANTIK_DEFINE_RECORD(CallAccept)
VANTIK_DEFINE_RECORD(TurnServer)
VANTIK_DEFINE_RECORD(CallToken)
