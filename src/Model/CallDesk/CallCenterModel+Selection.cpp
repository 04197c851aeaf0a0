// The call history, the selection and the selected call's details.
#include "Core/Api/ApiError.h"
#include "Core/Api/LumoraAPI.h"
#include "Model/App/Changed.h"
#include "Model/App/Navigation.h"
#include "Model/App/Seams.h"
#include "Model/CallDesk/CallCenterModel.h"
#include "Model/Common/TextMatch.h"
#include "Model/Watchers/CallQueueWatcher.h"
#include "Services/Detach.h"
#include "Services/Log.h"

// Filters the loaded call history, moves the selection between calls and loads what the selected
// call shows. A selection goes through open(), which clears the old call's details, starts detail
// polling and looks for the caller's earlier calls. Answers can arrive after the agent has moved
// on, so the loaders compare the workspace and, for one call's details, the selected id again
// after waiting. History requests also carry a rising number, shared by reloadHistory and
// loadPrevious, so that an older answer cannot replace a newer one.
QList<CallSession> CallCenterModel::visibleHistory() const {
  const TextMatch query(search_.trimmed(), inputs_.strings.language());
  QList<CallSession> out;
  for (const CallSession& c : recent_) {
    if (!query.isEmpty() && !query.in(c.visitorName) && !query.in(c.visitorEmail) && !query.in(c.visitorPhone))
      continue;
    const bool video = c.callType == QStringLiteral("video");
    // With the channel "video", a call that is not video gives true != false and is skipped. Any
    // channel other than "all" and "video" keeps the calls that are not video.
    if (channel_ != QLatin1String("all") && (channel_ == QLatin1String("video")) != video)
      continue;
    out.append(c);
  }
  return out;
}

void CallCenterModel::setShowHistory(bool on) {
  if (!assignChanged(showHistory_, on))
    return;
  emit showHistoryChanged();
  if (on)
    detach(this, QStringLiteral("call history"), [](QPointer<CallCenterModel> self) { return self->reloadHistory(); });
}

QCoro::Task<void> CallCenterModel::reloadHistory() {
  QPointer<CallCenterModel> self(this);
  // Counts overlapping reloads so that the loading flag goes off with the last one. With two
  // running the count is 2; the first to finish leaves 1 and the flag stays on.
  ++historyReloads_;
  setHistoryLoading(true);
  try {
    auto load = loadHistory(life_.token());
    co_await std::move(load);
  } catch (const Cancelled&) {
  } catch (const std::exception& e) {
    if (self && !life_.stopRequested())
      Log::failure(QStringLiteral("call history"), errorDescription(e));
  }
  // Reached after success, failure and cancellation alike, so the model's existence is checked
  // before the counter is touched.
  if (!self)
    co_return;
  if (--historyReloads_ == 0)
    setHistoryLoading(false);
}

QCoro::Task<void> CallCenterModel::loadHistory(StopToken stop) {
  const std::optional<QString> ws = workspaceId();
  if (!ws)
    co_return;
  QPointer<CallCenterModel> self(this);
  const quint64 asked = ++historyAsked_;
  auto request = guarded(self, inputs_.api->callHistory(*ws, kHistoryLimit, stop));
  QList<CallSession> calls = co_await std::move(request);
  if (stop.stopRequested() || !isCurrent(*ws))
    co_return;
  storeHistory(asked, std::move(calls));
  // Set even if storeHistory turned this answer down, because a newer one is then already stored.
  setHistoryLoaded(true);
}

// Keeps an answer unless a later request has already been stored. If requests 5 and 6 are out and
// 6 answers first, historyStored_ becomes 6 and the answer to 5 is dropped.
bool CallCenterModel::storeHistory(quint64 asked, QList<CallSession> calls) {
  if (asked < historyStored_)
    return false;
  historyStored_ = asked;
  setRecent(std::move(calls));
  return true;
}

void CallCenterModel::select(const QString& id) {
  if (id.isEmpty() || selectedId_ == id)
    return;
  // While the history is shown, an id is looked up there alone; a call found only in the queue is
  // not selected.
  if (showHistory_) {
    for (const CallSession& c : recent_)
      if (c.id == id) {
        open(id, c, std::nullopt);
        return;
      }
    return;
  }
  if (const std::optional<CallDeskItem> item = queueItem(id))
    open(id, item->entry.callSession, item->entry);
}

void CallCenterModel::open(const QString& id, const std::optional<CallSession>& call,
                           const std::optional<QueueEntry>& entry) {
  // Opening the same call again keeps its events, notes, notice and note draft.
  if (selectedId_ != id) {
    setEvents(std::nullopt);
    setNotes(std::nullopt);
    setNotice({});
    setNoteDraft(QString());
  }
  // The id is set before loading starts, because loadDetail gives up when its id is not the
  // selected one.
  setSelectedId(id);
  setSelectedCall(call);
  selectedEntry_ = entry;
  startDetailPolling(id);
  updateDerived();
  detach(this, QStringLiteral("previous calls"),
         [call](QPointer<CallCenterModel> self) { return self->loadPrevious(call); });
}

// Brings a call into view from elsewhere, looking first in the queue and then at the running desk
// call. Returns false, with a notice, when it is neither.
bool CallCenterModel::show(const QString& callId) {
  if (showHistory_) {
    showHistory_ = false;
    emit showHistoryChanged();
  }
  if (const std::optional<CallDeskItem> item = queueItem(callId)) {
    const QList<CallDeskItem> visible = visibleQueue();
    const bool hidden = std::none_of(visible.begin(), visible.end(),
                                     [&](const CallDeskItem& i) { return i.entry.callSessionId == callId; });
    // The filters are cleared only if they hide this row; otherwise the agent's search and channel
    // stay.
    if (hidden) {
      setSearch(QString());
      setChannel(QStringLiteral("all"));
    }
    // A call already selected is refreshed in place, without open(), so its details are not
    // requested anew.
    if (selectedId_ == callId) {
      if (item->entry.callSession)
        setSelectedCall(item->entry.callSession);
      selectedEntry_ = item->entry;
      updateDerived();
    } else {
      open(callId, item->entry.callSession, item->entry);
    }
    setScrollRequest(callId);
    return true;
  }
  if (inputs_.calls)
    if (const std::optional<CallControl::DeskCall> running = inputs_.calls->runningDeskCall();
        running && running->callId == callId) {
      if (selectedId_ != callId)
        open(callId, running->session, std::nullopt);
      return true;
    }
  setNotice(Notice::info(inputs_.strings.get(QStringLiteral("callTakenElsewhere"))));
  return false;
}

// Loads the call with its events, then its notes, in two requests. The first result is shown
// before the second is sent, so a failure to load notes leaves the call and events in place. The
// stop token, workspace and selection are checked after both waits.
QCoro::Task<void> CallCenterModel::loadDetail(QString id, StopToken stop) {
  const std::optional<QString> ws = workspaceId();
  if (!ws || selectedId_ != id)
    co_return;
  QPointer<CallCenterModel> self(this);
  auto detailRequest = guarded(self, inputs_.api->callDetail(*ws, id, stop));
  CallDetail detail = co_await std::move(detailRequest);
  if (stop.stopRequested() || !isCurrent(*ws) || selectedId_ != id)
    co_return;
  setSelectedCall(detail.call);
  setEvents(detail.events.value_or(QList<CallEvent>()));
  updateDerived();
  auto notesRequest = guarded(self, inputs_.api->callNotes(*ws, id, stop));
  QList<CallNote> notes = co_await std::move(notesRequest);
  if (stop.stopRequested() || !isCurrent(*ws) || selectedId_ != id)
    co_return;
  setNotes(std::move(notes));
}

namespace {
// One match is enough: visitor session id, email regardless of case, or exact phone. Empty emails
// and phones do not match, so callers who left them blank are not taken for one person.
bool sameCaller(const CallSession& call, const CallSession& other) {
  if (call.visitorSessionId && other.visitorSessionId && *call.visitorSessionId == *other.visitorSessionId)
    return true;
  if (call.visitorEmail && !call.visitorEmail->isEmpty() && other.visitorEmail &&
      call.visitorEmail->compare(*other.visitorEmail, Qt::CaseInsensitive) == 0)
    return true;
  return call.visitorPhone && !call.visitorPhone->isEmpty() && other.visitorPhone &&
         *call.visitorPhone == *other.visitorPhone;
}
} // namespace

QCoro::Task<void> CallCenterModel::loadPrevious(std::optional<CallSession> call) {
  setPrevious(std::nullopt);
  setPreviousLoading(false);
  const std::optional<QString> ws = workspaceId();
  if (!call || !ws)
    co_return;
  const QString id = call->id;
  // Lets a late answer tell whether a newer search has begun, whose spinner it must not switch
  // off.
  const quint64 mine = ++previousAsked_;
  setPreviousLoading(true);
  QPointer<CallCenterModel> self(this);
  // A history already loaded is searched without a request.
  QList<CallSession> candidates = recent_;
  if (candidates.isEmpty()) {
    // Takes its number from the same counter as loadHistory, so storeHistory can order the answers
    // of both.
    const quint64 asked = ++historyAsked_;
    try {
      auto request = guarded(self, inputs_.api->callHistory(*ws, kPreviousHistoryLimit, life_.token()));
      candidates = co_await std::move(request);
    } catch (const Cancelled&) {
      co_return;
    } catch (const std::exception& e) {
      if (!self || life_.stopRequested())
        co_return;
      Log::failure(QStringLiteral("previous calls"), errorDescription(e));
      if (selectedId_ == id) {
        // A failure ends as an empty list instead of no value, and only for the call still
        // selected.
        setPrevious(QList<CallSession>());
        setPreviousLoading(false);
      }
      co_return;
    }
    if (!isCurrent(*ws)) {
      // Asked for a workspace left meanwhile: nothing to show, but the spinner must go.
      if (previousAsked_ == mine)
        setPreviousLoading(false);
      co_return;
    }
    storeHistory(asked, candidates);
  }
  if (selectedId_ != id)
    co_return;
  QList<CallSession> kept;
  for (const CallSession& c : candidates) {
    // The call itself is left out, and the rest keep the order of the history up to kPreviousKept
    // entries.
    if (c.id == id || !sameCaller(*call, c))
      continue;
    kept.append(c);
    if (kept.size() == kPreviousKept)
      break;
  }
  setPrevious(std::move(kept));
  setPreviousLoading(false);
}
