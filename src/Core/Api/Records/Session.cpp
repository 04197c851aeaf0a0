/*
 * Expands the record definition macro once for each session record struct.
 */
#include "Core/Api/Records/Session.h"

#include "Core/Api/JSON.h"

VANTIK_DEFINE_RECORD(User)
VANTIK_DEFINE_RECORD(AccountProfile)
VANTIK_DEFINE_RECORD(Account)
VANTIK_DEFINE_RECORD(Workspace)
VANTIK_DEFINE_RECORD(NotificationPrefs)
