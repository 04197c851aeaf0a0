#pragma once

// The inputs of the inbox and its conversations, composed from a signed-in application model
// by the shell's own builder.

#include "InboxModel.h"

#include "Model/App/InboxComposition.h"

#include <memory>

namespace conversation_testing {

using ::inboxInputs;

// An inbox model connected to `app`.
inline std::unique_ptr<InboxModel> connectedInbox(AppModel& app) {
  auto inbox = std::make_unique<InboxModel>();
  inbox->setInputs(inboxInputs(app));
  return inbox;
}

} // namespace conversation_testing
