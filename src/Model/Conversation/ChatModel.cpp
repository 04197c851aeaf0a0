#include "ChatModel.h"

#include "Core/Api/ApiError.h"
#include "Core/Api/JSON.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Inbox/Display.h"
#include "Core/Realtime/CentrifugoProtocol.h"
#include "Model/App/AppModel.h"
#include "Services/Clock.h"
#include "Services/Log.h"
#include "Services/Poller.h"
#include "Services/Preferences.h"

#include <QSet>
#include <QUrl>

#include <algorithm>

std::shared_ptr<ChatModel> ChatModel::make(AppModel* app, QString id, std::optional<Conversation> conversation,
                                           std::shared_ptr<ChatOutbox> outbox) {
  // Closed at once when the last holder lets go (its requests stop while their transport
  // lives), deleted on the event loop: that holder may be a task running inside the model.
  return std::shared_ptr<ChatModel>(new ChatModel(app, std::move(id), std::move(conversation), std::move(outbox)),
                                    [](ChatModel* m) {
                                      if (!m->closed_)
                                        m->close();
                                      m->deleteLater();
                                    });
}

ChatModel::ChatModel(AppModel* app, QString id, std::optional<Conversation> conversation,
                     std::shared_ptr<ChatOutbox> outbox)
    : app_(app), box_(outbox ? std::move(outbox) : std::make_shared<ChatOutbox>()), id_(std::move(id)),
      conversation_(std::move(conversation)), voice_(sharedVoice()) {
  if (app && app->workspace()->isOpen())
    workspaceId_ = app->workspace()->id();
  const QString user = app ? app->session()->userId() : QString();
  const QString stored = settingsStore()->value(sendActionKey(user)).toString();
  setSendAction(postSendAction(stored).value_or(PostSendAction::none));
  QPointer<ChatModel> self(this);
  // A recording that reaches its cap becomes the pending file.
  recorder_.onLimit = [self] {
    if (self)
      self->stopRecording(true);
  };
  connect(&recorder_, &VoiceRecorder::isRecordingChanged, this, &ChatModel::recheckCanSend);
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

const Strings& ChatModel::strings() const {
  static const Strings fallback;
  return app_ ? app_->preferences()->strings() : fallback;
}

bool ChatModel::aiMode() const { return conversation_ && conversation_->aiStateValue() == QLatin1String("ai_managed"); }

bool ChatModel::cacheUsable() const {
  return app_ && workspaceId_ && app_->cache()->store() && app_->cache()->store()->scope().workspaceId == *workspaceId_;
}

// --- Lifecycle ---

void ChatModel::start() {
  box_->shown = this;
  if (!box_->rows.isEmpty())
    render();
  if (!app_)
    return;
  QPointer<ChatModel> self(this);
  events_ = app_->live()->inboxEvents.subscribe([self](const InboxEvent& e) {
    if (self)
      self->handle(e);
  });
  startTask(self);
  // The details load beside the thread and hold the model until they end.
  auto details = [](std::shared_ptr<ChatModel> model) -> QCoro::Task<void> {
    auto loading = model->loadDetails();
    co_await std::move(loading);
  };
  details(shared_from_this());
}

QCoro::Task<void> ChatModel::startTask(QPointer<ChatModel> self) {
  co_await NextTurn{};
  if (!self || self->closed_)
    co_return;
  if (self->cacheUsable()) {
    std::shared_ptr<LocalStore> store = self->app_->cache()->sharedStore();
    auto reading = store->thread(self->id_);
    const std::shared_ptr<const CachedThread> cached = co_await std::move(reading);
    if (cached && self && !self->closed_ && self->sync_.applyCached(*cached)) {
      self->render();
      self->setLoading(false);
    }
  }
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
  if (!app_)
    return kOfflineWait;
  const PlatformConfig& config = app_->platform()->config();
  if (app_->live()->realtimeConnected())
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
  recorder_.cancel();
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
  deltaSoon(QPointer<ChatModel>(this), deltaSoon_->token());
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
  if (!app_)
    co_return;
  QPointer<ChatModel> self(this);
  const ThreadSync::Request request = sync_.beginFetch(Clock::shared().now());
  const qint64 readBegan = box_->sends();
  ThreadPage page;
  try {
    auto reading = app_->api().messagePage(id_, request.cursor, stop);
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
  if (!self)
    co_return;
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
  if (!app_)
    return;
  const Message* newest = nullptr;
  for (qsizetype i = sync_.messages.size() - 1; i >= 0; --i)
    if (sync_.messages[i].senderType == QLatin1String("contact")) {
      newest = &sync_.messages[i];
      break;
    }
  if (!newest || lastSeenMessage_ == newest->id || seenInFlight_ == newest->id)
    return;
  if (!app_->navigation()->isForeground() || app_->navigation()->visibleConversationId() != id_)
    return;
  seenInFlight_ = newest->id;
  reportSeen(QPointer<ChatModel>(this), id_, newest->id);
}

QCoro::Task<void> ChatModel::reportSeen(QPointer<ChatModel> self, QString conversationId, QString messageId) {
  bool reported = false;
  try {
    auto marking = self->app_->api().markSeen(conversationId);
    co_await std::move(marking);
    reported = true;
  } catch (const std::exception&) {
    // Not remembered as seen: the next read reports it again.
  }
  if (!self)
    co_return;
  if (self->seenInFlight_ == messageId)
    self->seenInFlight_.reset();
  if (reported)
    self->lastSeenMessage_ = messageId;
}

// --- Cache ---

void ChatModel::save() {
  if (!sync_.hasServerData || !cacheUsable())
    return;
  std::shared_ptr<LocalStore> store = app_->cache()->sharedStore();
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
    recorder_.cancel();
    setPendingFile(std::nullopt);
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
}

void ChatModel::setSentCount(int count) {
  if (sentCount_ == count)
    return;
  sentCount_ = count;
  emit sentCountChanged();
}

void ChatModel::setNotice(std::optional<ChatNotice> notice) {
  if (notice == notice_)
    return;
  notice_ = std::move(notice);
  emit noticeChanged();
}

void ChatModel::setDraft(const QString& draft) {
  if (draft == draft_)
    return;
  draft_ = draft;
  emit draftChanged();
  recheckCanSend();
}

void ChatModel::setPendingFile(std::optional<PendingFile> file) {
  pendingFile_ = std::move(file);
  emit pendingFileChanged();
  recheckCanSend();
}

void ChatModel::recheckCanSend() {
  const bool can = canSend();
  if (can == canSend_)
    return;
  canSend_ = can;
  emit canSendChanged();
}

void ChatModel::setSendAction(PostSendAction action) {
  const QString user = app_ ? app_->session()->userId() : QString();
  settingsStore()->setValue(sendActionKey(user), rawValue(action));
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
