/*
 * Expands the record definition macro for the three visitor structs.
 */
#include "Core/Api/Records/VisitorProfile.h"

#include "Core/Api/JSON.h"

VANTIK_DEFINE_RECORD(VisitorGeo)
VANTIK_DEFINE_RECORD(VisitorDevice)
VANTIK_DEFINE_RECORD(VisitorProfile)
