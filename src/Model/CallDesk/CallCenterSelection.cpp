/*
 * Keeps one call selected on the desk and works out what the detail pane shows of it. A pick
 * through select or show ends in open, which clears the last call's timeline and notes, stores the
 * new id, record and entry, and starts the search for the caller's earlier calls. loadDetail fills
 * in the record, timeline and notes, while refresh rebuilds the shown call from the ranked queue
 * or, once the call has left it, from the stored record or entry. Setters signal only real
 * changes, and code resuming after an await checks that its call and workspace are still current.
 */
#include "Model/CallDesk/CallCenterSelection.h"

#include "Core/Api/ApiError.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Inbox/Display.h"
#include "Core/Localization/ErrorText.h"
#include "Model/App/Seams.h"
#include "Model/CallDesk/CallCenterModel.h"
#include "Model/CallDesk/CallDeskText.h"
#include "Model/CallDesk/CallDeskVariant.h"
#include "Model/Common/Changed.h"
#include "Model/Watchers/CallNames.h"
#include "Services/Detach.h"
#include "Services/Log.h"

#include <QJsonObject>

CallCenterSelection::CallCenterSelection(CallCenterModel& desk)
    : QObject(&desk), desk_(desk), events_(this), notes_(this), previous_(this) {
  // The wait line is built from both the shown call and the wait, so a change of either has to
  // announce it.
  connect(this, &CallCenterSelection::shownChanged, this, &CallCenterSelection::waitLineChanged);
  connect(this, &CallCenterSelection::selectedWaitChanged, this, &CallCenterSelection::waitLineChanged);
}

// The lists take the argument, but shownStateText and waitLine read the desk's inputs, so those
// must already hold the new texts when shownChanged goes out.
void CallCenterSelection::setStrings(const Strings& strings, bool newLanguage) {
  events_.setStrings(strings);
  notes_.setStrings(strings);
  previous_.setStrings(strings);
  // The card's state chip and wait line are worked out in the language: read them again.
  if (newLanguage)
    emit shownChanged();
}

QVariant CallCenterSelection::selectedCallValue() const { return CallDeskVariant::orNull(call_); }
QVariant CallCenterSelection::shownCallValue() const { return CallDeskVariant::orNull(shown_.call); }

std::optional<QString> CallCenterSelection::shownState() const {
  // The queue wins over the record: a call still waiting reads as "queued" whatever state its
  // session carries.
  if (shown_.queued)
    return QStringLiteral("queued");
  return shown_.call ? shown_.call->state : std::nullopt;
}

QString CallCenterSelection::shownStateText() const {
  return CallDeskText::state(shownState(), desk_.inputs().strings);
}

QStringList CallCenterSelection::shownStateColors() const {
  const CallDeskText::Colors c = CallDeskText::stateColors(shownState());
  return {c.strong, c.soft};
}

QString CallCenterSelection::waitLine() const {
  const Strings& strings = desk_.inputs().strings;
  // The order of the tests decides: a queued call shows its wait even when it has a start time,
  // and a call the agent is on names the caller instead of the start.
  if (shown_.queued)
    return strings.get(QStringLiteral("ccQueuedFor"),
                       {{QStringLiteral("time"), CallDeskText::wait(wait_, strings.language())}});
  if (shown_.onCall)
    return strings.get(QStringLiteral("ccOnCallWith"), {{QStringLiteral("name"), shownName()}});
  if (shown_.call && shown_.call->createdAt)
    return strings.get(QStringLiteral("ccStartedAt")) + QLatin1Char(' ') +
           Display::listStamp(*shown_.call->createdAt, strings);
  return {};
}

// --- Choosing the call ---

void CallCenterSelection::select(const QString& id) {
  if (id.isEmpty() || id_ == id)
    return;
  CallCenterQueue& queue = *desk_.queue();
  if (queue.showHistory()) {
    for (const CallSession& c : queue.recent())
      if (c.id == id) {
        // A history row has no queue entry, so refresh has to rely on the record alone.
        open(id, c, std::nullopt);
        return;
      }
    return;
  }
  if (const std::optional<CallDeskItem> item = queue.item(id))
    open(id, item->entry.callSession, item->entry);
}

void CallCenterSelection::open(const QString& id, const std::optional<CallSession>& call,
                               const std::optional<QueueEntry>& entry) {
  // The old timeline and notes go while id_ still names the last call, so they do not appear under
  // the new one.
  if (id_ != id) {
    setEvents(std::nullopt);
    setNotes(std::nullopt);
    emit switching();
  }
  setId(id);
  setCall(call);
  entry_ = entry;
  // Sent after the id, record and entry are set: loadDetail gives up at once when id_ is not the
  // id it was started for.
  emit opened(id);
  desk_.updateDerived();
  // The lambda copies the call, because the reference passed in may not outlive the task.
  detach(this, QStringLiteral("previous calls"),
         [call](QPointer<CallCenterSelection> self) { return self->loadPrevious(call); });
}

bool CallCenterSelection::show(const QString& callId) {
  CallCenterQueue& queue = *desk_.queue();
  queue.setShowHistory(false);
  if (const std::optional<CallDeskItem> item = queue.item(callId)) {
    const QList<CallDeskItem> visible = queue.visibleQueue();
    const bool hidden = std::none_of(visible.begin(), visible.end(),
                                     [&](const CallDeskItem& i) { return i.entry.callSessionId == callId; });
    if (hidden) {
      // Both filters are dropped together, without working out which one hid the row.
      queue.setSearch(QString());
      queue.setChannel(QStringLiteral("all"));
    }
    if (id_ == callId) {
      // An entry without a session must not wipe the record that loadDetail may have stored.
      if (item->entry.callSession)
        setCall(item->entry.callSession);
      entry_ = item->entry;
      desk_.updateDerived();
    } else {
      open(callId, item->entry.callSession, item->entry);
    }
    setScrollRequest(callId);
    return true;
  }
  // No longer waiting, but perhaps the call running here: it opens without an entry, and no scroll
  // is requested because it has no queue row.
  if (CallControl* calls = desk_.inputs().calls)
    if (const std::optional<CallControl::DeskCall> running = calls->runningDeskCall();
        running && running->callId == callId) {
      if (id_ != callId)
        open(callId, running->session, std::nullopt);
      return true;
    }
  desk_.setNotice(Notice::info(desk_.inputs().strings.get(QStringLiteral("callTakenElsewhere"))));
  return false;
}

// --- What is shown ---

void CallCenterSelection::refresh(const QList<CallDeskItem>& ranked, const QDateTime& now) {
  std::optional<CallDeskItem> item;
  if (id_)
    for (const CallDeskItem& i : ranked)
      if (i.entry.callSessionId == *id_) {
        item = i;
        break;
      }
  // Held at 0 when the entry's start lies ahead of the clock, and 0 as well once the call is out
  // of the queue.
  const double wait = item ? std::max(0.0, CallDeskQueue::waitOf(item->entry, now)) : 0.0;
  // This signal goes out while shown_ is still the old one; if the shown call differs too,
  // shownChanged below has the wait line read again.
  if (assignChanged(wait_, wait))
    emit selectedWaitChanged();

  Shown shown;
  if (id_) {
    if (item) {
      // An entry without a session gets one made from the entry, so a queued call has a record to
      // show.
      shown.call = item->entry.callSession ? *item->entry.callSession : CallCenterModel::session(item->entry);
      shown.name = item->name;
      shown.isVideo = item->entry.isVideo();
    } else {
      // Out of the queue, the stored record comes first and the entry is only the fallback.
      if (call_)
        shown.call = call_;
      else if (entry_)
        shown.call = CallCenterModel::session(*entry_);
      if (shown.call)
        shown.name = CallNames::caller(shown.call, CallDeskQueue::fallbackId(*shown.call), desk_.inputs().strings);
      shown.isVideo = call_ ? call_->callType == QStringLiteral("video") : entry_ && entry_->isVideo();
    }
    shown.queued = item.has_value();
    shown.onCall = shown.call && desk_.isOnCall(*shown.call);
  }
  if (assignChanged(shown_, std::move(shown)))
    emit shownChanged();
}

void CallCenterSelection::markSpam(const QString& callId, bool spam, const QString& userId) {
  if (id_ != callId || !call_)
    return;
  // Changed on a copy: setCall compares with call_, so an edit in place would look like no change
  // and send no signal.
  CallSession updated = *call_;
  QJsonObject meta =
      updated.metadata && updated.metadata->isObject() ? updated.metadata->json().toObject() : QJsonObject();
  // Other metadata keys survive: {"a": 1} becomes {"a": 1, "spam": {"marked_by": userId}} and
  // returns to {"a": 1} when unmarked.
  if (spam)
    meta.insert(QStringLiteral("spam"), QJsonObject{{QStringLiteral("marked_by"), userId}});
  else
    meta.remove(QStringLiteral("spam"));
  updated.metadata = JSONValue::fromJson(meta);
  setCall(updated);
  desk_.updateDerived();
}

// --- Loads ---

QCoro::Task<void> CallCenterSelection::loadDetail(QString id, StopToken stop) {
  const std::optional<QString> ws = desk_.workspaceId();
  if (!ws || id_ != id)
    co_return;
  QPointer<CallCenterSelection> self(this);
  LumoraAPI* api = desk_.inputs().api;
  auto detailRequest = guarded(self, api->callDetail(*ws, id, stop));
  CallDetail detail = co_await std::move(detailRequest);
  // The selection or the workspace may have changed during the wait; a late answer must not
  // overwrite another call's details.
  if (stop.stopRequested() || !desk_.isCurrent(*ws) || id_ != id)
    co_return;
  // Published before the notes are asked for, so the pane need not wait for them and a failed
  // notes request leaves these in place.
  setCall(detail.call);
  setEvents(detail.events.value_or(QList<CallEvent>()));
  desk_.updateDerived();
  auto notesRequest = guarded(self, api->callNotes(*ws, id, stop));
  QList<CallNote> notes = co_await std::move(notesRequest);
  if (stop.stopRequested() || !desk_.isCurrent(*ws) || id_ != id)
    co_return;
  setNotes(std::move(notes));
}

namespace {
// One match is enough: the visitor session, the email regardless of letter case, or the phone
// exactly as written. Empty emails and phones do not count, or unrelated anonymous callers would
// be joined.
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

QCoro::Task<void> CallCenterSelection::loadPrevious(std::optional<CallSession> call) {
  setPrevious(std::nullopt);
  setPreviousLoading(false);
  const std::optional<QString> ws = desk_.workspaceId();
  if (!call || !ws)
    co_return;
  const QString id = call->id;
  // Numbers this load, so that a superseded one can tell the spinner is no longer its own.
  const quint64 mine = ++previousAsked_;
  setPreviousLoading(true);
  CallCenterQueue& queue = *desk_.queue();
  QList<CallSession> candidates = queue.recent();
  if (candidates.isEmpty()) {
    const quint64 asked = queue.askHistory();
    // The desk's token, not one tied to the selection: picking another call does not stop the
    // request, whose result also serves the queue's history.
    const StopToken life = desk_.lifeToken();
    QPointer<CallCenterSelection> self(this);
    try {
      auto request = guarded(self, desk_.inputs().api->callHistory(*ws, CallCenterModel::kPreviousHistoryLimit, life));
      candidates = co_await std::move(request);
    } catch (const Cancelled&) {
      co_return;
    } catch (const std::exception& e) {
      // Tested before any member is used, since the selection may be gone by now.
      if (!self || life.stopRequested())
        co_return;
      Log::failure(QStringLiteral("previous calls"), errorDescription(e));
      if (id_ == id) {
        // An empty list, not nullopt: the pane then counts the load as finished with nothing
        // found.
        setPrevious(QList<CallSession>());
        setPreviousLoading(false);
      }
      co_return;
    }
    if (!desk_.isCurrent(*ws)) {
      // Asked for a workspace left meanwhile: nothing to show, but the spinner must go.
      if (previousAsked_ == mine)
        setPreviousLoading(false);
      co_return;
    }
    // Stored before the id is checked, so the history is kept even if the agent has moved on to
    // another call.
    queue.storeHistory(asked, candidates);
  }
  if (id_ != id)
    co_return;
  QList<CallSession> kept;
  for (const CallSession& c : candidates) {
    if (c.id == id || !sameCaller(*call, c))
      continue;
    kept.append(c);
    if (kept.size() == CallCenterModel::kPreviousKept)
      break;
  }
  setPrevious(std::move(kept));
  setPreviousLoading(false);
}

// --- Observed fields ---

void CallCenterSelection::setId(std::optional<QString> id) {
  if (assignChanged(id_, std::move(id)))
    emit selectedIdChanged();
}

void CallCenterSelection::setCall(std::optional<CallSession> call) {
  if (assignChanged(call_, std::move(call)))
    emit selectedCallChanged();
}

void CallCenterSelection::setEvents(std::optional<QList<CallEvent>> events) {
  // nullopt means not loaded and an empty list means loaded but empty. The model has no rows in
  // either case, yet the step between them still signals because eventsLoaded changes.
  if (!assignChanged(eventValues_, std::move(events)))
    return;
  events_.apply(eventValues_.value_or(QList<CallEvent>()));
  emit eventsChanged();
}

void CallCenterSelection::setNotes(std::optional<QList<CallNote>> notes) {
  if (!assignChanged(noteValues_, std::move(notes)))
    return;
  // The model is filled before the signal, so a listener reacting to notesChanged finds the new
  // rows.
  notes_.apply(noteValues_.value_or(QList<CallNote>()));
  emit notesChanged();
}

void CallCenterSelection::setPrevious(std::optional<QList<CallSession>> calls) {
  if (!assignChanged(previousValues_, std::move(calls)))
    return;
  previous_.apply(previousValues_.value_or(QList<CallSession>()));
  emit previousChanged();
}

void CallCenterSelection::setPreviousLoading(bool on) {
  if (assignChanged(previousLoading_, on))
    emit previousLoadingChanged();
}

void CallCenterSelection::setScrollRequest(std::optional<QString> id) {
  if (assignChanged(scrollRequest_, std::move(id)))
    emit scrollRequestChanged();
}
