#pragma once

#include "Model/CallDesk/DeskCalls.h"

class CallCoordinator;

// The desk's way to the process's one running call, the calls section's coordinator. The
// desk model uses it unless it is given another.
class CoordinatorDeskCalls final : public DeskCalls {
public:
  explicit CoordinatorDeskCalls(CallCoordinator& coordinator);
  // Over CallCoordinator::shared().
  static CoordinatorDeskCalls& shared();

  bool beginAnswering() override;
  void endAnswering() override;
  void joinAccepted(AppModel& app, const CallAccept& accept, const CallSession& call, const QString& callId) override;
  // Only a call that has not ended counts: one in its pause after the end is gone.
  std::optional<QString> currentSessionId() const override;
  std::optional<DeskCall> runningDeskCall() const override;
  void hangUpEnded(const QString& callId) override;

private:
  CallCoordinator& coordinator_;
};
