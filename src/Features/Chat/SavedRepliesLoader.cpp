/*
 * Loads saved replies after a pause, so quick typing leads to one request. Each change of chat or
 * query asks the running job to stop and starts another with its own token, which the job checks
 * after its waits. Items, failure and loaded state are set together and announced by one signal.
 */
#include "SavedRepliesLoader.h"

#include "ChatModel.h"
#include "Core/Api/JSON.h"
#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/Log.h"

SavedRepliesLoader::SavedRepliesLoader(QObject* parent) : QObject(parent) {}

SavedRepliesLoader::~SavedRepliesLoader() {
  if (job_)
    job_->requestStop();
}

void SavedRepliesLoader::setChat(ChatModel* chat) {
  if (chat == chat_)
    return;
  chat_ = chat;
  emit chatChanged();
  restart();
}

void SavedRepliesLoader::setQuery(const QString& query) {
  // The same query is ignored only once a job exists, so the first call loads even when the query
  // is still empty.
  if (query == query_ && job_)
    return;
  const bool changed = query != query_;
  query_ = query;
  if (changed)
    emit queryChanged();
  restart();
}

void SavedRepliesLoader::restart() {
  if (job_)
    job_->requestStop();
  job_.emplace();
  if (chat_)
    detach(this, QStringLiteral("saved replies"),
           [stop = job_->token()](QPointer<SavedRepliesLoader> self) { return job(self, stop); });
}

QCoro::Task<void> SavedRepliesLoader::job(QPointer<SavedRepliesLoader> self, StopToken stop) {
  auto quiet = guarded(self, Clock::shared().sleep(kQuiet, stop));
  const bool waited = co_await std::move(quiet);
  if (!waited || stop.stopRequested() || !self->chat_)
    co_return;
  QVariantList items;
  bool failed = false;
  try {
    auto load = guarded(self, self->chat_->details()->cannedResponses(self->query_));
    const QList<CannedResponse> replies = co_await std::move(load);
    for (const CannedResponse& r : replies)
      items.append(JSON::encode(r).toVariant());
  } catch (const std::exception& e) {
    // A replaced job neither logs nor shows its failure. self may be gone here, so it is tested
    // before use.
    if (!self || stop.stopRequested())
      co_return;
    Log::failure(QStringLiteral("saved replies"), QString::fromUtf8(e.what()));
    failed = true;
  }
  if (stop.stopRequested())
    co_return;
  self->items_ = items;
  self->failed_ = failed;
  self->loaded_ = true;
  emit self->itemsChanged();
}

void SavedRepliesLoader::use(int index) {
  if (chat_ && index >= 0 && index < items_.size())
    chat_->details()->useCannedReply(items_.at(index));
}
