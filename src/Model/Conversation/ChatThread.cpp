/*
 * Keeps one conversation's messages in sync_ and turns what changes them into rows, saved copies,
 * seen reports and the banner. Messages come in by three ways: applyCached() takes a stored copy,
 * handle() a realtime event and load() a server read, and each leads to a render when it took
 * something in. handle() also starts deltaSoon(), which kicks the model's poll after a pause, so a
 * server read follows the events. While load() waits, sync_.fetching is set and handle() keeps
 * arriving messages aside as well. The coroutines reach the model through a weak pointer after
 * their waits, since it can go away meanwhile.
 */
#include "ChatThread.h"

#include "ChatModel.h"
#include "Core/Api/ApiError.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Cache/LocalStore.h"
#include "Core/Realtime/CentrifugoProtocol.h"
#include "Model/App/Navigation.h"
#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/Log.h"
#include "Services/Poller.h"

#include <QSet>
#include <QUrl>

#include <algorithm>

ChatThread::ChatThread(ChatModel& model) : QObject(&model), model_(model) {
  // updateBanner() reads the failed flag, the row count and the notice, so it runs on the signal
  // of each; its fourth input, offline_, has no connection here because setOffline() calls it
  // directly.
  connect(&rowModel_, &ChatRowListModel::hasFailedChanged, this, &ChatThread::updateBanner);
  connect(&rowModel_, &ChatRowListModel::countChanged, this, &ChatThread::updateBanner);
  connect(&model, &ChatModel::noticeChanged, this, &ChatThread::updateBanner);
}

bool ChatThread::applyCached(const CachedThread& cached) {
  // A refused copy leaves loading_ true, so the thread still counts as loading until a read ends.
  if (!sync_.applyCached(cached))
    return false;
  render();
  setLoading(false);
  return true;
}

void ChatThread::stopDelta() {
  if (deltaSoon_) {
    deltaSoon_->requestStop();
    deltaSoon_.reset();
  }
}

// --- Realtime ---

void ChatThread::handle(const InboxEvent& event) {
  const QString& id = model_.id();
  if (event.type == QLatin1String("app.reconcile")) {
    // The flag goes up before the kick, so the read that the kick brings on finds it set.
    sync_.wholeReadDue = true;
    model_.kickPoll();
    return;
  }
  // An event without a conversation id passes this test and still schedules a read below; its
  // message is taken only if the message itself names this conversation.
  if (event.conversationId && *event.conversationId != id)
    return;
  if (event.message && event.message->conversationId == id) {
    const Message& m = *event.message;
    if (sync_.fetching)
      sync_.arrivedDuringFetch.insert(m.id, m);
    // When appendNew() succeeds but renderAppended() cannot place the row, the message is already
    // in the list and a full render() is enough.
    if (appendNew(m)) {
      if (!renderAppended())
        render();
    } else {
      // A known or out-of-order message goes through the merge. Comparing the result keeps a
      // repeated event from redrawing an unchanged thread.
      QList<Message> merged = ThreadSync::merge(sync_.messages, {m}, true);
      if (merged != sync_.messages) {
        sync_.messages = std::move(merged);
        render();
      }
    }
  }
  // One read after the last event of a burst.
  stopDelta();
  // Each event stops the wait before it, so events at 0, 0.3 and 0.6 s lead to one kick at about
  // 1.0 s.
  deltaSoon_.emplace();
  detach(model_.shared_from_this(), QStringLiteral("thread"),
         [stop = deltaSoon_->token()](std::weak_ptr<ChatModel> model) { return deltaSoon(model, stop); });
}

bool ChatThread::appendNew(const Message& m) {
  // The usual realtime message: new to the thread and later than all of it. It goes at the
  // end exactly as a merge would put it, without rebuilding the whole list.
  QList<Message>& messages = sync_.messages;
  // last() needs an element, so an empty thread is left to the merge, as is a message that would
  // break the order at the end.
  if (messages.isEmpty() || !ThreadSync::inThreadOrder(messages.last(), m))
    return false;
  // The row cache holds every message drawn since the last render (and some gone since: those
  // go to the merge); it answers "known?" without a pass over the thread.
  if (rowCache_.drawn == messages.size()) {
    if (rowCache_.entries.contains(m.id))
      return false;
  } else {
    // The list has changed length since the rows were built, so the cache may lack an id and the
    // messages themselves are searched.
    for (const Message& known : messages)
      if (known.id == m.id)
        return false;
  }
  Message added = m;
  // A message without a sender name borrows it from the first message of the same sender that has
  // one; the photo is borrowed from there only if the new message brings none.
  if (!added.senderName && added.senderId) {
    for (const Message& known : messages)
      if (known.senderId == added.senderId && known.senderName) {
        added.senderName = known.senderName;
        if (!added.senderAvatar)
          added.senderAvatar = known.senderAvatar;
        break;
      }
  }
  messages.append(std::move(added));
  return true;
}

QCoro::Task<void> ChatThread::deltaSoon(std::weak_ptr<ChatModel> weak, StopToken stop) {
  auto waiting = guarded(weak, Clock::shared().sleep(kDeltaDelay, stop));
  const bool due = co_await std::move(waiting);
  // A wait that was stopped kicks nothing: the event that stopped it has begun its own.
  if (due)
    weak.lock()->kickPoll();
}

// --- Reading the thread ---

QCoro::Task<void> ChatThread::load(StopToken stop) {
  const ChatInputs& inputs = model_.inputs();
  if (!inputs.connected())
    co_return;
  std::weak_ptr<ChatModel> weak = model_.weak_from_this();
  ChatOutbox& box = model_.box();
  const ThreadSync::Request request = sync_.beginFetch(Clock::shared().now());
  // Taken before the read goes out and handed to settle() afterwards, because sends() can move on
  // during the wait.
  const qint64 readBegan = box.sends();
  ThreadPage page;
  try {
    auto reading = guarded(weak, inputs.api->messagePage(model_.id(), request.cursor, stop));
    page = co_await std::move(reading);
  } catch (const Cancelled&) {
    // The model was closed (or its poller stopped) while the read ran.
    if (!weak.expired()) {
      // Members are touched only after the weak pointer shows the model alive; the exception is
      // rethrown either way.
      sync_.fetching = false;
      sync_.arrivedDuringFetch.clear();
      setLoading(false);
    }
    throw;
  } catch (const std::exception& e) {
    if (!weak.expired()) {
      sync_.fetching = false;
      sync_.arrivedDuringFetch.clear();
      // A transport failure just raises the offline flag, while any other failure makes the next
      // read a whole one.
      if (isTransport(e))
        setOffline(true);
      else
        sync_.wholeReadDue = true;
      setLoading(false);
    }
    throw;
  }
  if (model_.closed()) {
    // A page that comes after closing is dropped unapplied, so the fetch state is reset by hand
    // here.
    sync_.fetching = false;
    setLoading(false);
    co_return;
  }
  setOffline(false);
  if (!loggedPhotos_) {
    loggedPhotos_ = true;
    logPhotos(page);
  }
  // A whole page is saved even if no message changed, because save() also stores the cursor and
  // fullAt; a delta is saved only when it changed something.
  const bool changed = sync_.applyResponse(page, Clock::shared().now());
  if (!page.isDelta || changed)
    save();
  // The outbox is settled before render(), which draws the queued rows along with the thread.
  box.settle({}, readBegan);
  render();
  reportSeenIfDue();
  setLoading(false);
}

void ChatThread::logPhotos(const ThreadPage& page) {
  int replies = 0, withPhoto = 0;
  QSet<QString> hosts;
  for (const Message& m : page.messages) {
    if (m.senderType != QLatin1String("agent"))
      continue;
    ++replies;
    if (!m.senderAvatar)
      continue;
    if (!m.senderAvatar->isEmpty())
      ++withPhoto;
    // Addresses without a valid host, empty ones included, are logged as "relative". The set keeps
    // each host once, and the sort below gives its unordered content a steady order.
    const QUrl url(*m.senderAvatar);
    hosts.insert(url.isValid() && !url.host().isEmpty() ? url.host() : QStringLiteral("relative"));
  }
  QStringList sorted(hosts.begin(), hosts.end());
  std::sort(sorted.begin(), sorted.end());
  Log::write(QStringLiteral("[chat-photos] ") + model_.id().left(8) + QStringLiteral(" operatorReplies=") +
             QString::number(replies) + QStringLiteral(" withPhoto=") + QString::number(withPhoto) +
             QStringLiteral(" hosts=") + sorted.join(QLatin1Char(',')));
}

void ChatThread::reportSeenIfDue() {
  Navigation* nav = model_.inputs().navigation;
  if (!model_.inputs().connected() || !nav)
    return;
  const Message* newest = nullptr;
  for (qsizetype i = sync_.messages.size() - 1; i >= 0; --i)
    if (sync_.messages[i].senderType == QLatin1String("contact")) {
      newest = &sync_.messages[i];
      break;
    }
  // Nothing to do if the newest contact message was reported or its report is still running, so
  // two quick reads send one report.
  if (!newest || lastSeenMessage_ == newest->id || seenInFlight_ == newest->id)
    return;
  // Nothing is recorded on this exit, so a later read reports the message once the conversation is
  // in view.
  if (!nav->isForeground() || nav->visibleConversationId() != model_.id())
    return;
  seenInFlight_ = newest->id;
  detach(model_.shared_from_this(), QStringLiteral("seen"),
         [id = model_.id(), message = newest->id](std::weak_ptr<ChatModel> model) {
           return reportSeen(model, id, message);
         });
}

namespace {
// Whether the backend took the seen report; a failure is not remembered as seen, so the next
// read reports it again.
QCoro::Task<bool> markedSeen(LumoraAPI* api, QString conversationId) {
  try {
    auto marking = api->markSeen(conversationId);
    co_await std::move(marking);
  } catch (const std::exception&) {
    co_return false;
  }
  co_return true;
}
} // namespace

QCoro::Task<void> ChatThread::reportSeen(std::weak_ptr<ChatModel> weak, QString conversationId, QString messageId) {
  LumoraAPI* api = weak.lock()->inputs().api;
  auto marking = guarded(weak, markedSeen(api, conversationId));
  const bool reported = co_await std::move(marking);
  ChatThread& thread = *weak.lock()->thread();
  // A newer message may have begun its own report during the wait; its mark must stay.
  if (thread.seenInFlight_ == messageId)
    thread.seenInFlight_.reset();
  if (reported)
    thread.lastSeenMessage_ = messageId;
}

// --- Cache ---

void ChatThread::save() {
  std::shared_ptr<LocalStore> store = model_.store();
  if (!sync_.hasServerData || !store)
    return;
  const QString id = model_.id();
  // The job can run after the thread has moved on, so it gets its own copies; QList shares the
  // data until one side changes.
  const QList<Message> messages = sync_.messages;
  const std::optional<QString> cursor = sync_.cursor;
  const std::optional<QDateTime> fullAt = sync_.fullAt;
  // Writes reach the database in call order and are never cancelled.
  saving_.enqueue([store, id, messages, cursor, fullAt] { return store->saveThread(id, messages, cursor, fullAt); });
}

// --- Observable fields ---

void ChatThread::setOffline(bool on) {
  if (offline_ == on)
    return;
  offline_ = on;
  emit offlineChanged();
  updateBanner();
}

void ChatThread::setLoading(bool on) {
  if (loading_ == on)
    return;
  loading_ = on;
  emit loadingChanged();
}

void ChatThread::setSentCount(int count) {
  if (sentCount_ == count)
    return;
  sentCount_ = count;
  emit sentCountChanged();
}

void ChatThread::updateBanner() {
  Notice banner;
  const std::optional<Notice>& notice = model_.notice();
  const bool closable = notice.has_value();
  if (notice)
    banner = *notice;
  else if (rowModel_.hasFailed())
    banner = Notice::error(model_.strings().get(QStringLiteral("sendFailed")), QStringLiteral("retry"));
  else if (offline_ && rowModel_.count() > 0)
    banner = Notice::info(model_.strings().get(QStringLiteral("offlineSavedCopy")));
  // Both parts are compared: a notice equal to the empty banner changes only bannerClosable_, yet
  // that is what makes bannerShown() true.
  if (banner == banner_ && closable == bannerClosable_)
    return;
  banner_ = std::move(banner);
  bannerClosable_ = closable;
  emit bannerChanged();
}
