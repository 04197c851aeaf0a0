// Composing and sending: the optimistic pending row, the serial delivery of one
// conversation's messages, the post-send report, retries, and the AI's say-now.
#include "ChatModel.h"
#include "Core/Api/ApiClient.h"
#include "Core/Api/ApiError.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Cache/LocalStore.h"
#include "Core/Inbox/Display.h"
#include "Core/Localization/Digits.h"
#include "Core/Localization/ErrorText.h"
#include "Model/Thread/AttachmentStore.h"
#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/Log.h"
#include "Services/Poller.h"

#include <QUuid>

namespace {
const QString kSeparator = QStringLiteral(" \u00B7 ");
} // namespace

QString ChatModel::nowText() const {
  return Digits::localize(Display::clock(Clock::shared().now()), strings().language());
}

// The choice is stored before the composer is asked whether it can send, so it is remembered even
// when nothing goes out. An unknown action name changes nothing.
void ChatModel::sendWith(const QString& action) {
  const std::optional<PostSendAction> then = postSendAction(action);
  if (!then)
    return;
  setSendAction(*then);
  if (composer_.canSend())
    send(*then);
}

// Takes the draft and the file from the composer, shows them as a pending row and queues the
// delivery. A file without text is enough; blank text without a file is not. `then` overrides the
// remembered action for this message.
void ChatModel::send(std::optional<PostSendAction> then) {
  const QString text = composer_.draft().trimmed();
  const std::optional<PendingFile> file = composer_.pendingFile();
  if (text.isEmpty() && !file)
    return;
  if (!inputs_.connected())
    return;
  const QString workspaceId = inputs_.workspaceId.value_or(QString());
  thread_.countSent();

  if (aiMode()) {
    // The busy flag is set before the task is detached, so a second press cannot start another
    // say-now. The draft stays in the composer until sayNow() succeeds.
    if (!text.isEmpty() && !actions_.busy()) {
      actions_.setBusy(true);
      detach(shared_from_this(), QStringLiteral("say now"),
             [text](std::weak_ptr<ChatModel> weak) { return sayNow(weak.lock(), text); });
    }
    return;
  }

  composer_.setDraft(QString());
  composer_.setPendingFile(std::nullopt);
  // One id serves as the row id, the key in the outbox and the client_message_id of the request.
  const QString clientId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
  ChatRow row = outgoingRow(clientId, text, file, Clock::shared().now());
  row.pending = true;
  // The row has to be in the outbox before it is queued: deliver() looks it up by id and ends
  // quietly when it finds none.
  box_->add(row, then.value_or(sendAction_), file);
  thread_.appendPending(row);
  enqueue(clientId, workspaceId);
}

// Builds the local row for a new message and for one restored from the store. The caller sets the
// pending or failed state.
ChatRow ChatModel::outgoingRow(const QString& clientId, const QString& text, const std::optional<PendingFile>& file,
                               const QDateTime& createdAt) const {
  ChatRow row;
  row.id = clientId;
  row.side = ChatRow::Side::outgoing;
  row.body = text;
  row.time = Digits::localize(Display::clock(createdAt), strings().language());
  row.createdAt = createdAt;
  row.senderId = inputs_.userId.isEmpty() ? std::nullopt : std::optional<QString>(inputs_.userId);
  row.avatarName = inputs_.userName;
  if (inputs_.userAvatar)
    row.avatarURL = inputs_.userAvatar();
  row.clientId = clientId;
  if (file) {
    MessageAttachment a;
    // The attachment has no server id yet, so its bytes are stored under a local one that the row
    // can show at once. After the upload deliver() links this id to the server's.
    a.id = QStringLiteral("local:") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    a.fileName = file->name;
    a.mimeType = file->mime;
    a.sizeBytes = file->data.size();
    AttachmentStore::shared().setBytes(a.id, file->data);
    row.attachments.append(AttachmentInfo(a, strings()));
  }
  return row;
}

// Brings messages kept in the local store back as failed rows. They are not queued, so they wait
// for a retry or a discard.
QCoro::Task<void> ChatModel::restoreUnsent(std::weak_ptr<ChatModel> weak) {
  ChatModel* self = weak.lock().get();
  if (!self || self->box_->restored || !self->box_->keeping())
    co_return;
  std::shared_ptr<LocalStore> store = self->store();
  if (!store)
    co_return;
  const ChatOutbox::Keeping keeping = *self->box_->keeping();
  auto reading = guarded(weak, store->unsent(keeping.kind, keeping.threadId));
  const QList<UnsentMessage> kept = co_await std::move(reading);
  self = weak.lock().get(); // valid up to the next await: deletion waits for the event loop
  ChatOutbox& box = *self->box_;
  // Checked again after the read, because another model sharing this outbox may have restored the
  // rows meanwhile; adding them twice would duplicate messages.
  if (box.restored)
    co_return;
  box.restored = true;
  bool added = false;
  for (const UnsentMessage& m : kept) {
    if (box.row(m.clientId))
      continue; // still queued in this process
    std::optional<PendingFile> file;
    if (m.fileData)
      file = PendingFile{m.fileName.value_or(QString()), m.fileMime.value_or(QString()), *m.fileData};
    ChatRow row = self->outgoingRow(m.clientId, m.body, file, m.createdAt.toLocalTime());
    row.failed = true;
    // The time reads as the failure text, the separator and the clock, such as "… · 14:05".
    // retryFailed() replaces the whole text with a fresh time.
    row.time = self->strings().get(QStringLiteral("sendFailed")) + kSeparator + row.time;
    box.addKept(row, postSendAction(m.thenAction).value_or(PostSendAction::none), std::move(file));
    added = true;
  }
  if (added)
    self->thread_.render();
}

void ChatModel::enqueue(const QString& clientId, const QString& workspaceId) {
  std::shared_ptr<ChatModel> self = shared_from_this();
  // The queued closure owns the model, so a message waiting for its turn is still delivered after
  // the view has let go of the conversation.
  box_->queue.enqueue([self, clientId, workspaceId] { return deliver(self, clientId, workspaceId); });
}

// Uploads the file if there is one, sends the message, then settles the row. Results go to the
// model registered as shown in the outbox, which may be a different instance from the one that
// queued the message.
QCoro::Task<void> ChatModel::deliver(std::shared_ptr<ChatModel> self, QString clientId, QString workspaceId) {
  std::shared_ptr<ChatOutbox> box = self->box_;
  const std::optional<ChatRow> row = box->row(clientId);
  if (!row || !self->inputs_.connected())
    co_return; // discarded meanwhile
  const std::optional<PendingFile> file = box->file(clientId);
  const PostSendAction action = box->thenAction(clientId);
  try {
    std::optional<QString> attachmentId;
    if (file) {
      auto uploading = self->inputs_.api->uploadAttachment(workspaceId, self->id_, file->name, file->mime, file->data);
      attachmentId = co_await std::move(uploading);
      if (!row->attachments.isEmpty())
        AttachmentStore::shared().alias(row->attachments.first().id, *attachmentId);
    }
    // The API's owner may have gone during the upload. Throwing leads to the handler below, which
    // marks the row failed so that it can be retried.
    if (!self->inputs_.connected())
      throw ApiError::transport(QStringLiteral("the application model is gone"));
    // A retry carries the same client_message_id as the first attempt, since the id comes from the
    // row and not from the attempt.
    Body body{{QStringLiteral("conversation_id"), self->id_},
              {QStringLiteral("workspace_id"), workspaceId},
              {QStringLiteral("body"), row->body},
              {QStringLiteral("client_message_id"), clientId},
              {QStringLiteral("attachment_id"), attachmentId},
              {QStringLiteral("post_send_action"), rawValue(action)}};
    auto sending = self->inputs_.client->send<SendMessageResponse>(
        QStringLiteral("POST"), QStringLiteral("/api/conversations/send-message"), Query(), std::move(body));
    const SendMessageResponse response = co_await std::move(sending);

    box->sent(clientId);
    std::shared_ptr<ChatModel> shown = box->shown.lock();
    if (shown)
      shown->thread_.render();
    if (action != PostSendAction::none) {
      // With no model shown, the sending one takes the result, so its record still follows the
      // status change.
      ChatModel* target = shown ? shown.get() : self.get();
      target->afterSend(action, response.postSend);
    }
    if (shown)
      shown->kickPoll();
    emit self->changed();
  } catch (const std::exception& e) {
    Log::write(QStringLiteral("[error] send: ") + errorDescription(e));
    // The row is looked up afresh, because it may have left the outbox while the request ran.
    if (ChatRow* failed = box->find(clientId)) {
      failed->pending = false;
      failed->failed = true;
      failed->time = self->strings().get(QStringLiteral("sendFailed")) + kSeparator + failed->time;
    }
    std::shared_ptr<ChatModel> shown = box->shown.lock();
    if (shown)
      shown->thread_.render();
    ChatModel* target = shown ? shown.get() : self.get();
    target->setNotice(Notice::error(ErrorText::of(e, self->strings()), QStringLiteral("retry")));
  }
}

void ChatModel::afterSend(PostSendAction action, const std::optional<PostSendResult>& result) {
  if (!result)
    return;
  // The server reports whether the follow-up action took effect. If it names no status, resolve
  // gives "resolved" and any other action gives "pending".
  if (result->changed == true) {
    if (conversation_) {
      Conversation c = *conversation_;
      c.status = result->status.value_or(action == PostSendAction::resolve ? QStringLiteral("resolved")
                                                                           : QStringLiteral("pending"));
      setConversation(c);
    }
    return;
  }
  // A block of "no_change" stays silent; other reasons raise a warning.
  if (result->blocked && *result->blocked != QLatin1String("no_change"))
    setNotice(Notice::warning(strings().get(QStringLiteral("sendActionBlocked"))));
}

void ChatModel::retry(const QString& clientId) {
  // An empty id stands for every failed message.
  retryFailed(clientId.isEmpty() ? std::nullopt : std::optional<QString>(clientId));
}

void ChatModel::retryFailed(const std::optional<QString>& clientId) {
  setNotice(std::nullopt);
  if (!inputs_.connected())
    return;
  const QString workspaceId = inputs_.workspaceId.value_or(QString());
  const QString now = nowText();
  for (const QString& id : box_->failedIds()) {
    if (clientId && id != *clientId)
      continue;
    if (ChatRow* r = box_->find(id)) {
      // The row goes back to pending with a new time, which also drops the failure text, and is
      // then queued like a new message.
      r->failed = false;
      r->pending = true;
      r->time = now;
    }
    enqueue(id, workspaceId);
  }
  thread_.render();
}

void ChatModel::discardFailed(const QString& clientId) {
  setNotice(std::nullopt);
  box_->discardFailed(clientId.isEmpty() ? std::nullopt : std::optional<QString>(clientId));
  thread_.render();
}

QCoro::Task<void> ChatModel::sayNow(std::shared_ptr<ChatModel> self, QString text) {
  const Strings strings = self->strings();
  self->actions_.setBusy(true);
  try {
    auto saying = self->inputs_.api->aiSayNow(self->id_, text, self->voice_, std::nullopt);
    co_await std::move(saying);
    // The draft is cleared only if it still holds the text that was sent, so what the user typed
    // during the request is kept. A failure leaves the draft alone.
    if (self->composer_.draft().trimmed() == text)
      self->composer_.setDraft(QString());
    self->setNotice(Notice::success(strings.get(QStringLiteral("sayNowSent"))));
    self->kickPoll();
    emit self->changed();
  } catch (const std::exception& e) {
    Log::write(QStringLiteral("[error] say now: ") + errorDescription(e));
    self->setNotice(Notice::error(strings.get(QStringLiteral("sayNowFailed")) + QStringLiteral(" \u2014 ") +
                                  ErrorText::of(e, strings)));
  }
  self->actions_.setBusy(false);
}
