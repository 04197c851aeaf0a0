#pragma once

#include "Model/Conversation/InboxInputs.h"

class AppModel;

// What the inbox and its open conversations take from the signed-in application model; the
// shell's page set composes them here, and so do the tests that drive the inbox over a real
// application model.
InboxInputs inboxInputs(AppModel& app);
