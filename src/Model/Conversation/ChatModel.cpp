#include "ChatModel.h"

#include "Core/Api/ApiError.h"
#include "Core/Api/JSON.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Cache/LocalStore.h"
#include "Core/Inbox/Display.h"
#include "Core/Realtime/CentrifugoProtocol.h"
#include "Model/App/Navigation.h"
#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/Log.h"
#include "Services/Poller.h"
#include "Services/Preferences.h"

#include <QSet>
#include <QUrl>

#include <algorithm>

std::shared_ptr<ChatModel> ChatModel::make(const ChatInputs& inputs, QString id,
                                           std::optional<Conversation> conversation,
                                           std::shared_ptr<ChatOutbox> outbox) {
  // Closed at once when the last holder lets go (its requests stop while their transport
  // lives), deleted on the event loop: that holder may be a task running inside the model.
  return std::shared_ptr<ChatModel>(new ChatModel(inputs, std::move(id), std::move(conversation), std::move(outbox)),
                                    [](ChatModel* m) {
                                      if (!m->closed_)
                                        m->close();
                                      m->deleteLater();
                                    });
}

ChatModel::ChatModel(const ChatInputs& inputs, QString id, std::optional<Conversation> conversation,
                     std::shared_ptr<ChatOutbox> outbox)
    : inputs_(inputs), box_(outbox ? std::move(outbox) : std::make_shared<ChatOutbox>()), id_(std::move(id)),
      conversation_(std::move(conversation)), voice_(sharedVoice()), composer_(Composer::Rules{}) {
  const QString stored = settingsStore()->value(sendActionKey(inputs_.userId)).toString();
  setSendAction(postSendAction(stored).value_or(PostSendAction::none));
  composer_.setStrings(inputs_.strings);
  QPointer<ChatModel> self(this);
  // An AI-managed conversation takes no files.
  composer_.takesFiles = [self] { return self && !self->aiMode(); };
  composer_.onNotice = [self](const Notice& notice) {
    if (self)
      self->setNotice(notice);
  };
  connect(&rowModel_, &ChatRowListModel::hasFailedChanged, this, &ChatModel::updateBanner);
  connect(&rowModel_, &ChatRowListModel::countChanged, this, &ChatModel::updateBanner);
  connect(this, &ChatModel::conversationChanged, this, &ChatModel::updateRules);
  updateRules();
}

ChatModel::~ChatModel() {
  if (!closed_)
    close();
}

QString& ChatModel::sharedVoice() {
  static QString voice = QStringLiteral("specialist");
  return voice;
}

QString ChatModel::sendActionKey(const QString& userId) { return QStringLiteral("sendAction.") + userId; }

std::optional<QString> ChatModel::workspaceId() const {
  return inputs_.connected() ? std::optional<QString>(inputs_.workspaceId) : std::nullopt;
}

bool ChatModel::aiMode() const { return conversation_ && conversation_->aiStateValue() == QLatin1String("ai_managed"); }

std::shared_ptr<LocalStore> ChatModel::store() const {
  if (!inputs_.connected() || !inputs_.store)
    return nullptr;
  std::shared_ptr<LocalStore> store = inputs_.store();
  return store && store->scope().workspaceId == inputs_.workspaceId ? store : nullptr;
}

// --- Lifecycle ---

void ChatModel::start() {
  box_->shown = this;
  box_->keepIn({[inputs = inputs_]() -> std::shared_ptr<LocalStore> {
                  if (!inputs.connected() || !inputs.store)
                    return nullptr;
                  std::shared_ptr<LocalStore> store = inputs.store();
                  return store && store->scope().workspaceId == inputs.workspaceId ? store : nullptr;
                },
                QStringLiteral("conversation"), id_});
  if (!box_->rows.isEmpty())
    render();
  if (!inputs_.connected())
    return;
  QPointer<ChatModel> self(this);
  if (inputs_.inboxEvents)
    events_ = inputs_.inboxEvents->subscribe([self](const InboxEvent& e) {
      if (self)
        self->handle(e);
    });
  detach(this, QStringLiteral("open conversation"), &ChatModel::startTask);
  // The details load beside the thread and hold the model until they end.
  detach(shared_from_this(), QStringLiteral("details"), [](std::weak_ptr<ChatModel> weak) -> QCoro::Task<void> {
    std::shared_ptr<ChatModel> model = weak.lock();
    if (!model)
      co_return;
    auto loading = model->loadDetails();
    co_await std::move(loading);
  });
}

QCoro::Task<void> ChatModel::startTask(QPointer<ChatModel> self) {
  co_await NextTurn{};
  if (!self || self->closed_)
    co_return;
  if (std::shared_ptr<LocalStore> store = self->store()) {
    auto reading = guarded(self, store->thread(self->id_));
    const std::shared_ptr<const CachedThread> cached = co_await std::move(reading);
    if (cached && !self->closed_ && self->sync_.applyCached(*cached)) {
      self->render();
      self->setLoading(false);
    }
  }
  if (self->closed_)
    co_return;
  auto restoring = restoreUnsent(self);
  co_await std::move(restoring);
  if (!self || self->closed_)
    co_return;
  self->makePoller();
}

void ChatModel::makePoller() {
  QPointer<ChatModel> self(this);
  poller_ = std::make_unique<Poller>(
      QStringLiteral("thread"), [self] { return self ? self->pollInterval() : kOfflineWait; },
      [self](StopToken stop) { return pollRound(self, stop); }, isTransport);
  poller_->start();
}

double ChatModel::pollInterval() const {
  if (!inputs_.config)
    return kOfflineWait;
  const PlatformConfig& config = inputs_.config();
  if (inputs_.realtimeConnected && inputs_.realtimeConnected())
    return double(config.pollWithRealtimeSeconds);
  return std::min(double(config.pollIntervalSeconds), kOfflineWait);
}

void ChatModel::close() {
  closed_ = true;
  if (poller_)
    poller_->stop();
  if (deltaSoon_) {
    deltaSoon_->requestStop();
    deltaSoon_.reset();
  }
  events_.reset();
  composer_.recorder()->cancel();
  if (box_->shown == this)
    box_->shown = nullptr;
}

// --- Realtime ---

void ChatModel::handle(const InboxEvent& event) {
  if (event.type == QLatin1String("app.reconcile")) {
    sync_.wholeReadDue = true;
    if (poller_)
      poller_->kick();
    return;
  }
  if (event.conversationId && *event.conversationId != id_)
    return;
  if (event.message && event.message->conversationId == id_) {
    const Message& m = *event.message;
    if (sync_.fetching)
      sync_.arrivedDuringFetch.insert(m.id, m);
    if (appendNew(m)) {
      render();
    } else {
      QList<Message> merged = ThreadSync::merge(sync_.messages, {m}, true);
      if (merged != sync_.messages) {
        sync_.messages = std::move(merged);
        render();
      }
    }
  }
  // One read after the last event of a burst.
  if (deltaSoon_)
    deltaSoon_->requestStop();
  deltaSoon_.emplace();
  detach(this, QStringLiteral("thread"),
         [stop = deltaSoon_->token()](QPointer<ChatModel> self) { return deltaSoon(self, stop); });
}

bool ChatModel::appendNew(const Message& m) {
  // The usual realtime message: new to the thread and later than all of it. It goes at the
  // end exactly as a merge would put it, without rebuilding the whole list.
  QList<Message>& messages = sync_.messages;
  if (messages.isEmpty() || !ThreadSync::inThreadOrder(messages.last(), m))
    return false;
  for (const Message& known : messages)
    if (known.id == m.id)
      return false;
  Message added = m;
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

QCoro::Task<void> ChatModel::deltaSoon(QPointer<ChatModel> self, StopToken stop) {
  auto waiting = Clock::shared().sleep(kDeltaDelay, stop);
  const bool due = co_await std::move(waiting);
  if (due && self && self->poller_)
    self->poller_->kick();
}

// --- Reading the thread ---

QCoro::Task<void> ChatModel::pollRound(QPointer<ChatModel> self, StopToken stop) {
  if (!self)
    co_return;
  auto reading = self->load(stop);
  co_await std::move(reading);
}

QCoro::Task<void> ChatModel::load(StopToken stop) {
  if (!inputs_.connected())
    co_return;
  QPointer<ChatModel> self(this);
  const ThreadSync::Request request = sync_.beginFetch(Clock::shared().now());
  const qint64 readBegan = box_->sends();
  ThreadPage page;
  try {
    auto reading = guarded(self, inputs_.api->messagePage(id_, request.cursor, stop));
    page = co_await std::move(reading);
  } catch (const Cancelled&) {
    // The model was closed (or its poller stopped) while the read ran.
    if (self) {
      sync_.fetching = false;
      sync_.arrivedDuringFetch.clear();
      setLoading(false);
    }
    throw;
  } catch (const std::exception& e) {
    if (self) {
      sync_.fetching = false;
      sync_.arrivedDuringFetch.clear();
      if (isTransport(e))
        setOffline(true);
      else
        sync_.wholeReadDue = true;
      setLoading(false);
    }
    throw;
  }
  if (closed_) {
    sync_.fetching = false;
    setLoading(false);
    co_return;
  }
  setOffline(false);
  if (!loggedPhotos_) {
    loggedPhotos_ = true;
    logPhotos(page);
  }
  const bool changed = sync_.applyResponse(page, Clock::shared().now());
  if (!page.isDelta || changed)
    save();
  box_->settle({}, readBegan);
  render();
  reportSeenIfDue();
  setLoading(false);
}

void ChatModel::logPhotos(const ThreadPage& page) {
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
    const QUrl url(*m.senderAvatar);
    hosts.insert(url.isValid() && !url.host().isEmpty() ? url.host() : QStringLiteral("relative"));
  }
  QStringList sorted(hosts.begin(), hosts.end());
  std::sort(sorted.begin(), sorted.end());
  Log::write(QStringLiteral("[chat-photos] ") + id_.left(8) + QStringLiteral(" operatorReplies=") +
             QString::number(replies) + QStringLiteral(" withPhoto=") + QString::number(withPhoto) +
             QStringLiteral(" hosts=") + sorted.join(QLatin1Char(',')));
}

void ChatModel::reportSeenIfDue() {
  Navigation* nav = inputs_.navigation;
  if (!inputs_.connected() || !nav)
    return;
  const Message* newest = nullptr;
  for (qsizetype i = sync_.messages.size() - 1; i >= 0; --i)
    if (sync_.messages[i].senderType == QLatin1String("contact")) {
      newest = &sync_.messages[i];
      break;
    }
  if (!newest || lastSeenMessage_ == newest->id || seenInFlight_ == newest->id)
    return;
  if (!nav->isForeground() || nav->visibleConversationId() != id_)
    return;
  seenInFlight_ = newest->id;
  detach(this, QStringLiteral("seen"),
         [id = id_, message = newest->id](QPointer<ChatModel> self) { return reportSeen(self, id, message); });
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

QCoro::Task<void> ChatModel::reportSeen(QPointer<ChatModel> self, QString conversationId, QString messageId) {
  auto marking = guarded(self, markedSeen(self->inputs_.api, conversationId));
  const bool reported = co_await std::move(marking);
  if (self->seenInFlight_ == messageId)
    self->seenInFlight_.reset();
  if (reported)
    self->lastSeenMessage_ = messageId;
}

// --- Cache ---

void ChatModel::save() {
  std::shared_ptr<LocalStore> store = this->store();
  if (!sync_.hasServerData || !store)
    return;
  const QString id = id_;
  const QList<Message> messages = sync_.messages;
  const std::optional<QString> cursor = sync_.cursor;
  const std::optional<QDateTime> fullAt = sync_.fullAt;
  // Writes reach the database in call order and are never cancelled.
  saving_.enqueue([store, id, messages, cursor, fullAt] { return store->saveThread(id, messages, cursor, fullAt); });
}

// --- The record ---

void ChatModel::update(const Conversation& conversation) {
  if (conversation.id != id_)
    return;
  const bool wasAi = aiMode();
  setConversation(conversation);
  if (!wasAi && aiMode()) {
    composer_.recorder()->cancel();
    composer_.setPendingFile(std::nullopt);
  }
  refreshAvatars();
}

void ChatModel::setConversation(std::optional<Conversation> conversation) {
  if (conversation == conversation_)
    return;
  conversation_ = std::move(conversation);
  emit conversationChanged();
}

QVariant ChatModel::conversationValue() const {
  return conversation_ ? JSON::encode(*conversation_).toVariant() : QVariant();
}

QString ChatModel::title() const {
  return conversation_ ? Display::conversationName(*conversation_, strings()) : QString();
}

// --- Observable fields ---

void ChatModel::setLoading(bool on) {
  if (loading_ == on)
    return;
  loading_ = on;
  emit loadingChanged();
}

void ChatModel::setBusy(bool on) {
  if (busy_ == on)
    return;
  busy_ = on;
  emit busyChanged();
}

void ChatModel::setOffline(bool on) {
  if (offline_ == on)
    return;
  offline_ = on;
  emit offlineChanged();
  updateBanner();
}

void ChatModel::setSentCount(int count) {
  if (sentCount_ == count)
    return;
  sentCount_ = count;
  emit sentCountChanged();
}

void ChatModel::setNotice(std::optional<Notice> notice) {
  if (notice == notice_)
    return;
  notice_ = std::move(notice);
  emit noticeChanged();
  updateBanner();
}

void ChatModel::updateBanner() {
  Notice banner;
  const bool closable = notice_.has_value();
  if (notice_)
    banner = *notice_;
  else if (rowModel_.hasFailed())
    banner = Notice::error(strings().get(QStringLiteral("sendFailed")), QStringLiteral("retry"));
  else if (offline_ && rowModel_.count() > 0)
    banner = Notice::info(strings().get(QStringLiteral("offlineSavedCopy")));
  if (banner == banner_ && closable == bannerClosable_)
    return;
  banner_ = std::move(banner);
  bannerClosable_ = closable;
  emit bannerChanged();
}

void ChatModel::setSendAction(PostSendAction action) {
  settingsStore()->setValue(sendActionKey(inputs_.userId), rawValue(action));
  if (action == sendAction_)
    return;
  sendAction_ = action;
  emit sendActionChanged();
}

void ChatModel::setSendActionName(const QString& raw) {
  setSendAction(postSendAction(raw).value_or(PostSendAction::none));
}

void ChatModel::setVoice(const QString& voice) {
  sharedVoice() = voice;
  if (voice == voice_)
    return;
  voice_ = voice;
  emit voiceChanged();
}

QVariantList ChatModel::notesValue() const {
  QVariantList out;
  out.reserve(notes_.size());
  for (const ConversationNote& n : notes_)
    out.append(JSON::encode(n).toVariant());
  return out;
}

QVariant ChatModel::profileValue() const { return profile_ ? JSON::encode(*profile_).toVariant() : QVariant(); }
