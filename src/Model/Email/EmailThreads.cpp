/*
 * Holds the mailbox column's state and signals a change only when a value really differs, leaving
 * the loading to the model. Typed search text passes through a debounce before it becomes the
 * applied search; a change of folder or of the applied search makes the model reload. The unread
 * count and the not-connected flag are computed on demand from the rows, the connection and the
 * applied search, so updateCounts must run after one of these changes or its signal is not sent.
 */
#include "Model/Email/EmailThreads.h"

#include "Model/Email/EmailModel.h"
#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/Text.h"

#include <QPointer>

#include <algorithm>

EmailThreads::EmailThreads(EmailModel& model) : model_(model), rows_(this) {}

EmailThreads::~EmailThreads() { stopSearch(); }

void EmailThreads::refresh() { model_.refresh(); }

void EmailThreads::loadMore() { model_.loadMore(); }

bool EmailThreads::setThreads(const QList<EmailThreadSummary>& threads) { return rows_.apply(threads); }

void EmailThreads::setNextBefore(const std::optional<QString>& cursor) {
  if (cursor == nextBefore_)
    return;
  nextBefore_ = cursor;
  emit nextBeforeChanged();
}

void EmailThreads::setLoading(bool on) {
  if (on == loading_)
    return;
  loading_ = on;
  emit loadingChanged();
}

void EmailThreads::setLoadingMore(bool on) {
  if (on == loadingMore_)
    return;
  loadingMore_ = on;
  emit loadingMoreChanged();
}

void EmailThreads::setError(const std::optional<QString>& text) {
  if (text == error_)
    return;
  error_ = text;
  emit errorChanged();
}

void EmailThreads::setFolder(EmailFolder folder) {
  if (folder == folder_)
    return;
  folder_ = folder;
  emit folderChanged();
  model_.reload();
}

void EmailThreads::setFolderRaw(const QString& raw) {
  // A word that names no folder leaves the current folder in place and loads nothing.
  if (const std::optional<EmailFolder> f = emailFolderFromRaw(raw))
    setFolder(*f);
}

void EmailThreads::setSearch(const QString& text) {
  if (text == search_)
    return;
  search_ = text;
  emit searchChanged();
  // Stops the earlier wait before its source is replaced, so only the latest text goes into force:
  // "a" then "ab" within 0.4 s applies just "ab".
  stopSearch();
  searchTask_.emplace();
  const StopToken stop = searchTask_->token();
  detach(this, QStringLiteral("email search"),
         [stop](QPointer<EmailThreads> self) { return debounceSearch(self, stop); });
}

QCoro::Task<void> EmailThreads::debounceSearch(QPointer<EmailThreads> self, StopToken stop) {
  auto sleeping = guarded(self, Clock::shared().sleep(kSearchDebounce, stop));
  const bool elapsed = co_await std::move(sleeping);
  // The sleep may have been cut short by newer text or stopSearch, or the model may be ending; the
  // search is not applied in any of these cases.
  if (!elapsed || stop.stopRequested() || self->model_.lifeToken().stopRequested())
    co_return;
  self->applySearch();
}

void EmailThreads::applySearch() {
  const QString trimmed = Text::trimSpacesAndTabs(search_);
  // Compared after trimming, so typing a space after "abc" does not reload.
  if (trimmed == appliedSearch_)
    return;
  // Stored before the reload so that appliedSearch() already returns the new text when the model
  // is called.
  appliedSearch_ = trimmed;
  model_.reload();
  model_.updateDerived();
}

void EmailThreads::stopSearch() {
  if (searchTask_)
    searchTask_->requestStop();
}

int EmailThreads::unreadCount() const {
  // A thread without a read mark is not counted; only a mark that is present and false is.
  return int(
      std::count_if(threads().begin(), threads().end(), [](const EmailThreadSummary& t) { return t.isRead == false; }));
}

bool EmailThreads::notConnected() const {
  const std::optional<MailboxConnection>& connection = model_.connection();
  // An empty list under an applied search may just mean no matches, so it does not count as not
  // connected.
  return model_.connectionChecked() && !(connection && connection->connected == true) && threads().isEmpty() &&
         appliedSearch_.isEmpty();
}

void EmailThreads::updateCounts() {
  const int unread = unreadCount();
  if (unread != lastUnread_) {
    lastUnread_ = unread;
    emit unreadCountChanged();
  }
  const bool off = notConnected();
  if (off != lastNotConnected_) {
    lastNotConnected_ = off;
    emit notConnectedChanged();
  }
}
