/*
 * Turns the watcher's queue and the loaded call history into the lists and counters that the views
 * show. The filter setters and `storeHistory` only record a change and emit `changed`; the desk
 * answers by calling `refresh`, which filters again and fills both list models. The filters apply
 * to the rows and the history, while the counters cover the whole queue. History loads can
 * overlap, so each takes a number when it is asked and an older answer can't replace a newer one.
 */
#include "Model/CallDesk/CallCenterQueue.h"

#include "Core/Api/ApiError.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Localization/Digits.h"
#include "Core/Localization/ErrorText.h"
#include "Model/CallDesk/CallCenterModel.h"
#include "Model/CallDesk/CallDeskText.h"
#include "Model/Common/Changed.h"
#include "Model/Common/TextMatch.h"
#include "Model/Watchers/CallQueueWatcher.h"
#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/Log.h"

namespace {
// Any change of the rows' set or order.
template <class Owner, class Signal> void onRowOrder(QAbstractItemModel* rows, Owner* owner, Signal signal) {
  // Only signals that alter which rows exist or their order are joined; a change of data within a
  // row leaves the ids as they are.
  QObject::connect(rows, &QAbstractItemModel::rowsInserted, owner, signal);
  QObject::connect(rows, &QAbstractItemModel::rowsRemoved, owner, signal);
  QObject::connect(rows, &QAbstractItemModel::rowsMoved, owner, signal);
  QObject::connect(rows, &QAbstractItemModel::modelReset, owner, signal);
}
} // namespace

// Runs while the desk is still building its own members, so it only keeps the reference and reads
// nothing from the desk.
CallCenterQueue::CallCenterQueue(CallCenterModel& desk) : QObject(&desk), desk_(desk), rows_(this), history_(this) {
  onRowOrder(&rows_, this, &CallCenterQueue::idsChanged);
  onRowOrder(&history_, this, &CallCenterQueue::historyIdsChanged);
}

void CallCenterQueue::setStrings(const Strings& strings) {
  rows_.setStrings(strings);
  history_.setStrings(strings);
  // Takes the language from the desk's inputs, so the desk must store new inputs before it calls
  // `setStrings`.
  updateCounterTexts();
}

void CallCenterQueue::updateCounterTexts() {
  const Language language = desk_.inputs().strings.language();
  const CounterTexts texts{Digits::localize(QString::number(counters_.waiting), language),
                           CallDeskText::wait(counters_.longestWait, language),
                           Digits::localize(QString::number(counters_.slaBreached), language)};
  // The three texts are compared as one value, so several changes give a single signal. A longest
  // wait of 75 seconds reads 1:15, in the language's digits.
  if (assignChanged(counterTexts_, texts))
    emit counterTextsChanged();
}

QStringList CallCenterQueue::ids() const {
  QStringList out;
  for (const CallDeskItem& item : rows_.items())
    out << item.entry.callSessionId;
  return out;
}

void CallCenterQueue::setSearch(const QString& text) {
  if (assignChanged(search_, text)) {
    emit searchChanged();
    // The desk recomputes during this signal, so the rows already match the new text when the
    // setter returns.
    emit changed();
  }
}

void CallCenterQueue::setChannel(const QString& channel) {
  if (assignChanged(channel_, channel)) {
    emit channelChanged();
    emit changed();
  }
}

void CallCenterQueue::setNewestFirst(bool on) {
  if (assignChanged(newestFirst_, on)) {
    emit newestFirstChanged();
    emit changed();
  }
}

QList<CallDeskItem> CallCenterQueue::ranked() const {
  const CallQueueWatcher* w = desk_.inputs().queue;
  return CallDeskQueue::ranked(w ? w->queue() : QList<QueueEntry>(), desk_.inputs().strings);
}

QList<CallDeskItem> CallCenterQueue::visibleQueue() const {
  return CallDeskQueue::visible(ranked(), search_, channel_, newestFirst_, Clock::shared().now(),
                                desk_.inputs().strings.language());
}

std::optional<CallDeskItem> CallCenterQueue::item(const QString& callId) const {
  // Searches the whole ranked queue, so a call hidden by the filters is still found.
  for (const CallDeskItem& item : ranked())
    if (item.entry.callSessionId == callId)
      return item;
  return std::nullopt;
}

bool CallCenterQueue::isQueued(const QString& callId) const {
  // Reads the watcher's queue directly, as membership needs no ranking.
  if (const CallQueueWatcher* w = desk_.inputs().queue)
    for (const QueueEntry& e : w->queue())
      if (e.callSessionId == callId)
        return true;
  return false;
}

QList<CallDeskItem> CallCenterQueue::refresh(const QDateTime& now) {
  const CallQueueWatcher* w = desk_.inputs().queue;
  const QList<QueueEntry> queue = w ? w->queue() : QList<QueueEntry>();
  const Strings& strings = desk_.inputs().strings;
  // Ranked once, then used both for the filtered rows and for the returned list.
  QList<CallDeskItem> rankedItems = CallDeskQueue::ranked(queue, strings);
  rows_.setNow(now);
  rows_.apply(
      CallDeskQueue::visible(rankedItems, search_, channel_, newestFirst_, Clock::shared().now(), strings.language()));
  history_.apply(visibleHistory());
  // Counted from the unfiltered queue, so typing a search doesn't lower the waiting count.
  if (assignChanged(counters_, CallDeskQueue::counters(queue, now)))
    emit countersChanged();
  updateCounterTexts();
  return rankedItems;
}

// --- History ---

QStringList CallCenterQueue::historyIds() const {
  QStringList out;
  for (const CallSession& call : history_.calls())
    out << call.id;
  return out;
}

QList<CallSession> CallCenterQueue::visibleHistory() const {
  // Trimmed, so a search of spaces alone filters nothing. Otherwise a match in the name, the email
  // or the phone is enough.
  const TextMatch query(search_.trimmed(), desk_.inputs().strings.language());
  QList<CallSession> out;
  for (const CallSession& c : recent_) {
    if (!query.isEmpty() && !query.in(c.visitorName) && !query.in(c.visitorEmail) && !query.in(c.visitorPhone))
      continue;
    const bool video = c.callType == QStringLiteral("video");
    // Anything that isn't "video" counts as voice. With the channel "voice", a video call compares
    // false with true and is skipped, while a voice call compares false with false and stays.
    if (channel_ != QLatin1String("all") && (channel_ == QLatin1String("video")) != video)
      continue;
    out.append(c);
  }
  return out;
}

void CallCenterQueue::setShowHistory(bool on) {
  if (!assignChanged(showHistory_, on))
    return;
  emit showHistoryChanged();
  // Each switch on loads again, even when calls are held from before; switching off keeps them.
  if (on)
    detach(this, QStringLiteral("call history"), [](QPointer<CallCenterQueue> self) { return self->reloadHistory(); });
}

QCoro::Task<void> CallCenterQueue::reloadHistory() {
  // Counts the loads under way. If two overlap, the count goes 1, 2, 1, 0, and the busy flag falls
  // only with the last.
  ++historyReloads_;
  setHistoryLoading(true);
  QPointer<CallCenterQueue> self(this);
  // Uses the desk's life token, so the load goes on when the panes close and the pollers stop. Its
  // failures are caught inside, so they don't keep the count below from being lowered.
  auto load = guarded(self, loadHistoryLogged(desk_.lifeToken()));
  co_await std::move(load);
  if (--historyReloads_ == 0)
    setHistoryLoading(false);
}

QCoro::Task<void> CallCenterQueue::loadHistoryLogged(StopToken life) {
  try {
    auto load = loadHistory(life);
    co_await std::move(load);
  } catch (const Cancelled&) {
  } catch (const std::exception& e) {
    // Cancellation is silent, and so is a failure once the desk is ending. After the wait only the
    // token is used, no member.
    if (!life.stopRequested())
      Log::failure(QStringLiteral("call history"), errorDescription(e));
  }
}

QCoro::Task<void> CallCenterQueue::loadHistory(StopToken stop) {
  const std::optional<QString> ws = desk_.workspaceId();
  if (!ws)
    co_return;
  QPointer<CallCenterQueue> self(this);
  // The number is taken before the request goes out, so it reflects the order of asking, not of
  // answering.
  const quint64 asked = askHistory();
  auto request = guarded(self, desk_.inputs().api->callHistory(*ws, CallCenterModel::kHistoryLimit, stop));
  QList<CallSession> calls = co_await std::move(request);
  if (stop.stopRequested() || !desk_.isCurrent(*ws))
    co_return;
  storeHistory(asked, std::move(calls));
  // Set even if this answer was dropped as too old, because a newer one is then already in place.
  setHistoryLoaded(true);
}

bool CallCenterQueue::storeHistory(quint64 asked, QList<CallSession> calls) {
  // If loads 1 and 2 are asked and 2 answers first, 2 is stored and 1 is then dropped. If 2 fails,
  // nothing was stored for it and 1 is still accepted.
  if (asked < historyStored_)
    return false;
  historyStored_ = asked;
  // An identical list is accepted and gives true, but causes no recompute.
  if (assignChanged(recent_, std::move(calls)))
    emit changed();
  return true;
}

void CallCenterQueue::setHistoryLoaded(bool on) {
  if (assignChanged(historyLoaded_, on))
    emit historyLoadedChanged();
}

void CallCenterQueue::setHistoryLoading(bool on) {
  if (assignChanged(historyLoading_, on))
    emit historyLoadingChanged();
}
