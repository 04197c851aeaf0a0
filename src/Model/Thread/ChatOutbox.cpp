#include "ChatOutbox.h"

#include "AttachmentStore.h"

void ChatOutbox::add(const ChatRow& row, PostSendAction then, std::optional<PendingFile> file) {
  if (!row.clientId)
    return;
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

void ChatOutbox::sent(const QString& clientId) {
  ChatRow* r = find(clientId);
  if (!r)
    return;
  r->pending = false;
  r->failed = false;
  sentOn_.insert(clientId, ++sends_);
  thenActions_.remove(clientId);
  files_.remove(clientId);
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
    sentOn_.remove(id);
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
    }
  }
  for (qsizetype k = selected.size() - 1; k >= 0; --k)
    rows.removeAt(selected[k]);
}
