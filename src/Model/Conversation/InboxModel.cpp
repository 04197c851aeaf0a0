/*
 * Runs the inbox list and the conversation opened from it. The poller calls load(), which shows a
 * cached list if the column is empty, fetches the current one, adds visitor profiles and hands it
 * to apply() for filtering, sorting and updating the open chat. activate() switches filter or
 * channel and raises generation_, by which reads begun before the switch know to drop their
 * results. select(), open() and requests waiting in Navigation end in openChat(), which replaces
 * chat_ and keeps the built rows of the closing thread for a later visit. setInputs() has to come
 * first, since nothing is polled until it has found a connection.
 */
#include "InboxModel.h"

#include "Core/Api/ApiError.h"
#include "Core/Cache/ConversationLists.h"
#include "Core/Inbox/Display.h"
#include "Core/Localization/ErrorText.h"
#include "Core/Realtime/CentrifugoProtocol.h"
#include "Model/App/Navigation.h"
#include "Services/Detach.h"
#include "Services/Log.h"
#include "Services/Poller.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The switch has no default, so a compiler can warn when a new filter is left out; spam shares the
// final return, which the function needs in any case.
QString filterTitleKey(InboxFilter f) {
  switch (f) {
  case InboxFilter::open:
    return QStringLiteral("navInboxOpen");
  case InboxFilter::needsHuman:
    return QStringLiteral("navInboxNeedsHuman");
  case InboxFilter::pending:
    return QStringLiteral("navInboxPending");
  case InboxFilter::ai:
    return QStringLiteral("navInboxAi");
  case InboxFilter::resolved:
    return QStringLiteral("navInboxResolved");
  case InboxFilter::spam:
    break;
  }
  return QStringLiteral("navInboxSpam");
}

// The lists asked, in order, for a conversation opened by id (needs human is not asked).
constexpr std::array<InboxFilter, 5> kFindOrder{InboxFilter::ai, InboxFilter::open, InboxFilter::pending,
                                                InboxFilter::resolved, InboxFilter::spam};

// A conversation without a date gets the smallest value and so sorts last when the newest come
// first.
qint64 activityOf(const Conversation& c) {
  const std::optional<QDateTime> at = c.lastActivity();
  return at ? at->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

} // namespace

InboxModel::InboxModel(QObject* parent) : QObject(parent) {}

void InboxModel::setInputs(InboxInputs inputs) {
  inputs_ = std::move(inputs);
  // Worked out once here; the methods below test this copy and do not ask the inputs again.
  connected_ = inputs_.connected();
  // Built rows and copies read ahead belong to the old inputs, whose workspace or language may
  // differ.
  kept_.clear();
  readAhead_.reset();
  allModel_.setStrings(inputs_.strings);
  emit titleChanged();
}

void InboxModel::lookupsChanged() {
  if (chat_)
    chat_->lookupsChanged();
}

InboxModel::~InboxModel() {
  // Polling ends and the chat is let go while the other members still exist, since the chat's
  // signals lead back into this model.
  stop();
  chat_.reset();
}

ConversationLists* InboxModel::lists() const {
  if (!connected_ || !inputs_.lists)
    return nullptr;
  // Asked afresh on each call because the loader can change during a wait; load() and find()
  // compare the pointer afterwards to notice that.
  ConversationLists* lists = inputs_.lists();
  return lists && lists->scope().workspaceId == inputs_.workspaceId ? lists : nullptr;
}

// --- Lifecycle ---

void InboxModel::start() {
  // Calling this again while a poller exists does nothing, so activate() can do it each time;
  // stop() clears the poller and makes a new start possible.
  if (poller_ || !connected_)
    return;
  // The callbacks may be called after the model is gone. The QPointer is then null, and the
  // interval falls back to kGoneInterval.
  QPointer<InboxModel> self(this);
  poller_ = std::make_unique<Poller>(
      QStringLiteral("inbox"),
      [self] { return self && self->inputs_.listInterval ? self->inputs_.listInterval() : kGoneInterval; },
      [self](StopToken stop) { return pollRound(self, stop); }, isTransport);
  poller_->start();
  // Every inbox event, whatever it says, is a reason to look at the list again.
  if (inputs_.inboxEvents)
    events_ = inputs_.inboxEvents->subscribe([self](const InboxEvent&) {
      if (self && self->poller_)
        self->poller_->kick();
    });
}

void InboxModel::activate(const Route& route) {
  start();
  if (!connected_)
    return;
  if (Navigation* nav = inputs_.navigation) {
    // deactivate() cleared the visible id but left the chat open, so it is set again on return.
    if (chat_)
      nav->setVisibleConversationId(chat_->id());
    // A conversation asked for from elsewhere (a notification, another section) opens here.
    if (!pendingWatch_)
      pendingWatch_ = connect(nav, &Navigation::pendingConversationChanged, this, &InboxModel::takePending);
  }
  // Before the first list the next list opens it, with its record.
  if (!conversations_.isEmpty())
    takePending();
  // A route that is neither an inbox nor a channel shows the open filter without a channel.
  InboxFilter filter = InboxFilter::open;
  std::optional<QString> channel;
  if (route.kind() == Route::Kind::Inbox)
    filter = route.filter();
  else if (route.kind() == Route::Kind::Channel)
    channel = route.channel();
  // Coming back to the same view keeps the list as it is and starts no new generation.
  if (filter == filter_ && channel == channel_)
    return;
  if (filter != filter_) {
    filter_ = filter;
    emit filterChanged();
  }
  if (channel != channel_) {
    channel_ = channel;
    emit channelChanged();
  }
  emit titleChanged();
  // The chat stays open across the switch until the first list of the new view is in; load() then
  // decides whether to close it.
  closeIfNotListed_ = chat_ ? std::optional<QString>(chat_->id()) : std::nullopt;
  // A read still waiting holds the old number and drops its result, which would otherwise put the
  // former filter's rows into the new view.
  ++generation_;
  setConversations({});
  setLoading(true);
  setError(std::nullopt);
  if (poller_)
    poller_->kick();
}

void InboxModel::takePending() {
  Navigation* nav = inputs_.navigation;
  if (!nav || !nav->pendingConversation())
    return;
  // Copied before the next line empties it. Clearing the request ahead of open() means that a
  // second call meanwhile finds nothing to take.
  const QString id = *nav->pendingConversation();
  nav->setPendingConversation(std::nullopt);
  open(id);
}

void InboxModel::deactivate() {
  // The handle is emptied too, because activate() connects only when it holds no connection.
  disconnect(pendingWatch_);
  pendingWatch_ = {};
  Navigation* nav = inputs_.navigation;
  if (!nav)
    return;
  const std::optional<QString> open = chat_ ? std::optional<QString>(chat_->id()) : std::nullopt;
  // Another view may have set its own conversation by now, and that one must not be cleared.
  if (nav->visibleConversationId() == open)
    nav->setVisibleConversationId(std::nullopt);
  if (chat_ && chat_->composer()->recorder()->isRecording())
    chat_->composer()->recorder()->cancel();
}

void InboxModel::stop() {
  if (poller_) {
    poller_->stop();
    poller_.reset();
  }
  events_.reset();
  readAhead_.reset();
  // The chat is closed but stays in chat_, so the views keep a valid object.
  if (chat_)
    chat_->close();
}

void InboxModel::refresh() {
  if (poller_)
    poller_->kick();
}

// --- Loading ---

QCoro::Task<void> InboxModel::pollRound(QPointer<InboxModel> self, StopToken stop) {
  if (!self)
    co_return;
  auto loading = self->load(stop);
  co_await std::move(loading);
}

QCoro::Task<void> InboxModel::load(StopToken stop) {
  ConversationLists* lists = this->lists();
  if (!lists)
    co_return;
  QPointer<InboxModel> self(this);
  const qint64 gen = generation_;
  // The cache is read only for an empty column; rows already shown stay until the fetch answers.
  if (conversations_.isEmpty()) {
    auto reading = guarded(self, lists->cached(filter_));
    std::optional<QList<Conversation>> cached = co_await std::move(reading);
    stop.throwIfStopped();
    // Tested again after the wait: the view may have switched or another path may have filled the
    // list.
    if (cached && !cached->isEmpty() && gen == generation_ && conversations_.isEmpty()) {
      apply(std::move(*cached));
      setLoading(false);
    }
    // Not held (a second copy of every conversation) while the fetch is awaited.
    cached.reset();
    // The loader may have been replaced during the cache read, and the fetch below must not go to
    // the old one.
    if (this->lists() != lists)
      co_return;
  }
  QList<Conversation> list;
  try {
    auto fetching = guarded(self, lists->fetch(filter_, kSharedWithin));
    list = co_await std::move(fetching);
  } catch (const Cancelled&) {
    throw;
  } catch (const ApiError& e) {
    // A refused login ends the loading state without an error text here; the exception still goes
    // on.
    if (e.failure == ApiFailure::unauthorized) {
      if (gen == generation_)
        setLoading(false);
    } else if (gen == generation_) {
      // With rows on screen a lost connection is told as a saved copy; with an empty column the
      // error itself is shown. Neither touches a view switched to meanwhile.
      if (e.isTransport() && !conversations_.isEmpty())
        setError(inputs_.strings.get(QStringLiteral("offlineSavedCopy")));
      else
        setError(ErrorText::of(e, inputs_.strings));
      setLoading(false);
    }
    // Rethrown so that the poller learns of the failure.
    throw;
  } catch (const std::exception&) {
    if (gen == generation_)
      setLoading(false);
    throw;
  }
  if (gen != generation_)
    co_return;
  stop.throwIfStopped();
  if (inputs_.withVisitorProfiles) {
    // This copy shares its data with list. If the profile step returns the list untouched they
    // still share it, and isSharedWith() shows that without comparing records.
    const QList<Conversation> served = list;
    auto profiling = guarded(self, inputs_.withVisitorProfiles(list));
    list = co_await std::move(profiling);
    if (gen != generation_)
      co_return;
    stop.throwIfStopped();
    // The loader keeps the merged rows in place of its own: one copy of the records, not two.
    if (!list.isSharedWith(served) && this->lists() == lists)
      lists->enrich(filter_, served, list);
  }
  // Taken before apply() narrows the list to a channel, so the test below asks whether the
  // filter's whole list holds the conversation.
  const QList<Conversation> fetched = list;
  apply(std::move(list));
  if (closeIfNotListed_) {
    // The exchange makes this a single check after a switch. apply() may have opened a pending
    // conversation just before; its id differs, so it stays open.
    const QString id = *std::exchange(closeIfNotListed_, std::nullopt);
    const bool listed = std::any_of(fetched.begin(), fetched.end(), [&](const Conversation& c) { return c.id == id; });
    if (chat_ && chat_->id() == id && !listed)
      closeChat();
  }
  setError(std::nullopt);
  setLoading(false);
}

void InboxModel::apply(QList<Conversation> list) {
  if (channel_)
    list.removeIf([&](const Conversation& c) { return c.channelKey() != *channel_; });
  // A list in order already stays shared with the loader's copy: sorting it would copy it.
  const auto newerFirst = [](const Conversation& a, const Conversation& b) { return activityOf(a) > activityOf(b); };
  // Activity at 10:05, 10:07 and none comes out as 10:07, 10:05, none. Equal times keep the
  // fetched order, so rows do not swap places between reads.
  if (!std::is_sorted(list.cbegin(), list.cend(), newerFirst))
    std::stable_sort(list.begin(), list.end(), newerFirst);
  setConversations(std::move(list));
  if (chat_) {
    for (const Conversation& c : std::as_const(conversations_))
      if (c.id == chat_->id()) {
        chat_->update(c);
        break;
      }
  }
  // Comes last, so that a pending conversation is looked up in the new list and opens with its
  // record.
  takePending();
}

// --- Opening ---

void InboxModel::select(const QString& id, bool fromKeyboard) {
  if (id.isEmpty() || (chat_ && chat_->id() == id))
    return;
  for (const Conversation& c : std::as_const(conversations_))
    if (c.id == id) {
      // A selection made by keyboard leaves the focus out of the composer.
      openChat(id, c, !fromKeyboard);
      return;
    }
  open(id);
}

void InboxModel::open(const QString& id) {
  if (id.isEmpty() || (chat_ && chat_->id() == id))
    return;
  for (const Conversation& c : std::as_const(conversations_))
    if (c.id == id) {
      openChat(id, c, true);
      return;
    }
  // The chat opens at once without a record, and find() supplies one later if a list has it.
  openChat(id, std::nullopt, true);
  detach(this, QStringLiteral("find conversation"), [id](QPointer<InboxModel> self) { return find(self, id); });
}

QCoro::Task<void> InboxModel::find(QPointer<InboxModel> self, QString id) {
  ConversationLists* lists = self->lists();
  if (!lists)
    co_return;
  for (InboxFilter filter : kFindOrder) {
    QList<Conversation> list;
    try {
      auto fetching = guarded(self, lists->fetch(filter, kSharedWithin));
      list = co_await std::move(fetching);
    } catch (const Cancelled&) {
      throw;
    } catch (const std::exception& e) {
      // One failed list ends the search; the chat stays open without a record.
      Log::failure(QStringLiteral("find conversation"), errorDescription(e));
      co_return;
    }
    // The loader of a workspace being left is not asked again.
    if (self->lists() != lists)
      co_return;
    const auto it = std::find_if(list.begin(), list.end(), [&](const Conversation& c) { return c.id == id; });
    if (it == list.end())
      continue;
    // The user may have moved on during the wait, and a record for another chat is of no use.
    if (!self->chat_ || self->chat_->id() != id)
      co_return;
    QList<Conversation> found{*it};
    if (self->inputs_.withVisitorProfiles) {
      auto profiling = guarded(self, self->inputs_.withVisitorProfiles(found));
      found = co_await std::move(profiling);
    }
    // Checked a second time because the profile lookup was another wait.
    if (self->chat_ && self->chat_->id() == id && !found.isEmpty())
      self->chat_->update(found.first());
    co_return;
  }
}

void InboxModel::readAhead(const QString& id) {
  if (id.isEmpty() || !connected_ || (chat_ && chat_->id() == id) || (readAhead_ && readAhead_->id == id))
    return;
  // A press on another row puts a new object here, while a repeated press on the same row keeps
  // the read already running.
  readAhead_ = std::make_shared<ReadAhead>(ReadAhead{id, nullptr, false});
  detach(this, QStringLiteral("read ahead"),
         [ahead = readAhead_](QPointer<InboxModel> self) { return readCached(self, ahead); });
}

void InboxModel::dropReadAhead(const QString& id) {
  if (readAhead_ && readAhead_->id == id)
    readAhead_.reset();
}

// The result belongs to the object in ahead, not to its id: if a row is pressed, dropped and
// pressed again, the first read finds a different object in readAhead_ and is discarded.
QCoro::Task<void> InboxModel::readCached(QPointer<InboxModel> self, std::shared_ptr<ReadAhead> ahead) {
  std::shared_ptr<LocalStore> store = self->inputs_.store ? self->inputs_.store() : nullptr;
  if (!store || store->scope().workspaceId != self->inputs_.workspaceId)
    co_return;
  auto reading = guarded(self, store->thread(ahead->id));
  std::shared_ptr<const CachedThread> cached = co_await std::move(reading);
  // A later press, or the open that did not wait for it, made it moot.
  if (self->readAhead_ != ahead)
    co_return;
  ahead->cached = std::move(cached);
  // Separate from cached, so that a finished read that found nothing differs from one still
  // running; openChat() relies on it.
  ahead->done = true;
}

void InboxModel::openChat(const QString& id, std::optional<Conversation> conversation, bool focusComposer) {
  // An outbox with queued rows outlives its chat, so reopening the conversation finds them again;
  // empty ones are swept out here.
  for (auto it = outboxes_.begin(); it != outboxes_.end();) {
    if (it.value()->rows.isEmpty())
      it = outboxes_.erase(it);
    else
      ++it;
  }
  // A reference into the map: an unknown id gets a null entry, which the assignment below fills in
  // place.
  std::shared_ptr<ChatOutbox>& box = outboxes_[id];
  if (!box)
    box = std::make_shared<ChatOutbox>();
  std::shared_ptr<ChatModel> model = ChatModel::make(inputs_, id, std::move(conversation), box);
  // The copy read while the row was pressed; still being read, the conversation reads its own.
  const std::shared_ptr<ReadAhead> ahead = std::exchange(readAhead_, nullptr);
  // Another row's copy or an unfinished one is not used. The exchange above has already emptied
  // readAhead_, so a read still running drops its result.
  const bool readAhead = ahead && ahead->id == id && ahead->done;
  if (readAhead)
    model->setCachedReadAhead();
  for (auto it = kept_.begin(); it != kept_.end(); ++it)
    if (it->first == id) {
      // Handed over before the first render, which can then reuse the rows. The loop must end
      // after the erase, as the iterator is no longer valid.
      model->thread()->adoptRowCache(std::move(it->second));
      kept_.erase(it);
      break;
    }
  model->setFocusComposerOnOpen(focusComposer);
  // A change made in the chat can alter its place or state in the list, so the list is read again
  // and the background poll is told.
  connect(model.get(), &ChatModel::changed, this, [this] {
    if (poller_)
      poller_->kick();
    if (inputs_.kickBackground)
      inputs_.kickBackground();
  });
  // The views see the new conversation before the old one stops; the old one goes once its
  // own tasks let go of it.
  std::shared_ptr<ChatModel> previous = std::exchange(chat_, model);
  // The inbox holds one activation while the conversation is its open one: taken first, so the
  // cached copy is read while the views take the conversation in.
  model->activate();
  emit chatChanged();
  // After the views took the conversation in (the thread view sets how many rows come first),
  // before the event loop turns: the first frame of the pane holds the rows.
  if (readAhead && ahead->cached)
    model->thread()->applyCached(*ahead->cached);
  if (previous) {
    // The rows are moved out of the old thread into kept_ before it closes.
    keepRows(*previous);
    previous->close();
  }
  if (inputs_.navigation)
    inputs_.navigation->setVisibleConversationId(id);
}

ChatModel* InboxModel::standby() {
  // Built on the first call and handed out again afterwards; standby_ keeps ownership, so callers
  // must not delete it.
  if (!standby_) {
    standby_ = ChatModel::make(inputs_, QString(), std::nullopt, nullptr);
    // Built unseen, it never takes the keyboard and never starts.
    standby_->setFocusComposerOnOpen(false);
    standby_->close();
  }
  return standby_.get();
}

void InboxModel::closeChat() {
  // chat_ is already null when the signal goes out, while previous keeps the object alive for
  // views that are still letting go of it.
  std::shared_ptr<ChatModel> previous = std::move(chat_);
  emit chatChanged();
  if (previous) {
    keepRows(*previous);
    previous->close();
  }
  if (inputs_.navigation)
    inputs_.navigation->setVisibleConversationId(std::nullopt);
}

void InboxModel::keepRows(ChatModel& closing) {
  // Removes an earlier entry of the same conversation, so an id stands in the list once.
  kept_.removeIf([&](const auto& kept) { return kept.first == closing.id(); });
  ChatThread::RowCache rows = closing.thread()->takeRowCache();
  if (rows.entries.isEmpty())
    return;
  // The latest closed thread goes to the front, so the cut below falls on those closed longest
  // ago.
  kept_.prepend({closing.id(), std::move(rows)});
  qsizetype total = 0;
  for (qsizetype i = 0; i < kept_.size(); ++i) {
    total += kept_.at(i).second.entries.size();
    // Were kKeptRows 500, entries of 300, 150 and 100 rows would add up to 300, 450 and 550, and
    // the third would go with all behind it. A single thread above the limit is not kept either.
    if (i >= kKeptThreads || total > kKeptRows) {
      kept_.remove(i, kept_.size() - i);
      break;
    }
  }
}

QStringList InboxModel::keptThreads() const {
  QStringList out;
  for (const auto& kept : kept_)
    out << kept.first;
  return out;
}

// --- State ---

void InboxModel::setConversations(QList<Conversation> list) {
  const bool same = list == conversations_;
  // An equal list is taken too, without a word: the one held before may be another copy of
  // the records, which goes with it.
  conversations_ = std::move(list);
  if (!same)
    emit conversationsChanged();
  // Runs for an equal list too, so that the row model takes over the new copy of the records as
  // well.
  allModel_.apply(conversations_);
}

void InboxModel::setSearch(const QString& text) {
  if (text == search_)
    return;
  search_ = text;
  emit searchChanged();
}

void InboxModel::setLoading(bool on) {
  if (loading_ == on)
    return;
  loading_ = on;
  emit loadingChanged();
}

void InboxModel::setError(std::optional<QString> text) {
  if (text == error_)
    return;
  error_ = std::move(text);
  emit errorChanged();
}

QString InboxModel::title() const {
  const Strings& strings = inputs_.strings;
  // A channel view leaves the filter at open, so the channel is asked first; otherwise its title
  // would read as the open inbox.
  if (channel_)
    return Display::channelLabel(*channel_, strings);
  return strings.get(filterTitleKey(filter_));
}

int InboxModel::unreadConversations() const {
  // Counts conversations, not messages: unread counts of 3, 0, none and 1 give 2.
  return int(std::count_if(conversations_.begin(), conversations_.end(),
                           [](const Conversation& c) { return c.unreadCount && *c.unreadCount >= 1; }));
}
