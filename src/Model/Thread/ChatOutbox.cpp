/*
 * Keeps a conversation's unsent rows, with a follow-up action and perhaps a file for each, keyed
 * by client id. add() writes the message to the local store and queues a wait for that write, so a
 * delivery enqueued afterwards cannot overtake it. A row then leaves by one of two ways: sent()
 * marks it delivered and settle() drops it once a read holds it, or discardFailed() removes it.
 * Both ways also have the stored copy dropped through a second queue, writes_.
 */
#include "ChatOutbox.h"

#include "AttachmentStore.h"
#include "Core/Cache/LocalStore.h"

namespace {
// Moves the task out of its shared holder into this coroutine, so a holder can be awaited only
// once.
QCoro::Task<void> awaitWrite(std::shared_ptr<QCoro::Task<>> write) {
  QCoro::Task<> task = std::move(*write);
  co_await std::move(task);
}
} // namespace

// The first call wins: a later model showing the same queue cannot redirect where its messages are
// kept.
void ChatOutbox::keepIn(Keeping keeping) {
  if (!keeping_)
    keeping_ = std::move(keeping);
}

void ChatOutbox::add(const ChatRow& row, PostSendAction then, std::optional<PendingFile> file) {
  if (!row.clientId)
    return;
  // The store is asked for at each call, since it is null while no workspace is open; the row is
  // then queued in memory only.
  std::shared_ptr<LocalStore> store = keeping_ && keeping_->store ? keeping_->store() : nullptr;
  if (store) {
    UnsentMessage m;
    m.kind = keeping_->kind;
    m.threadId = keeping_->threadId;
    m.clientId = *row.clientId;
    m.body = row.body;
    m.thenAction = then == PostSendAction::none ? QString() : rawValue(then);
    m.createdAt = row.createdAt.value_or(QDateTime::currentDateTimeUtc());
    if (file) {
      m.fileName = file->name;
      m.fileMime = file->mime;
      m.fileData = file->data;
    }
    // Posted to the store's thread now; the queue's next job, the delivery, waits for it.
    auto write = std::make_shared<QCoro::Task<>>(store->keepUnsent(std::move(m)));
    queue.enqueue([write] { return awaitWrite(write); });
  }
  append(row, then, std::move(file));
}

void ChatOutbox::addKept(const ChatRow& row, PostSendAction then, std::optional<PendingFile> file) {
  if (row.clientId)
    append(row, then, std::move(file));
}

void ChatOutbox::forget(const QString& clientId) {
  std::shared_ptr<LocalStore> store = keeping_ && keeping_->store ? keeping_->store() : nullptr;
  if (!store)
    return;
  // The job captures the store, kind and id by value, so it needs nothing from this object when it
  // runs.
  writes_.enqueue([store, kind = keeping_->kind, clientId] { return store->dropUnsent(kind, clientId); });
}

void ChatOutbox::append(const ChatRow& row, PostSendAction then, std::optional<PendingFile> file) {
  const QString id = *row.clientId;
  rows.append(row);
  thenActions_.insert(id, then);
  if (file)
    files_.insert(id, std::move(*file));
  else
    files_.remove(id);
}

std::optional<ChatRow> ChatOutbox::row(const QString& clientId) const {
  for (const ChatRow& r : rows)
    if (r.clientId == clientId)
      return r;
  return std::nullopt;
}

// The pointer refers into rows, so it holds only until a row is added or removed.
ChatRow* ChatOutbox::find(const QString& clientId) {
  for (ChatRow& r : rows)
    if (r.clientId == clientId)
      return &r;
  return nullptr;
}

std::optional<PendingFile> ChatOutbox::file(const QString& clientId) const {
  const auto it = files_.constFind(clientId);
  return it == files_.constEnd() ? std::nullopt : std::optional<PendingFile>(*it);
}

PostSendAction ChatOutbox::thenAction(const QString& clientId) const {
  return thenActions_.value(clientId, PostSendAction::none);
}

std::optional<qint64> ChatOutbox::sentOn(const QString& clientId) const {
  const auto it = sentOn_.constFind(clientId);
  return it == sentOn_.constEnd() ? std::nullopt : std::optional<qint64>(*it);
}

// The row stays in the list, no longer pending, until settle() sees it in a read. An id that
// settle() has already dropped changes nothing and does not raise the send count.
void ChatOutbox::sent(const QString& clientId) {
  ChatRow* r = find(clientId);
  if (!r)
    return;
  r->pending = false;
  r->failed = false;
  sentOn_.insert(clientId, ++sends_);
  thenActions_.remove(clientId);
  files_.remove(clientId);
  forget(clientId);
}

QStringList ChatOutbox::failedIds() const {
  QStringList out;
  for (const ChatRow& r : rows)
    if (r.failed && r.clientId)
      out << *r.clientId;
  return out;
}

bool ChatOutbox::settle(const QSet<QString>& delivered, std::optional<qint64> readBegan) {
  QSet<QString> settled;
  for (const ChatRow& r : rows) {
    if (!r.clientId)
      continue;
    const QString& id = *r.clientId;
    if (delivered.contains(id)) {
      settled.insert(id);
      continue;
    }
    if (readBegan) {
      const auto it = sentOn_.constFind(id);
      // Example: the fifth delivery stores 5. A read that began at count 4 may have missed the
      // message, so the row stays; one that began at 5 settles it.
      if (it != sentOn_.constEnd() && *readBegan >= *it)
        settled.insert(id);
    }
  }
  if (settled.isEmpty())
    return false;
  rows.removeIf([&](const ChatRow& r) { return r.clientId && settled.contains(*r.clientId); });
  for (const QString& id : settled) {
    thenActions_.remove(id);
    files_.remove(id);
    // A row with a send count had its kept copy dropped in sent(); the others still need that
    // here.
    if (!sentOn_.remove(id))
      forget(id); // a failed row the server had after all
  }
  return true;
}

void ChatOutbox::discardFailed(const std::optional<QString>& clientId) {
  QList<qsizetype> selected;
  for (qsizetype i = 0; i < rows.size(); ++i)
    if (rows[i].failed && (!clientId || rows[i].clientId == clientId))
      selected << i;
  if (selected.isEmpty())
    return;
  for (qsizetype i : selected) {
    const ChatRow& r = rows[i];
    for (const AttachmentInfo& a : r.attachments)
      if (a.id.startsWith(QLatin1String("local:")))
        AttachmentStore::shared().discardLocal(a.id);
    if (r.clientId) {
      thenActions_.remove(*r.clientId);
      files_.remove(*r.clientId);
      forget(*r.clientId);
    }
  }
  // Removal runs from the back so the collected indexes stay valid: with 1 and 3 selected,
  // removing 1 first would shift row 3 to 2.
  for (qsizetype k = selected.size() - 1; k >= 0; --k)
    rows.removeAt(selected[k]);
}
