/*
 * Changes a mark on the local copies of a thread, then sends it to the backend from a detached
 * coroutine. Both marks take the same path: the public method calls patch(), then starts a task
 * that holds the model through a QPointer, since the model may be gone by the time it runs. A
 * failed request makes the task call patch() again with the opposite value, while a cancelled one
 * leaves the mark as it stands.
 */
#include "Model/Email/EmailModel.h"

#include "Core/Api/LumoraAPI.h"
#include "Services/Detach.h"

// The star and read marks: changed at once, told to the backend, put back when it refuses.

void EmailModel::patch(const QString& id, const std::function<void(EmailThreadSummary&)>& change) {
  QList<EmailThreadSummary> rows = threads();
  for (EmailThreadSummary& t : rows)
    if (t.id == id) {
      change(t);
      setThreads(rows);
      break;
    }
  // The reader's detail holds its own summary of the thread, so the same change goes there too; an
  // id found in neither place changes nothing.
  if (reader_.detail() && reader_.detail()->thread && reader_.detail()->thread->id == id) {
    EmailThreadDetail d = *reader_.detail();
    change(*d.thread);
    reader_.setDetail(d);
  }
}

void EmailModel::toggleStar(const QString& id) {
  if (!ready())
    return;
  std::optional<bool> current;
  bool inList = false;
  for (const EmailThreadSummary& t : threads())
    if (t.id == id) {
      current = t.isStarred;
      inList = true;
      break;
    }
  if (!inList && reader_.detail() && reader_.detail()->thread)
    current = reader_.detail()->thread->isStarred;
  // An unset mark counts as unstarred: unset or false becomes true, and true becomes false.
  const bool starred = current != true;
  patch(id, [starred](EmailThreadSummary& t) { t.isStarred = starred; });
  const QString workspace = *inputs_.workspaceId;
  detach(this, QStringLiteral("email star"), [workspace, id, starred](QPointer<EmailModel> self) -> QCoro::Task<void> {
    return starTask(self, workspace, id, starred);
  });
}

QCoro::Task<void> EmailModel::starTask(QPointer<EmailModel> self, QString workspaceId, QString id, bool starred) {
  if (!self || self->closed())
    co_return;
  try {
    auto request = guarded(self, self->inputs_.api->setEmailStarred(workspaceId, id, starred, self->lifeToken()));
    co_await std::move(request);
    if (self->closed())
      co_return;
    // In the starred folder an unstarred thread loses its row only once the request has succeeded,
    // so a failure can still put the star back on it.
    if (self->threads_.folder() == EmailFolder::starred && !starred) {
      QList<EmailThreadSummary> rows = self->threads();
      rows.removeIf([&id](const EmailThreadSummary& t) { return t.id == id; });
      self->setThreads(rows);
    }
  } catch (const Cancelled&) {
    co_return;
  } catch (const std::exception& e) {
    if (!self || self->closed())
      co_return;
    self->log(QStringLiteral("email star"), e);
    self->patch(id, [starred](EmailThreadSummary& t) { t.isStarred = !starred; });
  }
}

void EmailModel::setRead(const QString& id, bool read) {
  if (!ready())
    return;
  patch(id, [read](EmailThreadSummary& t) { t.isRead = read; });
  // Marking the open thread unread also closes it in the reader. A failed request later flips only
  // the mark back and does not reopen the thread.
  if (!read && reader_.selectedId() == id) {
    reply_.leave(id);
    reader_.setSelectedId(std::nullopt);
    setUnsent(std::nullopt);
    reader_.setDetail(std::nullopt);
  }
  const QString workspace = *inputs_.workspaceId;
  detach(this, QStringLiteral("email read"), [workspace, id, read](QPointer<EmailModel> self) -> QCoro::Task<void> {
    return readTask(self, workspace, id, read);
  });
}

QCoro::Task<void> EmailModel::readTask(QPointer<EmailModel> self, QString workspaceId, QString id, bool read) {
  if (!self || self->closed())
    co_return;
  try {
    auto request = guarded(self, self->inputs_.api->setEmailRead(workspaceId, id, read, self->lifeToken()));
    co_await std::move(request);
  } catch (const Cancelled&) {
    co_return;
  } catch (const std::exception& e) {
    if (!self || self->closed())
      co_return;
    self->log(QStringLiteral("email read"), e);
    self->patch(id, [read](EmailThreadSummary& t) { t.isRead = !read; });
  }
}
