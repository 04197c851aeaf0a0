/*
 * Expands the record macros for the team types and picks a member's display name.
 */
#include "Core/Api/Records/Team.h"

#include "Core/Api/JSON.h"

VANTIK_DEFINE_RECORD(ColleagueLastMessage)
VANTIK_DEFINE_RECORD(Colleague)
VANTIK_DEFINE_RECORD_CODING(ColleaguesResponse)
VANTIK_DEFINE_RECORD(TeamMessage)
VANTIK_DEFINE_RECORD_CODING(TeamThread)
VANTIK_DEFINE_RECORD(TeamPresence)
VANTIK_DEFINE_RECORD(WorkspaceMember)

QString WorkspaceMember::displayName() const {
  // The tests run left to right, so neither optional is dereferenced while unset.
  if (profile && profile->fullName && !profile->fullName->isEmpty())
    return *profile->fullName;
  if (profile && profile->email)
    return *profile->email;
  return userId;
}
