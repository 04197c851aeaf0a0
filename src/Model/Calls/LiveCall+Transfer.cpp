/*
 * Passes a desk call on and lets this operator leave once the colleague has joined.
 * requestTransfer runs transfer and reports its result as a signal; on success transfer stores the
 * target and the shown name. checkHandover then looks for that colleague among the operators in
 * the room, both right after the transfer and on each syncTracks pass with a room, so the order of
 * joining and answer does not matter.
 */
#include "Core/Api/LumoraAPI.h"
#include "Core/Localization/ErrorText.h"
#include "Model/Calls/LiveCall.h"
#include "Model/Common/Changed.h"
#include "Services/Detach.h"

// Handing a desk call to a colleague or a department, and leaving once the colleague is in
// the room, so that the caller is never alone.

void LiveCall::setTransferring(bool on) {
  if (assignChanged(transferring_, on))
    emit transferringChanged();
}

void LiveCall::setTransferError(std::optional<QString> text) {
  if (assignChanged(transferError_, std::move(text)))
    emit transferErrorChanged();
}

// transferring_ keeps a second request out while the first one waits for the server.
QCoro::Task<bool> LiveCall::transfer(std::optional<QString> toAgent, std::optional<QString> department, QString name,
                                     std::optional<QString> reason) {
  auto self = shared_from_this();
  QPointer<QObject> app = inputs_.owner;
  if (!desk_ || transferring_ || ended_ || !app)
    co_return false;
  setTransferring(true);
  setTransferError(std::nullopt);
  std::optional<QString> assigned;
  std::exception_ptr failure;
  try {
    auto sending = inputs_.api->transferCall(workspaceId_, desk_->callId, toAgent, department, reason);
    assigned = co_await std::move(sending);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      log_.failure(QStringLiteral("call transfer"), describe(e));
      // The owner may have gone during the request; the failure is logged either way, but the text
      // is set only while the owner exists.
      if (app)
        setTransferError(ErrorText::of(e, inputs_.strings()));
    }
    setTransferring(false);
    co_return false;
  }
  log_.line(QStringLiteral("transferred ") + desk_->callId + QStringLiteral(" to ") +
            toAgent.value_or(department.value_or(QStringLiteral("?"))));
  // Must be set before checkHandover runs. Without an assigned id, any other operator in the room
  // is taken as the colleague.
  transferTargetId_ = assigned;
  if (assignChanged(transferredTo_, std::optional<QString>(name)))
    emit transferredToChanged();
  checkHandover();
  setTransferring(false);
  co_return true;
}

void LiveCall::requestTransfer(const QString& toAgent, const QString& department, const QString& name,
                               const QString& reason) {
  // Empty strings stand for "not given" and become nullopt, the form transfer expects.
  auto some = [](const QString& s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); };
  // The task owns the call until transferFinished is sent. A transfer refused at the start also
  // reports false.
  CallTask::start([self = shared_from_this(), agent = some(toAgent), dept = some(department), name,
                   why = some(reason)](StopToken) -> QCoro::Task<void> {
    auto sending = self->transfer(agent, dept, name, why);
    const bool ok = co_await std::move(sending);
    emit self->transferFinished(ok);
  });
}

void LiveCall::checkHandover() {
  if (!transferredTo_ || handoverJoined_ || ended_ || !room_)
    return;
  const std::optional<QString> own = room_->localParticipant().identity;
  // An assigned id of 42 is looked for as operator:42.
  const std::optional<QString> expected =
      transferTargetId_ ? std::optional<QString>(QStringLiteral("operator:") + *transferTargetId_) : std::nullopt;
  bool found = false;
  for (const media::Participant& p : room_->remoteParticipants()) {
    if (!isOperator(p.identity))
      continue;
    // The identity can be read here because isOperator is false for a participant without one.
    if (own && *p.identity == *own)
      continue;
    if (expected && *p.identity != *expected)
      continue;
    found = true;
    break;
  }
  if (!found)
    return;
  // Set before the signal, so that a pass triggered by it cannot start a second delay.
  handoverJoined_ = true;
  emit handoverJoinedChanged();
  log_.line(QStringLiteral("colleague joined, leaving"));
  handoverTask_ = CallTask::start([weak = weak_from_this()](StopToken stop) -> QCoro::Task<void> {
    auto sleeping = guarded(weak, Clock::shared().sleep(kHandoverLeave, stop));
    if (!co_await std::move(sleeping))
      co_return;
    // Does nothing if the call has ended in the meantime, because finish works only once.
    weak.lock()->finish(CallOutcome::transferred);
  });
}
