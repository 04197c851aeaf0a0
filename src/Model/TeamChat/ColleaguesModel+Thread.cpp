// Selecting a colleague (each keeps its unsent draft and file) and the polled thread: rows
// with day separators, the outbox settled by what the server now holds, the read mark while
// the user is looking.
#include "ColleagueRules.h"
#include "ColleaguesModel.h"

#include "Core/Api/ApiError.h"
#include "Core/Api/LumoraAPI.h"
#include "Model/App/Navigation.h"
#include "Model/Thread/NewestRows.h"
#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/Log.h"
#include "Services/Poller.h"

// Switches the open colleague and polls that colleague's thread into chat rows. A switch stashes
// the old colleague's unsent draft and file, installs the new one's, and starts a poller bound to
// that id. Each poll reads the server's messages, settles the outbox against them, builds rows
// from both, and marks the thread read if the user is looking. Since a switch can happen while a
// request is in flight, an answer is used only if its colleague is still open. An empty id, an
// unknown one or the one already open changes nothing.
void ColleaguesModel::select(const std::optional<QString>& id, bool focusComposer) {
  if (!id || (peer_ && peer_->userId == *id))
    return;
  const auto it =
      std::find_if(colleagues_.cbegin(), colleagues_.cend(), [&](const Colleague& c) { return c.userId == *id; });
  if (it == colleagues_.cend())
    return;
  // A copy, because the signals below may lead to a new colleague list, which would leave a
  // reference into the old one dangling.
  const Colleague chosen = *it;
  if (peer_) {
    const QString old = peer_->userId;
    // A draft of nothing but spaces counts as empty, and removing the entry keeps an older draft
    // from coming back later.
    if (!composer_.draft().trimmed().isEmpty())
      drafts_.insert(old, composer_.draft());
    else
      drafts_.remove(old);
    if (composer_.pendingFile())
      files_.insert(old, *composer_.pendingFile());
    else
      files_.remove(old);
  }
  // Set before setPeer(), whose peerChanged is also the change signal of this property.
  focusComposerOnOpen_ = focusComposer;
  setPeer(chosen);
  // Shown only while a pane shows the section: the read mark follows what is in front.
  if (inputs_.navigation && active())
    inputs_.navigation->setVisibleColleagueId(id);
  setNotice(std::nullopt);
  setRows({});
  outbox_.clear();
  newestServerAt_.reset();
  const auto file = files_.constFind(*id);
  if (file != files_.constEnd()) {
    // Copied out first, as erase() invalidates the iterator.
    const PendingFile restored = *file;
    files_.erase(file);
    composer_.setPendingFile(restored);
  } else {
    // With no stashed file the slot is free, so a waiting one may take it. This needs the new peer
    // already set, since the queue is looked up for the open colleague.
    composer_.setPendingFile(takeWaitingFile());
  }
  emit waitingFilesChanged();
  composer_.setDraft(drafts_.value(*id));
  composer_.recorder()->cancel();
  startThread(*id);
}

// Shows what is already known at once, then reads the stored unsent messages in the background.
// The ids are copied into the task because the selection can change before it runs.
void ColleaguesModel::restoreKept(const QString& peerId) {
  if (!workspaceId_)
    return;
  showKept(*workspaceId_, peerId);
  detach(this, QStringLiteral("team unsent"),
         [ws = *workspaceId_, peerId](QPointer<ColleaguesModel> self) { return restoreUnsent(self, ws, peerId); });
}

// The poller is rebuilt for each colleague because its load function holds a fixed peerId. The
// interval is a function, so it can follow the realtime connection: 5 without it, 30 with it.
void ColleaguesModel::startThread(const QString& peerId) {
  if (threadPoller_)
    threadPoller_->stop();
  setThreadLoading(true);
  restoreKept(peerId);
  QPointer<ColleaguesModel> self(this);
  threadPoller_ = std::make_unique<Poller>(
      QStringLiteral("team-thread"),
      [self] {
        return self && self->inputs_.teamRealtime && self->inputs_.teamRealtime() ? kThreadIntervalRealtime
                                                                                  : kThreadInterval;
      },
      [self, peerId](StopToken stop) { return loadThread(self, peerId, stop); }, isTransport);
  threadPoller_->start();
}

QCoro::Task<void> ColleaguesModel::loadThread(QPointer<ColleaguesModel> self, QString peerId, StopToken stop) {
  if (!self || !self->inputs_.api)
    co_return;
  const std::optional<QString> open = self->openWorkspaceId();
  if (!open)
    co_return;
  const QString ws = *open;
  // The send counter is taken before the request, so settle() can tell messages sent during the
  // read from those the answer could already contain.
  const qint64 readBegan = self->outbox_.sends;
  // Every way out ends the first-load state of this thread, unless another one is open now.
  const auto closing = [&] {
    if (self && self->peer_ && self->peer_->userId == peerId)
      self->setThreadLoading(false);
  };
  TeamThread thread;
  try {
    auto reading = guarded(self, self->inputs_.api->teamThread(ws, peerId, stop));
    thread = co_await std::move(reading);
  } catch (...) {
    closing();
    throw;
  }
  // The user may have moved on during the wait; these rows would then land in another colleague's
  // thread.
  if (!self->peer_ || self->peer_->userId != peerId || stop.stopRequested()) {
    closing();
    co_return;
  }
  std::optional<QString> me = thread.me;
  if (!me)
    me = self->ownId();
  const Strings& strings = self->strings();
  const QList<TeamMessage> messages = ColleagueRules::sortedMessages(thread.messages.value_or(QList<TeamMessage>()));
  // Settled before the rows are built, because build() merges what remains in the outbox with the
  // server's messages.
  self->outbox_.settle(messages, me, readBegan);
  // An empty thread or a last message without a time leaves the earlier value standing.
  if (!messages.isEmpty() && messages.last().createdAt)
    self->newestServerAt_ = messages.last().createdAt;
  self->setRows(TeamThreadRows::build(messages, me, self->outbox_.rows, strings, Clock::shared().now()));

  // The read mark, only while the user is looking at this thread and it has unread messages.
  Navigation* nav = self->inputs_.navigation;
  // Looked up in the current list, as it may have been replaced during the request.
  const auto listed = std::find_if(self->colleagues_.cbegin(), self->colleagues_.cend(),
                                   [&](const Colleague& c) { return c.userId == peerId; });
  if (nav && nav->isForeground() && nav->route().kind() == Route::Kind::Colleagues &&
      nav->visibleColleagueId() == peerId && listed != self->colleagues_.cend() && ColleagueRules::hasUnread(*listed)) {
    auto marking = markRead(self, ws, peerId, stop);
    co_await std::move(marking);
  }
  closing();
}

QCoro::Task<void> ColleaguesModel::markRead(QPointer<ColleaguesModel> self, QString workspaceId, QString peerId,
                                            StopToken stop) {
  // A failure is only logged, so the thread load that awaits this still succeeds. The unread count
  // stays, and the next poll tries again.
  try {
    auto marking = guarded(self, self->inputs_.api->markTeamRead(workspaceId, peerId, stop));
    co_await std::move(marking);
  } catch (const Cancelled&) {
    co_return;
  } catch (const std::exception& e) {
    Log::failure(QStringLiteral("team read"), errorDescription(e));
    co_return;
  }
  if (stop.stopRequested())
    co_return;
  // Changed in a copy: setColleagues() compares with the current list and would see no difference
  // after an edit in place.
  QList<Colleague> list = self->colleagues_;
  for (Colleague& c : list)
    if (c.userId == peerId) {
      c.unread = 0;
      break;
    }
  self->setColleagues(std::move(list));
  if (self->listPoller_)
    self->listPoller_->kick();
  if (self->inputs_.kickTeam)
    self->inputs_.kickTeam();
}

void ColleaguesModel::setRows(QList<ChatRow> rows) {
  // An empty list filled with a long thread builds only the rows its first frame shows.
  if (NewestRows::fillNewest(rowModel_, rows, firstRows_)) {
    rows_ = std::move(rows);
    setPartial(true);
    emit rowsChanged();
    return;
  }
  // A poll that brings the same rows leaves a partial list's older ones to showAll().
  if (rows == rows_)
    return;
  rows_ = std::move(rows);
  rowModel_.apply(rows_);
  setPartial(false);
  emit rowsChanged();
}

// Needs no request, since rows_ already holds the full thread and only the row model was cut
// short. rowsChanged stays silent because rows_ is the same.
void ColleaguesModel::showAll() {
  if (!partial_)
    return;
  rowModel_.apply(rows_);
  setPartial(false);
}

void ColleaguesModel::setFirstRows(int count) {
  // A negative count becomes 0. The new value applies at the next fill; rows already shown are not
  // rebuilt.
  count = std::max(0, count);
  if (count == firstRows_)
    return;
  firstRows_ = count;
  emit firstRowsChanged();
}

void ColleaguesModel::setPartial(bool on) {
  if (on == partial_)
    return;
  partial_ = on;
  emit partialChanged();
}

void ColleaguesModel::setThreadLoading(bool on) {
  if (on == threadLoading_)
    return;
  threadLoading_ = on;
  emit threadLoadingChanged();
}
