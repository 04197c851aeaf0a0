// Sending: a local echo at once, then the delivery (upload, then the message), one after
// another for each colleague. A failed delivery gives its text and file back to the
// composer or to the colleague's stash, and never drops a file or crosses a workspace.
#include "ColleaguesModel.h"

#include "Core/Api/ApiError.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Inbox/Display.h"
#include "Core/Localization/Digits.h"
#include "Core/Localization/ErrorText.h"
#include "Model/Thread/AttachmentStore.h"
#include "Services/Clock.h"
#include "Services/Log.h"
#include "Services/Poller.h"

#include <QUuid>

namespace {
QString localId() { return QStringLiteral("local:") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }
} // namespace

void ColleaguesModel::send() {
  const QString text = composer_.draft().trimmed();
  const std::optional<PendingFile> file = composer_.pendingFile();
  if (text.isEmpty() && !file)
    return;
  const std::optional<QString> open = openWorkspaceId();
  if (!peer_ || !inputs_.api || !inputs_.apiOwner || !open)
    return;
  const QString to = peer_->userId;
  const QString ws = *open;
  setSentCount(sentCount_ + 1);
  composer_.setDraft(QString());
  composer_.setPendingFile(std::nullopt);

  const Strings& s = strings();
  ChatRow row;
  row.id = localId();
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
    AttachmentStore::shared().setBytes(a.id, file->data);
    row.attachments.append(AttachmentInfo(a, s));
  }
  outbox_.rows.append(row);
  QList<ChatRow> shown = rows_;
  shown.append(row);
  setRows(std::move(shown));

  const std::optional<QDateTime> after = newestServerAt_;
  QPointer<ColleaguesModel> self(this);
  LumoraAPI* api = inputs_.api;
  QPointer<QObject> owner = inputs_.apiOwner;
  sending_[to].enqueue([self, api, owner, row, to, ws, text, file, after] {
    return deliver(self, api, owner, row, to, ws, text, file, after);
  });
}

QCoro::Task<void> ColleaguesModel::deliver(QPointer<ColleaguesModel> self, LumoraAPI* api, QPointer<QObject> owner,
                                           ChatRow row, QString to, QString workspaceId, QString body,
                                           std::optional<PendingFile> file, std::optional<QDateTime> after) {
  if (!owner)
    co_return;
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
    if (!owner)
      co_return;
    auto sending = api->sendTeamMessage(workspaceId, to, body, attachmentId);
    co_await std::move(sending);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    if (self)
      self->delivered(row.id, after);
    co_return;
  }
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    if (self) {
      self->deliveryFailed(row, to, workspaceId, body, file, e);
    } else {
      Log::failure(QStringLiteral("team send"), errorDescription(e));
    }
  }
}

void ColleaguesModel::delivered(const QString& rowId, const std::optional<QDateTime>& after) {
  const auto it =
      std::find_if(outbox_.rows.begin(), outbox_.rows.end(), [&](const ChatRow& r) { return r.id == rowId; });
  if (it != outbox_.rows.end()) {
    it->pending = false;
    it->time = Digits::localize(Display::clock(it->createdAt.value_or(Clock::shared().now())), strings().language());
    ++outbox_.sends;
    outbox_.sentOn.insert(rowId, TeamOutbox::Sent{outbox_.sends, after});
    QList<ChatRow> shown = rows_;
    for (ChatRow& r : shown)
      if (r.id == rowId) {
        r = *it;
        break;
      }
    setRows(std::move(shown));
  }
  kickPollers();
}

void ColleaguesModel::kickPollers() {
  if (threadPoller_)
    threadPoller_->kick();
  if (listPoller_)
    listPoller_->kick();
}

void ColleaguesModel::deliveryFailed(const ChatRow& row, const QString& to, const QString& workspaceId,
                                     const QString& body, const std::optional<PendingFile>& file,
                                     const std::exception& error) {
  Log::failure(QStringLiteral("team send"), errorDescription(error));
  const auto same = [&](const ChatRow& r) { return r.id == row.id; };
  outbox_.rows.removeIf(same);
  QList<ChatRow> shown = rows_;
  shown.removeIf(same);
  setRows(std::move(shown));
  for (const AttachmentInfo& a : row.attachments)
    if (AttachmentStore::isLocal(a.id))
      AttachmentStore::shared().discardLocal(a.id);

  const Strings& s = strings();
  QString notice = s.get(QStringLiteral("sendFailed")) + QStringLiteral(" \u2014 ") + ErrorText::of(error, s);
  const bool here = openWorkspaceId() == workspaceId && workspaceId_ == workspaceId;
  if (here) {
    giveBack(to, body, file, notice);
  } else {
    // Another workspace is open now: its composers never show this. It waits for the
    // workspace it was written in.
    Stranded& kept = stranded_[workspaceId][to];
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

void ColleaguesModel::giveBack(const QString& to, const QString& body, const std::optional<PendingFile>& file,
                               QString& notice) {
  const Strings& s = strings();
  const auto waitBehind = [&](const PendingFile& f) {
    // The composer's slot is taken: the failed file waits behind it instead of being lost.
    waiting_[to].append(f);
    notice += QLatin1Char(' ') + s.get(QStringLiteral("sendFailedFileWaits"), {{QStringLiteral("name"), f.name}});
    emit waitingFilesChanged();
  };
  if (peer_ && peer_->userId == to) {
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

void ColleaguesModel::setSentCount(int count) {
  if (count == sentCount_)
    return;
  sentCount_ = count;
  emit sentCountChanged();
}

// --- Files waiting for the composer ---

std::optional<PendingFile> ColleaguesModel::takeWaitingFile() {
  if (!peer_)
    return std::nullopt;
  const auto it = waiting_.find(peer_->userId);
  if (it == waiting_.end() || it->isEmpty())
    return std::nullopt;
  const PendingFile next = it->takeFirst();
  if (it->isEmpty())
    waiting_.erase(it);
  emit waitingFilesChanged();
  return next;
}

int ColleaguesModel::waitingFileCount() const { return peer_ ? int(waiting_.value(peer_->userId).size()) : 0; }
