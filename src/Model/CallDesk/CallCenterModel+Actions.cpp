// What the agent does with the selected call: accept, reject, end, spam, a note; and the
// agent's own availability.
#include "Core/Api/ApiError.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Localization/ErrorText.h"
#include "Model/App/Navigation.h"
#include "Model/App/Seams.h"
#include "Model/CallDesk/CallCenterModel.h"
#include "Model/Watchers/CallQueueWatcher.h"
#include "Services/Detach.h"
#include "Services/Log.h"

#include <QJsonObject>

namespace {
// The accept's answer, kept where its action reads it.
QCoro::Task<void> storeAnswer(QCoro::Task<CallAccept> request, std::optional<CallAccept>* answer) {
  *answer = co_await std::move(request);
}
} // namespace

// Awaits the request and turns the way it ended into an Outcome, so the run methods need no try
// block of their own. The model can be destroyed while the request is in flight, so self is taken
// before the await and tested before failed() is called. The parameters are taken by value to live
// in the coroutine frame across the suspension. Done and Failed are returned only while the model
// still exists, so a caller may use members after either; after Gone it must not.
QCoro::Task<CallCenterModel::Outcome> CallCenterModel::attempt(QString area, std::optional<QString> actionKey,
                                                               QCoro::Task<void> request) {
  QPointer<CallCenterModel> self(this);
  try {
    co_await std::move(request);
    co_return self ? Outcome::Done : Outcome::Gone;
  } catch (const Cancelled&) {
    // A cancelled request gets no log line and no notice, because it never reaches failed().
    co_return Outcome::Gone;
  } catch (const std::exception& e) {
    if (!self) {
      // With the model gone there is no notice to set, but the failure still reaches the log.
      Log::failure(area, errorDescription(e));
      co_return Outcome::Gone;
    }
    failed(area, e, actionKey);
  }
  co_return Outcome::Failed;
}

void CallCenterModel::accept() {
  detach(this, QStringLiteral("accept call"), [](QPointer<CallCenterModel> self) { return self->runAccept(); });
}

void CallCenterModel::reject() {
  detach(this, QStringLiteral("reject call"), [](QPointer<CallCenterModel> self) { return self->runReject(); });
}

void CallCenterModel::end() {
  detach(this, QStringLiteral("end call"), [](QPointer<CallCenterModel> self) { return self->runEnd(); });
}

void CallCenterModel::toggleSpam() {
  detach(this, QStringLiteral("call spam"), [](QPointer<CallCenterModel> self) { return self->runToggleSpam(); });
}

void CallCenterModel::addNote() {
  detach(this, QStringLiteral("call note"), [](QPointer<CallCenterModel> self) { return self->runAddNote(); });
}

// Accepts the selected queue call and then joins its media. Unlike the other actions, it sends its
// request without the model's stop token and works from local copies after the await, so the model
// may disappear halfway through. The selected call must still be in the queue, since its entry
// supplies the session record used for joining.
QCoro::Task<void> CallCenterModel::runAccept() {
  if (!selectedId_)
    co_return;
  const std::optional<QString> ws = workspaceId();
  if (!ws)
    co_return;
  const std::optional<CallDeskItem> item = queueItem(*selectedId_);
  if (!item || accepting_)
    co_return;
  // beginAnswering() comes after the accepting_ check, so a second press neither calls it again
  // nor raises the notice. When it returns false, nothing has been sent and no flag is set yet, so
  // returning here leaves nothing to undo.
  if (inputs_.calls && !inputs_.calls->beginAnswering()) {
    setNotice(Notice::error(inputs_.strings.get(QStringLiteral("ccOnCall"))));
    co_return;
  }
  setAccepting(true);
  // The accept runs to its end even when the desk goes meanwhile (pages rebuilt, workspace
  // left): an accepted call must reach the coordinator or be ended on the backend.
  QPointer<CallCenterModel> self(this);
  // What is needed after the await is copied out of inputs_ now, because inputs_ goes away with
  // the model.
  LumoraAPI* api = inputs_.api;
  CallControl* calls = inputs_.calls;
  const std::function<bool(const QString&)> isCurrent = inputs_.isCurrent;
  const std::function<void(const QString&, const QString&)> abandon = inputs_.abandonAccepted;
  const Strings strings = inputs_.strings;
  const QString callId = *selectedId_;
  const QueueEntry entry = item->entry;
  // storeAnswer writes through a pointer to this local. That holds because the request is awaited
  // to its end below, while this frame is still alive.
  std::optional<CallAccept> reply;
  auto request = attempt(QStringLiteral("accept call"), QStringLiteral("ccAcceptFailed"),
                         storeAnswer(api->acceptCall(*ws, callId), &reply));
  co_await std::move(request);
  // The reply is tested instead of the Outcome: attempt returns Gone when the model was destroyed,
  // even if the backend accepted the call. An empty reply means the accept failed or was
  // cancelled.
  if (reply) {
    // Without an isCurrent function the workspace counts as still open, and the call is joined
    // rather than abandoned.
    if (isCurrent && !isCurrent(*ws)) {
      if (abandon)
        abandon(*ws, callId);
    } else {
      if (self)
        self->setOnCallId(callId);
      // Media are joined only if the answer has a connect part marked as supported and a call
      // control was given. Otherwise the call stays accepted and the agent gets a warning instead.
      if (reply->connect && reply->connect->supported == true && calls) {
        CallSession record = entry.callSession ? *entry.callSession : session(entry);
        if (entry.isVideo())
          record.callType = QStringLiteral("video");
        // The visitor session id is filled in from the queue entry only when the record lacks one;
        // an id already there is kept.
        if (!record.visitorSessionId)
          record.visitorSessionId = entry.visitorSessionId;
        calls->joinAccepted(*reply, record, callId);
        // The clock compares with this call from now on, so an end before its next tick is
        // noticed too.
        if (self)
          self->lastActiveCallId_ = callId;
      } else if (self) {
        self->setNotice(Notice::warning(strings.get(QStringLiteral("ccAcceptedNoMedia")) + QStringLiteral(" \u2014 ") +
                                        strings.get(QStringLiteral("ccAcceptedNoMediaHint"))));
      }
      if (self) {
        self->kickWatcher();
        self->kickDetail();
      }
    }
  }
  if (self)
    self->setAccepting(false);
  // Pairs with beginAnswering() above and runs after success, failure and a destroyed model alike,
  // so the call control does not stay in its answering state.
  if (calls)
    calls->setAnswering(false);
}

QCoro::Task<void> CallCenterModel::runReject() {
  const std::optional<QString> ws = workspaceId();
  // A second press while the first is in flight sends nothing.
  if (!selectedId_ || !ws || rejecting_)
    co_return;
  // The id is fixed before the await, since the agent may select another call while the request is
  // in flight.
  const QString callId = *selectedId_;
  QPointer<CallCenterModel> self(this);
  setRejecting(true);
  auto request = attempt(QStringLiteral("reject call"), QStringLiteral("ccRejectFailed"),
                         guarded(self, inputs_.api->rejectCall(*ws, callId, life_.token())));
  const Outcome outcome = co_await std::move(request);
  // Gone can mean that the model was destroyed, so not even the busy flag is touched.
  if (outcome == Outcome::Gone)
    co_return;
  if (outcome == Outcome::Done)
    kickWatcher();
  setRejecting(false);
}

// Ends the selected call, which need not be the one this agent is on. If A is being ended and the
// agent selects B meanwhile, callId is still A, and the mark and media are compared with A.
QCoro::Task<void> CallCenterModel::runEnd() {
  const std::optional<QString> ws = workspaceId();
  if (!selectedId_ || !ws || ending_)
    co_return;
  const QString callId = *selectedId_;
  QPointer<CallCenterModel> self(this);
  setEnding(true);
  auto request = attempt(QStringLiteral("end call"), QStringLiteral("ccEndFailed"),
                         guarded(self, inputs_.api->endCall(*ws, callId, life_.token())));
  const Outcome outcome = co_await std::move(request);
  if (outcome == Outcome::Gone)
    co_return;
  if (outcome == Outcome::Done) {
    // Only the call that was ended loses its mark, and its media stop with it.
    if (onCallId_ == callId)
      setOnCallId(std::nullopt);
    if (inputs_.calls && inputs_.calls->currentSessionId() == callId)
      inputs_.calls->hangUpEnded(callId);
    kickWatcher();
    kickDetail();
  }
  setEnding(false);
}

// Flips the spam state of the call on show. The old state is read once, before the request, and
// decides the value sent, the local change and the notice. For a call that is not spam, wasSpam is
// false, so true is sent, a "spam" key is inserted and the notice is callMarkedSpam.
QCoro::Task<void> CallCenterModel::runToggleSpam() {
  const std::optional<QString> ws = workspaceId();
  if (!selectedId_ || !ws || markingSpam_)
    co_return;
  const std::optional<CallSession> shown = shownCall();
  if (!shown)
    co_return;
  const QString callId = *selectedId_;
  const bool wasSpam = shown->isSpam();
  QPointer<CallCenterModel> self(this);
  setMarkingSpam(true);
  auto request = attempt(QStringLiteral("call spam"), std::nullopt,
                         guarded(self, inputs_.api->markCallSpam(*ws, callId, !wasSpam, life_.token())));
  const Outcome outcome = co_await std::move(request);
  if (outcome == Outcome::Gone)
    co_return;
  if (outcome == Outcome::Done) {
    // The change is copied into the shown call at once, without waiting for the next detail
    // answer. It is skipped if another call was selected meanwhile, as selectedCall_ then belongs
    // to that one.
    if (selectedId_ == callId && selectedCall_) {
      CallSession updated = *selectedCall_;
      // Other metadata keys are kept. Metadata that is missing or not a JSON object is replaced by
      // an empty object.
      QJsonObject meta =
          updated.metadata && updated.metadata->isObject() ? updated.metadata->json().toObject() : QJsonObject();
      if (wasSpam)
        meta.remove(QStringLiteral("spam"));
      else
        meta.insert(QStringLiteral("spam"), QJsonObject{{QStringLiteral("marked_by"), inputs_.userId}});
      updated.metadata = JSONValue::fromJson(meta);
      setSelectedCall(updated);
      updateDerived();
    }
    setNotice(Notice::success(
        inputs_.strings.get(wasSpam ? QStringLiteral("removedFromSpam") : QStringLiteral("callMarkedSpam"))));
    kickWatcher();
    kickDetail();
    if (showHistory_)
      detach(this, QStringLiteral("call history"),
             [](QPointer<CallCenterModel> guard) { return guard->reloadHistory(); });
  }
  setMarkingSpam(false);
}

QCoro::Task<void> CallCenterModel::runAddNote() {
  // A draft of nothing but white space sends nothing. After a failed request the draft is left as
  // it was, so the agent can send it again.
  const QString note = noteDraft_.trimmed();
  if (note.isEmpty())
    co_return;
  const std::optional<QString> ws = workspaceId();
  if (!selectedId_ || !ws || addingNote_)
    co_return;
  const QString callId = *selectedId_;
  QPointer<CallCenterModel> self(this);
  setAddingNote(true);
  auto request = attempt(QStringLiteral("call note"), std::nullopt,
                         guarded(self, inputs_.api->addCallNote(*ws, callId, note, life_.token())));
  const Outcome outcome = co_await std::move(request);
  if (outcome == Outcome::Gone)
    co_return;
  if (outcome == Outcome::Done) {
    // Text begun for another call stays.
    if (selectedId_ == callId)
      setNoteDraft(QString());
    kickDetail();
  }
  setAddingNote(false);
}

void CallCenterModel::setAvailability(const QString& status) {
  const std::optional<QString> ws = workspaceId();
  if (!ws || availability_ == status)
    return;
  // Set before the request is sent, so the new status shows at once; sendAvailability reloads the
  // backend's value if the request fails.
  setAvailabilityValue(status);
  const QString workspace = *ws;
  detach(this, QStringLiteral("set agent status"),
         [workspace, status](QPointer<CallCenterModel> self) { return self->sendAvailability(workspace, status); });
}

// Both strings are taken by value because the coroutine outlives the call that started it. Done
// and Gone both return early; attempt reports Failed only while the model exists, so calling
// loadAvailability afterwards is valid.
QCoro::Task<void> CallCenterModel::sendAvailability(QString workspaceId, QString status) {
  QPointer<CallCenterModel> self(this);
  auto request = attempt(QStringLiteral("set agent status"), std::nullopt,
                         guarded(self, inputs_.api->setAgentCallStatus(workspaceId, status, life_.token())));
  if (co_await std::move(request) != Outcome::Failed)
    co_return;
  // What the backend holds is shown again.
  auto reload = loadAvailability();
  co_await std::move(reload);
}
