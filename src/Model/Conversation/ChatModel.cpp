/*
 * Carries one open conversation through its life and holds its record and observable settings. The
 * first activation starts it: the outbox is tied to this model, events are subscribed, cached
 * messages and unsent rows are brought in, and then polling begins. Later activations and
 * deactivations pause and resume the polling and the events, and closing is final. Background
 * tasks and callbacks hold weak references where they must not prolong the model's life. Record
 * changes pass through setConversation(), whose signal makes the actions work out their rules
 * again.
 */
#include "ChatModel.h"

#include "Core/Api/ApiError.h"
#include "Core/Api/JSON.h"
#include "Core/Cache/LocalStore.h"
#include "Core/Inbox/Display.h"
#include "Core/Localization/ErrorText.h"
#include "Core/Realtime/CentrifugoProtocol.h"
#include "Services/Detach.h"
#include "Services/Poller.h"
#include "Services/Preferences.h"

#include <algorithm>

// The model calls shared_from_this() and weak_from_this(), so it has to be owned by a shared
// pointer, which this function provides.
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

// A given outbox is shared with whoever else holds it, so queued rows can carry over from an
// earlier model; otherwise a new one is made.
ChatModel::ChatModel(const ChatInputs& inputs, QString id, std::optional<Conversation> conversation,
                     std::shared_ptr<ChatOutbox> outbox)
    : inputs_(inputs), box_(outbox ? std::move(outbox) : std::make_shared<ChatOutbox>()), id_(std::move(id)),
      conversation_(std::move(conversation)), voice_(sharedVoice()), composer_(Composer::Rules{}), thread_(*this),
      actions_(*this), details_(*this) {
  const QString stored = settingsStore()->value(sendActionKey(inputs_.userId)).toString();
  // Read, not written back: opening a conversation touches no settings file.
  sendAction_ = postSendAction(stored).value_or(PostSendAction::none);
  composer_.setStrings(inputs_.strings);
  // The composer is a part of this model and never outlives it.
  composer_.takesFiles = [this] { return !aiMode(); }; // an AI-managed conversation takes no files
  connect(&composer_, &Composer::noticeRaised, this, [this](const Notice& notice) { setNotice(notice); });
  connect(this, &ChatModel::conversationChanged, &actions_, &ChatActions::updateRules);
  connect(&thread_, &ChatThread::loadingChanged, this, &ChatModel::loadingChanged);
  // The signal connected above reports later changes only, so the rules for the initial record are
  // worked out by hand.
  actions_.updateRules();
}

ChatModel::~ChatModel() {
  if (!closed_)
    close();
}

// One voice for the whole process: a new model starts with the voice last chosen in any
// conversation.
QString& ChatModel::sharedVoice() {
  static QString voice = QStringLiteral("specialist");
  return voice;
}

// The key includes the user, so accounts on one machine keep separate choices: user "u1" reads
// "sendAction.u1".
QString ChatModel::sendActionKey(const QString& userId) { return QStringLiteral("sendAction.") + userId; }

bool ChatModel::aiMode() const { return conversation_ && conversation_->aiStateValue() == QLatin1String("ai_managed"); }

// A store of another workspace counts as none, so messages of one workspace do not mix with
// another's.
std::shared_ptr<LocalStore> ChatModel::store() const {
  if (!inputs_.connected() || !inputs_.store)
    return nullptr;
  std::shared_ptr<LocalStore> store = inputs_.store();
  return store && store->scope().workspaceId == inputs_.workspaceId ? store : nullptr;
}

// --- Lifecycle ---

void ChatModel::activate() {
  // A closed model stays closed; activating it again does nothing.
  if (closed_ || !active_.activate())
    return;
  if (!started_)
    start();
  else
    resume();
}

void ChatModel::deactivate() {
  if (closed_ || !active_.deactivate())
    return;
  pause();
}

void ChatModel::start() {
  started_ = true;
  // From here deliveries queued by an earlier model report to this one.
  box_->shown = weak_from_this();
  // The function copies the inputs instead of capturing the model, because the outbox is shared
  // and can outlive it. The store is looked up at each call and its workspace checked.
  box_->keepIn({[inputs = inputs_]() -> std::shared_ptr<LocalStore> {
                  if (!inputs.connected() || !inputs.store)
                    return nullptr;
                  std::shared_ptr<LocalStore> store = inputs.store();
                  return store && store->scope().workspaceId == inputs.workspaceId ? store : nullptr;
                },
                QStringLiteral("conversation"), id_});
  // Rows still waiting in a shared outbox are shown at once, before any read and even without a
  // connection.
  if (!box_->rows.isEmpty())
    thread_.render();
  if (!inputs_.connected())
    return;
  std::weak_ptr<ChatModel> weak = weak_from_this();
  if (inputs_.inboxEvents)
    events_ = inputs_.inboxEvents->subscribe([weak](const InboxEvent& e) {
      if (std::shared_ptr<ChatModel> self = weak.lock())
        self->thread_.handle(e);
    });
  detach(shared_from_this(), QStringLiteral("open conversation"), &ChatModel::startTask);
  // The details load beside the thread and hold the model until they end.
  detach(shared_from_this(), QStringLiteral("details"), [](std::weak_ptr<ChatModel> weak) -> QCoro::Task<void> {
    std::shared_ptr<ChatModel> model = weak.lock();
    if (!model)
      co_return;
    auto loading = model->details_.load();
    co_await std::move(loading);
  });
}

QCoro::Task<void> ChatModel::startTask(std::weak_ptr<ChatModel> weak) {
  // The store's thread reads the cached copy from now on, while this one goes on.
  std::optional<QCoro::Task<std::shared_ptr<const CachedThread>>> reading;
  if (std::shared_ptr<LocalStore> store = weak.lock()->store(); store && !weak.lock()->cachedReadAhead_)
    reading.emplace(guarded(weak, store->thread(weak.lock()->id_)));
  // Deletion waits for the event loop, so the model stays valid up to the next await.
  ChatModel* self = weak.lock().get();
  if (reading) {
    // The answer comes back through the event loop, so this never runs inside start(); it is
    // taken as soon as it is there, not after a timer (a frame of the empty pane would come first).
    const std::shared_ptr<const CachedThread> cached = co_await std::move(*reading);
    if (self->closed_)
      co_return;
    if (cached)
      self->thread_.applyCached(*cached);
  } else {
    auto turning = guarded(weak, []() -> QCoro::Task<void> { co_await NextTurn{}; }());
    co_await std::move(turning);
    if (self->closed_)
      co_return;
  }
  auto restoring = guarded(weak, restoreUnsent(weak));
  co_await std::move(restoring);
  // If the conversation was left during the reads, no poller is made here; resume() makes it on
  // the next activation.
  if (self->closed_ || !self->active_.active())
    co_return;
  self->makePoller();
}

void ChatModel::makePoller() {
  std::weak_ptr<ChatModel> weak = weak_from_this();
  // The poller's functions hold the model weakly. Strong references would form a cycle, as the
  // model owns the poller, and it would not be released while polling.
  poller_ = std::make_unique<Poller>(
      QStringLiteral("thread"),
      [weak] {
        std::shared_ptr<ChatModel> self = weak.lock();
        return self ? self->pollInterval() : kOfflineWait;
      },
      [weak](StopToken stop) { return pollRound(weak, stop); }, isTransport);
  poller_->start();
}

double ChatModel::pollInterval() const {
  if (!inputs_.config)
    return kOfflineWait;
  const PlatformConfig& config = inputs_.config();
  // With realtime up the configured slower-path interval is used as it is. Otherwise the normal
  // interval applies, with kOfflineWait as its upper limit.
  if (inputs_.realtimeConnected && inputs_.realtimeConnected())
    return double(config.pollWithRealtimeSeconds);
  return std::min(double(config.pollIntervalSeconds), kOfflineWait);
}

QCoro::Task<void> ChatModel::pollRound(std::weak_ptr<ChatModel> weak, StopToken stop) {
  std::shared_ptr<ChatModel> self = weak.lock();
  if (!self)
    co_return;
  ChatThread* thread = &self->thread_;
  self.reset(); // the read does not keep the model
  auto reading = thread->load(stop);
  co_await std::move(reading);
}

void ChatModel::kickPoll() {
  if (poller_)
    poller_->kick();
}

// Shared by deactivate() and close(). It ends polling, the event subscription and any recording,
// but leaves queued messages to be delivered.
void ChatModel::pause() {
  if (poller_) {
    poller_->stop();
    poller_.reset();
  }
  thread_.stopDelta();
  events_.reset();
  composer_.recorder()->cancel();
}

void ChatModel::resume() {
  if (!inputs_.connected())
    return;
  std::weak_ptr<ChatModel> weak = weak_from_this();
  // Creates just what is missing, so an existing subscription or poller is not doubled.
  if (inputs_.inboxEvents && !events_)
    events_ = inputs_.inboxEvents->subscribe([weak](const InboxEvent& e) {
      if (std::shared_ptr<ChatModel> self = weak.lock())
        self->thread_.handle(e);
    });
  if (!poller_)
    makePoller();
}

void ChatModel::close() {
  // Set first, so a task that resumes after an await sees it and ends.
  closed_ = true;
  pause();
  // The entry is cleared only if it is this model's own; a newer model on the same outbox may have
  // registered since.
  if (box_->shown.lock().get() == this)
    box_->shown.reset();
}

// --- The record ---

void ChatModel::update(const Conversation& conversation) {
  // A record of another conversation is ignored.
  if (conversation.id != id_)
    return;
  const bool wasAi = aiMode();
  setConversation(conversation);
  // Acts on the switch into AI mode only: files are not accepted there, so a running recording and
  // a chosen file are dropped.
  if (!wasAi && aiMode()) {
    composer_.recorder()->cancel();
    composer_.setPendingFile(std::nullopt);
  }
  thread_.refreshAvatars();
}

void ChatModel::setConversation(std::optional<Conversation> conversation) {
  if (conversation == conversation_)
    return;
  conversation_ = std::move(conversation);
  emit conversationChanged();
}

QVariant ChatModel::conversationValue() const {
  // Without a record the views get an invalid QVariant.
  return conversation_ ? JSON::encode(*conversation_).toVariant() : QVariant();
}

QString ChatModel::title() const {
  return conversation_ ? Display::conversationName(*conversation_, strings()) : QString();
}

// --- Observable fields ---

void ChatModel::setNotice(std::optional<Notice> notice) {
  // Passing none clears the notice; an equal notice emits no signal.
  if (notice == notice_)
    return;
  notice_ = std::move(notice);
  emit noticeChanged();
}

void ChatModel::failureNotice(const std::exception& error) {
  setNotice(Notice::error(ErrorText::of(error, strings())));
}

void ChatModel::setSendAction(PostSendAction action) {
  // Written before the comparison, so confirming the value in use still stores it, for instance
  // the default none when the settings had no entry.
  settingsStore()->setValue(sendActionKey(inputs_.userId), rawValue(action));
  if (action == sendAction_)
    return;
  sendAction_ = action;
  emit sendActionChanged();
}

void ChatModel::setSendActionName(const QString& raw) {
  // An unknown name falls back to none here, whereas sendWith() ignores it.
  setSendAction(postSendAction(raw).value_or(PostSendAction::none));
}

void ChatModel::setVoice(const QString& voice) {
  // The shared voice is set even when this model's own is unchanged. If another conversation has
  // switched it since, choosing "specialist" here again makes it the starting voice for new
  // models.
  sharedVoice() = voice;
  if (voice == voice_)
    return;
  voice_ = voice;
  emit voiceChanged();
}
