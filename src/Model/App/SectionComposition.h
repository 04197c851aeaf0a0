#pragma once

#include "Model/Analytics/AnalyticsInputs.h"
#include "Model/App/InboxComposition.h"
#include "Model/CallDesk/CallCenterInputs.h"
#include "Model/Calls/CallInputs.h"
#include "Model/Contacts/ContactsInputs.h"
#include "Model/Email/EmailInputs.h"
#include "Model/Settings/SettingsInputs.h"
#include "Model/TeamChat/ColleaguesInputs.h"
#include "Model/Visitors/VisitorsInputs.h"

class AppModel;

// What each section model takes from the signed-in application model. The shell's page set and
// the application frame compose them here, and so do the tests that drive a section over a real
// application model. The system clipboard is the caller's to add: the models stay off Qt Gui.
ContactsInputs contactsInputs(AppModel& app);
VisitorsInputs visitorsInputs(AppModel& app);
// The desk's running call is the application model's call control.
CallCenterInputs callCenterInputs(AppModel& app);
ColleaguesInputs colleaguesInputs(AppModel& app);
EmailInputs emailInputs(AppModel& app);
AnalyticsInputs analyticsInputs(AppModel& app);
// What the calls read of the application, at each use.
CallInputs callInputs(AppModel& app);
SettingsInputs settingsInputs(AppModel& app);
