/*
 * Generates the coding, equality and hash bodies the availability records declare.
 */
#include "Core/Api/Records/Availability.h"

#include "Core/Api/JSON.h"

VANTIK_DEFINE_RECORD(AvailabilityPrefs)
VANTIK_DEFINE_RECORD(AvailabilityStatus)
VANTIK_DEFINE_RECORD(Availability)
