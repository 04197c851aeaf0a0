/*
 * Runs the agent's actions on the selected call (accept, reject, end, spam, note) and the agent's
 * own availability. A public action detaches a run coroutine, which copies the call and workspace
 * ids, raises its busy flag, sends the request through attempt() and acts on the Outcome. On Done
 * it nudges the desk's watcher or detail to refresh; on Gone it touches no member, as the object
 * may no longer exist. Accepting differs: it works on copies, so that it can finish after the desk
 * has gone.
 */
#include "Model/CallDesk/CallCenterActions.h"

#include "Core/Api/ApiError.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Localization/ErrorText.h"
#include "Model/App/Seams.h"
#include "Model/CallDesk/CallCenterModel.h"
#include "Model/Common/Changed.h"
#include "Services/Detach.h"
#include "Services/Log.h"

#include <QTextBoundaryFinder>

namespace {
// The accept's answer, kept where its action reads it.
QCoro::Task<void> storeAnswer(QCoro::Task<CallAccept> request, std::optional<CallAccept>* answer) {
  *answer = co_await std::move(request);
}
} // namespace

CallCenterActions::CallCenterActions(CallCenterModel& desk) : QObject(&desk), desk_(desk) {}

int CallCenterActions::noteLimit() const { return CallCenterModel::kNoteLimit; }

// The limit counts grapheme clusters, while size() counts UTF-16 units. A text has at most as many
// clusters as units, so one within the limit by size needs no scan.
void CallCenterActions::setNoteDraft(const QString& text) {
  constexpr int limit = CallCenterModel::kNoteLimit;
  QString capped = text;
  if (text.size() > limit) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int clusters = 0;
    qsizetype at = 0;
    // With a limit of 3, "ab", a flag emoji of 4 units and "c" give the boundaries 1, 2 and 6;
    // cutting at 6 keeps the flag whole. toNextBoundary() returns -1 past the end, which stops the
    // loop.
    while (clusters < limit && (at = graphemes.toNextBoundary()) >= 0)
      ++clusters;
    // A text with exactly the limit's clusters ends at at == size() and is left uncut.
    if (clusters == limit && at >= 0 && at < text.size())
      capped = text.left(at);
  }
  if (assignChanged(noteDraft_, capped))
    emit noteDraftChanged();
}

// Awaits the request and turns its end into an Outcome, so the callers need no handlers of their
// own. Failures are reported here through the desk; a caller only has to put its own state right.
QCoro::Task<CallCenterActions::Outcome> CallCenterActions::attempt(QString area, std::optional<QString> actionKey,
                                                                   QCoro::Task<void> request) {
  QPointer<CallCenterActions> self(this);
  try {
    co_await std::move(request);
    // The request may succeed after this object is destroyed. Gone then tells the caller not to
    // touch its members, although the backend did the work.
    co_return self ? Outcome::Done : Outcome::Gone;
  } catch (const Cancelled&) {
    // Caught ahead of the general handler, so a cancellation is not reported as a failure.
    co_return Outcome::Gone;
  } catch (const std::exception& e) {
    // Without this object desk_ must not be reached, so the failure can only be logged.
    if (!self) {
      Log::failure(area, errorDescription(e));
      co_return Outcome::Gone;
    }
    desk_.failed(area, e, actionKey);
  }
  co_return Outcome::Failed;
}

// This and the four actions below return at once; the checks and the request are in the matching
// run coroutine, which reads the selection itself.
void CallCenterActions::accept() {
  detach(this, QStringLiteral("accept call"), [](QPointer<CallCenterActions> self) { return self->runAccept(); });
}

void CallCenterActions::reject() {
  detach(this, QStringLiteral("reject call"), [](QPointer<CallCenterActions> self) { return self->runReject(); });
}

void CallCenterActions::end() {
  detach(this, QStringLiteral("end call"), [](QPointer<CallCenterActions> self) { return self->runEnd(); });
}

void CallCenterActions::toggleSpam() {
  detach(this, QStringLiteral("call spam"), [](QPointer<CallCenterActions> self) { return self->runToggleSpam(); });
}

void CallCenterActions::addNote() {
  detach(this, QStringLiteral("call note"), [](QPointer<CallCenterActions> self) { return self->runAddNote(); });
}

// The row is selected first because runAccept() takes its call from the selection, not from an
// argument.
void CallCenterActions::acceptRow(const QString& callId) {
  desk_.selection()->select(callId);
  accept();
}

void CallCenterActions::rejectRow(const QString& callId) {
  desk_.selection()->select(callId);
  reject();
}

QCoro::Task<void> CallCenterActions::runAccept() {
  const std::optional<QString> selected = desk_.selection()->id();
  if (!selected)
    co_return;
  const std::optional<QString> ws = desk_.workspaceId();
  if (!ws)
    co_return;
  const std::optional<CallDeskItem> item = desk_.queue()->item(*selected);
  // The call may have left the queue since it was selected. A second press also stops here, before
  // beginAnswering(), so it cannot disturb the claim the first one holds.
  if (!item || accepting_)
    co_return;
  const CallCenterInputs& inputs = desk_.inputs();
  // Claims the call control before anything is sent, so no call is accepted while another prevents
  // answering. Without a call control the accept still goes out and ends in the no-media notice.
  if (inputs.calls && !inputs.calls->beginAnswering()) {
    desk_.setNotice(Notice::error(inputs.strings.get(QStringLiteral("ccOnCall"))));
    co_return;
  }
  setAccepting(true);
  // The accept runs to its end even when the desk goes meanwhile (pages rebuilt, workspace
  // left): an accepted call must reach the coordinator or be ended on the backend.
  QPointer<CallCenterActions> self(this);
  // This object and the desk are tracked separately, and after the wait each is tested before use.
  QPointer<CallCenterModel> desk(&desk_);
  // Copied out because inputs refers into the desk, which may be gone after the wait. The api and
  // calls pointers are not guarded: what they point to must outlive this coroutine.
  LumoraAPI* api = inputs.api;
  CallControl* calls = inputs.calls;
  const std::function<bool(const QString&)> isCurrent = inputs.isCurrent;
  const std::function<void(const QString&, const QString&)> abandon = inputs.abandonAccepted;
  const Strings strings = inputs.strings;
  const QString callId = *selected;
  const QueueEntry entry = item->entry;
  std::optional<CallAccept> reply;
  // Neither guarded() nor the desk's life token is used, unlike in the other actions, so losing
  // the desk does not cut the request. The answer is written into this coroutine's own frame.
  auto request = attempt(QStringLiteral("accept call"), QStringLiteral("ccAcceptFailed"),
                         storeAnswer(api->acceptCall(*ws, callId), &reply));
  co_await std::move(request);
  // The answer is tested, not the Outcome: attempt() returns Gone for a call that was accepted
  // after this object went, and that call must still be handled.
  if (reply) {
    // The workspace was left during the request, so the accepted call is handed to abandon instead
    // of being joined. Without an isCurrent function the workspace counts as current.
    if (isCurrent && !isCurrent(*ws)) {
      if (abandon)
        abandon(*ws, callId);
    } else {
      if (self)
        self->setOnCallId(callId);
      // Media are joined only on an explicit true; an absent connect part or flag leads to the
      // warning that the call was accepted without media.
      if (reply->connect && reply->connect->supported == true && calls) {
        // An entry without a session record gets one built from its own fields; the video type and
        // a missing visitor session id are then filled in from the entry.
        CallSession record = entry.callSession ? *entry.callSession : CallCenterModel::session(entry);
        if (entry.isVideo())
          record.callType = QStringLiteral("video");
        if (!record.visitorSessionId)
          record.visitorSessionId = entry.visitorSessionId;
        calls->joinAccepted(*reply, record, callId);
        // The clock compares with this call from now on, so an end before its next tick is
        // noticed too.
        if (desk)
          desk->followRunningCall(callId);
      } else if (desk) {
        desk->setNotice(Notice::warning(strings.get(QStringLiteral("ccAcceptedNoMediaHint"))));
      }
      if (desk) {
        desk->kickWatcher();
        desk->kickDetail();
      }
    }
  }
  if (self)
    self->setAccepting(false);
  // Pairs with beginAnswering() and runs on failure too, even without this object; otherwise the
  // call control would go on counting as answering.
  if (calls)
    calls->setAnswering(false);
}

QCoro::Task<void> CallCenterActions::runReject() {
  const std::optional<QString> selected = desk_.selection()->id();
  const std::optional<QString> ws = desk_.workspaceId();
  // A second press while the first is in flight sends nothing.
  if (!selected || !ws || rejecting_)
    co_return;
  const QString callId = *selected;
  QPointer<CallCenterActions> self(this);
  setRejecting(true);
  // The request is bound to this object and to the desk's life token, since a rejection needs no
  // follow-up once the desk has gone.
  auto request = attempt(QStringLiteral("reject call"), QStringLiteral("ccRejectFailed"),
                         guarded(self, desk_.inputs().api->rejectCall(*ws, callId, desk_.lifeToken())));
  const Outcome outcome = co_await std::move(request);
  // Returns without lowering the flag, because the object that holds it may be gone.
  if (outcome == Outcome::Gone)
    co_return;
  if (outcome == Outcome::Done)
    desk_.kickWatcher();
  setRejecting(false);
}

QCoro::Task<void> CallCenterActions::runEnd() {
  const std::optional<QString> selected = desk_.selection()->id();
  const std::optional<QString> ws = desk_.workspaceId();
  if (!selected || !ws || ending_)
    co_return;
  // Copied before the wait: the selection may move to another call while the request runs, and the
  // steps below must still concern this one.
  const QString callId = *selected;
  QPointer<CallCenterActions> self(this);
  setEnding(true);
  auto request = attempt(QStringLiteral("end call"), QStringLiteral("ccEndFailed"),
                         guarded(self, desk_.inputs().api->endCall(*ws, callId, desk_.lifeToken())));
  const Outcome outcome = co_await std::move(request);
  if (outcome == Outcome::Gone)
    co_return;
  if (outcome == Outcome::Done) {
    // Only the call that was ended loses its mark, and its media stop with it.
    if (onCallId_ == callId)
      setOnCallId(std::nullopt);
    // The ended call need not be the one with media here; hanging up without comparing the ids
    // could cut a different, running call.
    if (CallControl* calls = desk_.inputs().calls; calls && calls->currentSessionId() == callId)
      calls->hangUpEnded(callId);
    desk_.kickWatcher();
    desk_.kickDetail();
  }
  setEnding(false);
}

QCoro::Task<void> CallCenterActions::runToggleSpam() {
  CallCenterSelection& selection = *desk_.selection();
  const std::optional<QString> selected = selection.id();
  const std::optional<QString> ws = desk_.workspaceId();
  if (!selected || !ws || markingSpam_)
    co_return;
  const std::optional<CallSession> shown = selection.shownCall();
  if (!shown)
    co_return;
  const QString callId = *selected;
  // Read once, so the request, the local mark and the notice agree even if a refresh changes the
  // record meanwhile. For a call already marked, wasSpam is true, false is sent and the notice is
  // "removedFromSpam".
  const bool wasSpam = shown->isSpam();
  QPointer<CallCenterActions> self(this);
  setMarkingSpam(true);
  auto request = attempt(QStringLiteral("call spam"), std::nullopt,
                         guarded(self, desk_.inputs().api->markCallSpam(*ws, callId, !wasSpam, desk_.lifeToken())));
  const Outcome outcome = co_await std::move(request);
  if (outcome == Outcome::Gone)
    co_return;
  if (outcome == Outcome::Done) {
    // The mark is set locally at once, ahead of the refreshes requested below.
    selection.markSpam(callId, !wasSpam, desk_.inputs().userId);
    desk_.setNotice(Notice::success(
        desk_.inputs().strings.get(wasSpam ? QStringLiteral("removedFromSpam") : QStringLiteral("callMarkedSpam"))));
    desk_.kickWatcher();
    desk_.kickDetail();
    CallCenterQueue* queue = desk_.queue();
    // The history is loaded again only while it is on show.
    if (queue->showHistory())
      detach(queue, QStringLiteral("call history"),
             [](QPointer<CallCenterQueue> guard) { return guard->reloadHistory(); });
  }
  setMarkingSpam(false);
}

QCoro::Task<void> CallCenterActions::runAddNote() {
  // A trimmed copy is sent and the draft itself stays until the backend has taken the note, so a
  // failure loses no text. Blank text sends nothing.
  const QString note = noteDraft_.trimmed();
  if (note.isEmpty())
    co_return;
  const std::optional<QString> selected = desk_.selection()->id();
  const std::optional<QString> ws = desk_.workspaceId();
  if (!selected || !ws || addingNote_)
    co_return;
  const QString callId = *selected;
  QPointer<CallCenterActions> self(this);
  setAddingNote(true);
  auto request = attempt(QStringLiteral("call note"), std::nullopt,
                         guarded(self, desk_.inputs().api->addCallNote(*ws, callId, note, desk_.lifeToken())));
  const Outcome outcome = co_await std::move(request);
  if (outcome == Outcome::Gone)
    co_return;
  if (outcome == Outcome::Done) {
    // Text begun for another call stays.
    if (desk_.selection()->id() == callId)
      setNoteDraft(QString());
    desk_.kickDetail();
  }
  setAddingNote(false);
}

// --- Availability ---

void CallCenterActions::setAvailability(const QString& status) {
  const std::optional<QString> ws = desk_.workspaceId();
  if (!ws || availability_ == status)
    return;
  // Shown before the backend confirms; sendAvailability() loads the real value again if the
  // request fails.
  setAvailabilityValue(status);
  const QString workspace = *ws;
  detach(this, QStringLiteral("set agent status"),
         [workspace, status](QPointer<CallCenterActions> self) { return self->sendAvailability(workspace, status); });
}

QCoro::Task<void> CallCenterActions::sendAvailability(QString workspaceId, QString status) {
  QPointer<CallCenterActions> self(this);
  auto request = attempt(QStringLiteral("set agent status"), std::nullopt,
                         guarded(self, desk_.inputs().api->setAgentCallStatus(workspaceId, status, desk_.lifeToken())));
  // Done needs nothing more, and after Gone no member may be used; only a failure goes on to the
  // reload.
  if (co_await std::move(request) != Outcome::Failed)
    co_return;
  // What the backend holds is shown again.
  auto reload = loadAvailability();
  co_await std::move(reload);
}

QCoro::Task<void> CallCenterActions::loadAvailability() {
  const std::optional<QString> ws = desk_.workspaceId();
  if (!ws)
    co_return;
  QPointer<CallCenterActions> self(this);
  // Held as a copy, so the handler below can ask whether the desk's life has ended without
  // reaching through desk_.
  const StopToken life = desk_.lifeToken();
  QList<AgentCallStatus> agents;
  try {
    auto request = guarded(self, desk_.inputs().api->agentCallStatuses(*ws, life));
    agents = co_await std::move(request);
  } catch (const Cancelled&) {
    co_return;
  } catch (const std::exception& e) {
    if (self && !life.stopRequested())
      Log::failure(QStringLiteral("agent status"), errorDescription(e));
    co_return;
  }
  // An answer for a workspace left meanwhile must not set the status shown for the new one.
  if (!desk_.isCurrent(*ws))
    co_return;
  const QString me = desk_.inputs().userId;
  // An agent missing from the answer, or listed without a status, counts as offline.
  QString status = QStringLiteral("offline");
  if (!me.isEmpty())
    for (const AgentCallStatus& a : agents)
      if (a.userId == me) {
        status = a.status.value_or(QStringLiteral("offline"));
        break;
      }
  // Only these two are kept as a choice; "offline" or any other word clears the value.
  if (status == QLatin1String("available") || status == QLatin1String("away"))
    setAvailabilityValue(status);
  else
    setAvailabilityValue(std::nullopt);
}

// The id is compared so that a late end of an earlier call does not clear the mark of the current
// one.
void CallCenterActions::callEnded(const QString& callId) {
  if (onCallId_ == callId)
    setOnCallId(std::nullopt);
}

// --- Observed fields ---

void CallCenterActions::setAvailabilityValue(std::optional<QString> status) {
  if (assignChanged(availability_, std::move(status)))
    emit availabilityChanged();
}

void CallCenterActions::setOnCallId(std::optional<QString> id) {
  // The desk recomputes its derived values only on a real change, after the signal has gone out.
  if (assignChanged(onCallId_, std::move(id))) {
    emit onCallIdChanged();
    desk_.updateDerived();
  }
}

// This flag and the four below also serve as locks: a run coroutine tests its own before sending
// and keeps it raised until the answer, so repeated presses send one request.
void CallCenterActions::setAccepting(bool on) {
  if (assignChanged(accepting_, on))
    emit acceptingChanged();
}

void CallCenterActions::setRejecting(bool on) {
  if (assignChanged(rejecting_, on))
    emit rejectingChanged();
}

void CallCenterActions::setEnding(bool on) {
  if (assignChanged(ending_, on))
    emit endingChanged();
}

void CallCenterActions::setMarkingSpam(bool on) {
  if (assignChanged(markingSpam_, on))
    emit markingSpamChanged();
}

void CallCenterActions::setAddingNote(bool on) {
  if (assignChanged(addingNote_, on))
    emit addingNoteChanged();
}
