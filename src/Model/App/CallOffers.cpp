#include "Model/App/CallOffers.h"

#include "Model/App/AppModel.h"
#include "Model/App/Changed.h"

CallOffers::CallOffers(AppModel& app) : QObject(&app), app_(app) {}

void CallOffers::setRinging(std::optional<QueueEntry> entry) {
  if (assignChanged(ringing_, std::move(entry)))
    emit ringingChanged();
}

void CallOffers::stopRinging() {
  if (onStopRinging)
    onStopRinging();
  setRinging(std::nullopt);
}

void CallOffers::setHandedCall(std::optional<CallSession> call) {
  if (assignChanged(handedCall_, std::move(call)))
    emit handedCallChanged();
}

void CallOffers::setJoiningHandedCall(bool joining) {
  if (assignChanged(joiningHandedCall_, joining))
    emit joiningHandedCallChanged();
}

void CallOffers::setHandedCallError(std::optional<QString> error) {
  if (assignChanged(handedCallError_, std::move(error)))
    emit handedCallErrorChanged();
}

void CallOffers::clearHanded(bool seen) {
  setHandedCall(std::nullopt);
  setHandedCallError(std::nullopt);
  if (seen)
    handedSeen_.clear();
}
