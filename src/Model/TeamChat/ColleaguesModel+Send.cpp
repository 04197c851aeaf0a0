// Sending: a local echo at once, then the delivery (upload, then the message), one after
// another for each colleague. A failed delivery gives its text and file back to the
// composer or to the colleague's stash, and never drops a file or crosses a workspace.
#include "ColleaguesModel.h"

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
#include "TeamDeliveries.h"

#include <QUuid>

namespace {
// A new random id at each call, so a row and its attachment never share one.
QString localId() { return QStringLiteral("local:") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }
} // namespace

// Reads the composer, checks that the message has somewhere to go, and only then empties the
// composer. A send without a colleague, an API or an open workspace therefore leaves the draft and
// the file where they are. After that the row is shown, kept in the queue and handed to delivery.
void ColleaguesModel::send() {
  const QString text = composer_.draft().trimmed();
  const std::optional<PendingFile> file = composer_.pendingFile();
  if (text.isEmpty() && !file)
    return;
  const std::optional<QString> open = openWorkspaceId();
  if (!peer_ || !inputs_.api || !inputs_.apiOwner || !open)
    return;
  // Both ids are copied now, as the user may move to another colleague or workspace before the
  // delivery runs.
  const QString to = peer_->userId;
  const QString ws = *open;
  thread_.countSent();
  composer_.setDraft(QString());
  // The file went with this message: the next one that waited takes the slot. A file the
  // user removes leaves the slot empty.
  composer_.setPendingFile(takeWaitingFile());

  const Strings& s = strings();
  ChatRow row;
  row.id = localId();
  // The row's id is also its clientId, the key by which the queue, the running deliveries and a
  // later restore find the same message.
  row.clientId = row.id;
  row.side = ChatRow::Side::outgoing;
  row.body = text;
  row.time = s.get(QStringLiteral("sending"));
  row.createdAt = Clock::shared().now();
  row.senderId = ownId();
  row.pending = true;
  if (file) {
    MessageAttachment a;
    a.id = localId();
    a.fileName = file->name;
    a.mimeType = file->mime;
    a.sizeBytes = file->data.size();
    // The bytes are stored under the local id so the echo has them before the upload. Once the
    // server names the attachment, deliver() makes that id an alias of this one.
    AttachmentStore::shared().setBytes(a.id, file->data);
    row.attachments.append(AttachmentInfo(a, s));
  }
  // The two lists hold separate copies of the row, so a later change of state has to reach both.
  outbox_.rows.append(row);
  thread_.append(row);

  std::shared_ptr<ChatOutbox> queue = box(ws, to);
  // Earlier failures gave their text back to this composer: this message carries it now.
  for (const QString& id : givenBack_.take(ws + QLatin1Char('\n') + to))
    queue->discardFailed(id);
  // Kept in the store before its delivery starts, until the server has it.
  queue->add(row, PostSendAction::none, file);
  enqueueDelivery(row, to, ws, file);
}

void ColleaguesModel::enqueueDelivery(const ChatRow& row, const QString& to, const QString& workspaceId,
                                      const std::optional<PendingFile>& file) {
  // Read when the delivery is queued, because newer messages may have moved the value on by the
  // time it runs.
  const std::optional<QDateTime> after = newestServerAt_;
  QPointer<ColleaguesModel> self(this);
  LumoraAPI* api = inputs_.api;
  QPointer<QObject> owner = inputs_.apiOwner;
  std::shared_ptr<ChatOutbox> queue = box(workspaceId, to);
  const QString body = row.body;
  // The task holds copies, guarded pointers and the shared queue instead of this, since it may run
  // after the model is gone.
  queue->queue.enqueue([self, api, owner, queue, row, to, workspaceId, body, file, after] {
    return deliver(self, api, owner, queue, row, to, workspaceId, body, file, after);
  });
}

// Finds or makes the queue of one colleague in one workspace. The key is both ids joined by a line
// break, the form givenBack_ uses too, so the same colleague id in two workspaces gets two queues.
std::shared_ptr<ChatOutbox> ColleaguesModel::box(const QString& workspaceId, const QString& peerId) {
  // A reference into the hash, so the assignment below also stores the new queue there.
  std::shared_ptr<ChatOutbox>& queue = boxes_[workspaceId + QLatin1Char('\n') + peerId];
  if (!queue) {
    // inputs_.store() answers for the open workspace, so the store is bound only when the model is
    // in the workspace asked for. Otherwise the queue lives in memory alone.
    queue = std::make_shared<ChatOutbox>();
    // The store of the workspace it was written in, even after a switch.
    if (std::shared_ptr<LocalStore> store = inputs_.store ? inputs_.store() : nullptr;
        store && workspaceId_ == workspaceId)
      queue->keepIn(ChatOutbox::Keeping{[store] { return store; }, kUnsentKind, peerId});
  }
  return queue;
}

// Uploads the file if there is one, sends the message and records the outcome. The API is a raw
// pointer whose life is tied to owner, so owner is checked at the start and again after the
// upload. The model may vanish during a wait, so self is tested before each use. The arguments are
// taken by value, which keeps them in the coroutine's frame.
QCoro::Task<void> ColleaguesModel::deliver(QPointer<ColleaguesModel> self, LumoraAPI* api, QPointer<QObject> owner,
                                           std::shared_ptr<ChatOutbox> queue, ChatRow row, QString to,
                                           QString workspaceId, QString body, std::optional<PendingFile> file,
                                           std::optional<QDateTime> after) {
  if (!owner)
    co_return;
  // Told to whichever model shows the message when this ends, not only to the one that sent it.
  TeamDeliveries::shared().begin(row.id);
  // Kept past the try block, so the queue's row is marked and the delivery reported as ended
  // before the error itself is looked at.
  std::exception_ptr failure;
  try {
    std::optional<QString> attachmentId;
    if (file) {
      auto uploading = api->uploadAttachment(workspaceId, std::nullopt, file->name, file->mime, file->data);
      const QString id = co_await std::move(uploading);
      if (!row.attachments.isEmpty())
        AttachmentStore::shared().alias(row.attachments.first().id, id);
      attachmentId = id;
    }
    // The API may have gone during the upload. The message is not sent, but end() must still
    // answer begin(), or the delivery would go on counting as running.
    if (!owner) {
      TeamDeliveries::shared().end(row.id, false);
      co_return;
    }
    auto sending = api->sendTeamMessage(workspaceId, to, body, attachmentId);
    co_await std::move(sending);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    // Needs no model: the shared queue is still there when the model is gone, so a message the
    // server has is not restored later as unsent.
    queue->sent(row.id); // the server has it: the kept copy goes
    queue->settle({row.id}, std::nullopt);
    if (self)
      self->delivered(row.id, after);
    TeamDeliveries::shared().end(row.id, true);
    co_return;
  }
  // retry() accepts only rows marked failed, so this mark is what opens the way to another
  // delivery.
  if (ChatRow* kept = queue->find(row.id)) {
    kept->pending = false;
    kept->failed = true;
  }
  TeamDeliveries::shared().end(row.id, false);
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    // Without the model there is no composer to give the text back to, so the failure is only
    // logged and the queue keeps its failed row.
    if (self) {
      self->deliveryFailed(row, to, workspaceId, body, file, e);
    } else {
      Log::failure(QStringLiteral("team send"), errorDescription(e));
    }
  }
}

// Turns the echo into a sent row in outbox_ and in the thread. When no row has this id, only the
// pollers are kicked.
void ColleaguesModel::delivered(const QString& rowId, const std::optional<QDateTime>& after) {
  const auto it =
      std::find_if(outbox_.rows.begin(), outbox_.rows.end(), [&](const ChatRow& r) { return r.id == rowId; });
  if (it != outbox_.rows.end()) {
    it->pending = false;
    // The clock time replaces the "sending" text. It is the time the message was written, or now
    // when the row has none.
    it->time = Digits::localize(Display::clock(it->createdAt.value_or(Clock::shared().now())), strings().language());
    // Numbers the deliveries as they finish: with the count at 4, this row is recorded as 5,
    // together with the time read when it was queued.
    ++outbox_.sends;
    outbox_.sentOn.insert(rowId, TeamOutbox::Sent{outbox_.sends, after});
    thread_.replace(rowId, *it);
  }
  kickPollers();
}

void ColleaguesModel::kickPollers() {
  if (threadPoller_)
    threadPoller_->kick();
  if (listPoller_)
    listPoller_->kick();
}

// Takes the echo away and returns its content. In the workspace it was written in, giveBack() puts
// it into the composer or the colleague's stash; otherwise it goes to stranded_ until
// takeStranded() is called. The notice is shown last, because giveBack() may add to it.
void ColleaguesModel::deliveryFailed(const ChatRow& row, const QString& to, const QString& workspaceId,
                                     const QString& body, const std::optional<PendingFile>& file,
                                     const std::exception& error) {
  Log::failure(QStringLiteral("team send"), errorDescription(error));
  const auto same = [&](const ChatRow& r) { return r.id == row.id; };
  outbox_.rows.removeIf(same);
  thread_.removeIf(same);
  for (const AttachmentInfo& a : row.attachments)
    if (AttachmentStore::isLocal(a.id))
      AttachmentStore::shared().discardLocal(a.id);

  // Its text and file go back to a composer; the store keeps the message until a send to that
  // colleague carries them, so a quit meanwhile loses nothing.
  givenBack_[workspaceId + QLatin1Char('\n') + to].append(row.id);
  const Strings& s = strings();
  QString notice = s.get(QStringLiteral("sendFailed")) + QStringLiteral(" \u2014 ") + ErrorText::of(error, s);
  // The application's open workspace and the model's own must both match. While they differ, the
  // composer may belong to another workspace, so the message is stranded.
  const bool here = openWorkspaceId() == workspaceId && workspaceId_ == workspaceId;
  if (here) {
    giveBack(to, body, file, notice);
  } else {
    // Another workspace is open now: its composers never show this. It waits for the
    // workspace it was written in.
    Stranded& kept = stranded_[workspaceId][to];
    // The failed text goes above what is already held, and empty parts are left out: "Hello" over
    // "Bye" gives two lines, "Hello" over nothing gives one without a trailing break.
    QStringList parts;
    for (const QString& part : {body, kept.draft})
      if (!part.isEmpty())
        parts.append(part);
    kept.draft = parts.join(QLatin1Char('\n'));
    if (file)
      kept.files.append(*file);
  }
  setNotice(Notice::error(notice));
}

// Puts failed content back without overwriting what is there: text goes above the existing draft,
// and a file takes the slot if it is free or waits. The notice is changed in place when a file has
// to wait, so the user learns its name.
void ColleaguesModel::giveBack(const QString& to, const QString& body, const std::optional<PendingFile>& file,
                               QString& notice) {
  const Strings& s = strings();
  const auto waitBehind = [&](const PendingFile& f) {
    // The composer's slot is taken: the failed file waits behind it instead of being lost.
    waiting_[to].append(f);
    notice += QLatin1Char(' ') + s.get(QStringLiteral("sendFailedFileWaits"), {{QStringLiteral("name"), f.name}});
    emit waitingFilesChanged();
  };
  // The open colleague's text and file live in composer_, those of the others in drafts_ and
  // files_, so each case works on its own pair.
  if (peer_ && peer_->userId == to) {
    // A draft of spaces only counts as empty and is replaced.
    if (composer_.draft().trimmed().isEmpty())
      composer_.setDraft(body);
    else if (!body.isEmpty())
      composer_.setDraft(body + QLatin1Char('\n') + composer_.draft());
    if (file) {
      if (composer_.pendingFile())
        waitBehind(*file);
      else
        composer_.setPendingFile(*file);
    }
    return;
  }
  QStringList parts;
  for (const QString& part : {body, drafts_.value(to)})
    if (!part.isEmpty())
      parts.append(part);
  drafts_.insert(to, parts.join(QLatin1Char('\n')));
  if (file) {
    if (files_.contains(to))
      waitBehind(*file);
    else
      files_.insert(to, *file);
  }
}

// Copies the files of the open workspace into stranded_; composer_, files_ and waiting_ stay as
// they are. For each colleague the files in a slot go before the waiting ones, so takeStranded()
// hands them back in the same order.
void ColleaguesModel::strandOpenWorkspace() {
  if (!workspaceId_)
    return;
  QHash<QString, Stranded>& kept = stranded_[*workspaceId_];
  const auto keep = [&](const QString& to, const PendingFile& f) { kept[to].files.append(f); };
  if (peer_ && composer_.pendingFile())
    keep(peer_->userId, *composer_.pendingFile());
  for (auto it = files_.constBegin(); it != files_.constEnd(); ++it)
    keep(it.key(), *it);
  for (auto it = waiting_.constBegin(); it != waiting_.constEnd(); ++it)
    for (const PendingFile& f : *it)
      keep(it.key(), f);
  // The lookup above made an entry even if no file went in, so an empty one is removed again.
  if (kept.isEmpty())
    stranded_.remove(*workspaceId_);
}

// Hands back what was stranded for a workspace, both files and the text of failed messages. take()
// removes the entry, so nothing is handed back twice.
void ColleaguesModel::takeStranded(const QString& workspaceId) {
  const QHash<QString, Stranded> back = stranded_.take(workspaceId);
  for (auto it = back.constBegin(); it != back.constEnd(); ++it) {
    const QString& to = it.key();
    if (!it->draft.isEmpty()) {
      QStringList parts{it->draft};
      if (const QString had = drafts_.value(to); !had.isEmpty())
        parts.append(had);
      drafts_.insert(to, parts.join(QLatin1Char('\n')));
    }
    // The first file takes a free slot and the rest queue up: a, b, c gives a in files_ and b, c
    // waiting.
    for (const PendingFile& f : it->files) {
      if (!files_.contains(to))
        files_.insert(to, f);
      else
        waiting_[to].append(f);
    }
  }
  if (!back.isEmpty())
    emit waitingFilesChanged();
}

// --- Messages kept from an earlier run ---

QCoro::Task<void> ColleaguesModel::restoreUnsent(QPointer<ColleaguesModel> self, QString workspaceId, QString peerId) {
  // The caller has to pass a live model, as self is used before the first wait.
  std::shared_ptr<ChatOutbox> queue = self->box(workspaceId, peerId);
  std::shared_ptr<LocalStore> store = queue->keeping() && queue->keeping()->store ? queue->keeping()->store() : nullptr;
  if (queue->restored || !store)
    co_return;
  auto reading = guarded(self, store->unsent(kUnsentKind, peerId));
  const QList<UnsentMessage> kept = co_await std::move(reading);
  // Asked again, because two calls can both pass the first test and wait for the store. The first
  // to return adds the rows and the other stops here.
  if (queue->restored)
    co_return;
  // Set only after the read has come back, so a read that throws can be tried again.
  queue->restored = true;
  const Strings& s = self->strings();
  const TeamDeliveries& deliveries = TeamDeliveries::shared();
  for (const UnsentMessage& m : kept) {
    if (queue->row(m.clientId) || deliveries.delivered(m.clientId))
      continue; // written in this run, or delivered after the read began
    // Another model's delivery of it still runs: it shows as sending until that one answers.
    const bool running = deliveries.running(m.clientId);
    ChatRow row;
    // The saved id is used again for the row, so later deliveries and their outcome refer to the
    // same message.
    row.id = m.clientId;
    row.clientId = m.clientId;
    row.side = ChatRow::Side::outgoing;
    row.body = m.body;
    row.createdAt = m.createdAt.toLocalTime();
    row.senderId = self->ownId();
    // Exactly one of the two is set: a delivery still running shows as pending, anything else as
    // failed and open to retry().
    row.failed = !running;
    row.pending = running;
    row.time = running ? s.get(QStringLiteral("sending"))
                       : s.get(QStringLiteral("sendFailed")) + QStringLiteral(" \u00b7 ") +
                             Digits::localize(Display::clock(*row.createdAt), s.language());
    std::optional<PendingFile> file;
    if (m.fileData) {
      file = PendingFile{m.fileName.value_or(QString()), m.fileMime.value_or(QString()), *m.fileData};
      MessageAttachment a;
      a.id = localId();
      a.fileName = file->name;
      a.mimeType = file->mime;
      a.sizeBytes = file->data.size();
      AttachmentStore::shared().setBytes(a.id, file->data);
      row.attachments.append(AttachmentInfo(a, s));
    }
    // Remembered so that showKept() shows the row although it has not failed, and
    // adoptedDeliveryEnded() can finish it.
    if (running)
      self->adopted_.insert(m.clientId);
    queue->addKept(row, PostSendAction::none, std::move(file));
  }
  self->showKept(workspaceId, peerId);
}

// Finishes a restored message whose delivery was started by another model. Other ids are not in
// adopted_ and leave at once, and removing the id means a second report for it does nothing.
void ColleaguesModel::adoptedDeliveryEnded(const QString& clientId, bool delivered) {
  if (!adopted_.remove(clientId))
    return;
  // The report names only the message, not its colleague, so the queues are searched until one
  // holds it.
  for (const std::shared_ptr<ChatOutbox>& queue : std::as_const(boxes_)) {
    ChatRow* kept = queue->find(clientId);
    if (!kept)
      continue;
    if (delivered) {
      queue->sent(clientId);
      queue->settle({clientId}, std::nullopt);
      // The parameter hides the method of the same name, hence this->. The time read when the
      // message was queued is not known here, so the current one stands in.
      this->delivered(clientId, newestServerAt_);
      kickPollers();
      return;
    }
    // It failed: now it may be retried, once.
    const Strings& s = strings();
    kept->pending = false;
    kept->failed = true;
    kept->time = s.get(QStringLiteral("sendFailed")) + QStringLiteral(" \u00b7 ") +
                 Digits::localize(Display::clock(kept->createdAt.value_or(Clock::shared().now())), s.language());
    replaceKept(clientId, *kept);
    return;
  }
}

// Updates the copies in outbox_ and in the thread. The queue's own row is not touched: callers
// change that one first, through find().
void ColleaguesModel::replaceKept(const QString& id, const ChatRow& row) {
  const auto update = [&](QList<ChatRow>& list) {
    for (ChatRow& r : list)
      if (r.id == id)
        r = row;
  };
  update(outbox_.rows);
  thread_.replace(id, row);
}

// Adds the open colleague's kept rows to the thread, and does nothing if the user has moved on
// meanwhile. Left out are messages whose text was given back to a composer, which would otherwise
// appear twice, and pending rows this model did not adopt.
void ColleaguesModel::showKept(const QString& workspaceId, const QString& peerId) {
  if (!peer_ || peer_->userId != peerId || workspaceId_ != workspaceId)
    return;
  const std::shared_ptr<ChatOutbox> queue = box(workspaceId, peerId);
  const QStringList given = givenBack_.value(workspaceId + QLatin1Char('\n') + peerId);
  QList<ChatRow> shown = thread_.rows();
  for (const ChatRow& r : queue->rows) {
    const bool adopted = r.pending && r.clientId && adopted_.contains(*r.clientId);
    if (!(r.failed || adopted) || !r.clientId || given.contains(*r.clientId))
      continue;
    // The two lists are tested separately, as one may hold the row while the other does not. A
    // repeated call adds nothing.
    const auto same = [&](const ChatRow& o) { return o.id == r.id; };
    if (std::none_of(outbox_.rows.cbegin(), outbox_.rows.cend(), same))
      outbox_.rows.append(r);
    if (std::none_of(shown.cbegin(), shown.cend(), same))
      shown.append(r);
  }
  thread_.setRows(std::move(shown));
}

// Delivers a failed message again under its old id. The row turns pending before it is queued, so
// a second press finds it no longer failed and sends nothing.
void ColleaguesModel::retry(const QString& clientId) {
  if (!peer_ || !workspaceId_ || !inputs_.api || openWorkspaceId() != workspaceId_)
    return;
  const QString to = peer_->userId;
  const std::shared_ptr<ChatOutbox> queue = box(*workspaceId_, to);
  ChatRow* kept = queue->find(clientId);
  if (!kept || !kept->failed)
    return;
  kept->failed = false;
  kept->pending = true;
  kept->time = strings().get(QStringLiteral("sending"));
  // Copied out, because kept points into the queue's own rows and the delivery needs a value of
  // its own.
  const ChatRow row = *kept;
  replaceKept(clientId, row);
  thread_.countSent();
  enqueueDelivery(row, to, *workspaceId_, queue->file(clientId));
}

void ColleaguesModel::discardFailed(const QString& clientId) {
  if (!peer_ || !workspaceId_)
    return;
  box(*workspaceId_, peer_->userId)->discardFailed(clientId);
  // The failed test leaves a row in place that is already being sent again.
  const auto same = [&](const ChatRow& r) { return r.id == clientId && r.failed; };
  outbox_.rows.removeIf(same);
  thread_.removeIf(same);
}

// --- Files waiting for the composer ---

std::optional<PendingFile> ColleaguesModel::takeWaitingFile() {
  if (!peer_)
    return std::nullopt;
  const auto it = waiting_.find(peer_->userId);
  if (it == waiting_.end() || it->isEmpty())
    return std::nullopt;
  // Copied before the erase below, which would destroy the list it came from.
  const PendingFile next = it->takeFirst();
  if (it->isEmpty())
    waiting_.erase(it);
  emit waitingFilesChanged();
  return next;
}

// Counts only the files behind the composer's slot, not the one in it. A colleague with no entry
// gives 0.
int ColleaguesModel::waitingFileCount() const { return peer_ ? int(waiting_.value(peer_->userId).size()) : 0; }
