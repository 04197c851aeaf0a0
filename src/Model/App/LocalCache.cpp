/*
 * Holds the on-disk store and the conversation lists of the open workspace, and purges the memory
 * caches registered with it. open() ties store and lists to one user and one workspace; close()
 * drops them. Slow store work is detached and shares ownership of the store, so it can finish
 * after the cache has moved on to another one. clear() empties the disk first, then memory, and
 * then has the listeners reload.
 */
#include "Model/App/LocalCache.h"

#include "Model/App/AppModel.h"
#include "Platform/MemoryMonitor.h"
#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/FileCache.h"
#include "Services/Log.h"
#include "Services/Preferences.h"

#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

namespace {

QCoro::Task<ConversationLists::Page> fetchPage(QPointer<AppModel> app, QString workspaceId, InboxFilter filter,
                                               std::optional<QString> etag) {
  // Throws instead of returning an empty page, which would read as a list without conversations.
  if (!app)
    throw Cancelled();
  auto request = app->api().conversations(workspaceId, filter, etag);
  LumoraAPI::ConversationList answer = co_await std::move(request);
  co_return ConversationLists::Page{std::move(answer.conversations), std::move(answer.etag)};
}

// Prunes first, so the logged numbers are those of what is left.
QCoro::Task<void> pruneAndCount(std::shared_ptr<LocalStore> store) {
  auto prune = store->prune(Clock::shared().now());
  co_await std::move(prune);
  auto counting = store->stats();
  const LocalStore::Stats stats = co_await std::move(counting);
  Log::write(QStringLiteral("[store] open threads=%1 messages=%2 lists=%3")
                 .arg(stats.threads)
                 .arg(stats.messages)
                 .arg(stats.lists));
}

// The parameter keeps the store alive until its close has finished, although the cache has let go
// of it.
QCoro::Task<void> closeStore(std::shared_ptr<LocalStore> store) {
  auto closing = store->close();
  co_await std::move(closing);
}

} // namespace

LocalCache::LocalCache(AppModel& app) : QObject(&app), app_(app) {}

LocalCache::~LocalCache() {
  if (upkeep_)
    upkeep_->requestStop();
}

std::optional<QString> LocalCache::rememberedOwner() {
  const QVariant v = settingsStore()->value(QString::fromLatin1(ownerKey));
  // An empty value counts as no owner, so no store is opened under an empty user id.
  if (!v.isValid() || v.toString().isEmpty())
    return std::nullopt;
  return v.toString();
}

void LocalCache::rememberOwner(const QString& userId) {
  settingsStore()->setValue(QString::fromLatin1(ownerKey), userId);
}

void LocalCache::forgetOwner() { settingsStore()->remove(QString::fromLatin1(ownerKey)); }

void LocalCache::open(std::optional<InboxFilter> readFirst) {
  close();
  const std::optional<Workspace>& workspace = app_.workspace()->workspace();
  if (!workspace)
    return;
  const QString w = workspace->id;
  std::optional<QString> owner;
  if (const std::optional<User>& user = app_.session()->user())
    owner = user->id;
  else
    owner = rememberedOwner();
  // With neither a session user nor a remembered owner there is no store. The lists are still
  // built, with an empty user id, and their store lambda gives null.
  if (owner)
    store_ = std::make_shared<LocalStore>(LocalStore::Scope{*owner, w});
  QPointer<AppModel> app(&app_);
  QPointer<LocalCache> self(this);
  lists_ = std::make_unique<ConversationLists>(
      LocalStore::Scope{owner.value_or(QString()), w},
      [app, w](InboxFilter filter, std::optional<QString> etag) { return fetchPage(app, w, filter, std::move(etag)); },
      [self, w]() -> LocalStore* {
        // A loader never writes into the store of another workspace.
        if (!self || !self->store_ || self->store_->scope().workspaceId != w)
          return nullptr;
        return self->store_.get();
      });
  if (readFirst)
    lists_->readAhead(*readFirst);
  if (store_) {
    detach(this, QStringLiteral("store upkeep"),
           [store = store_](QPointer<LocalCache>) { return pruneAndCount(store); });
    emit openChanged();
  }
}

void LocalCache::close() {
  // The lists go before the store, since they reach it through their lambda.
  lists_.reset();
  if (!store_)
    return;
  // Nothing waits for the close: it runs behind the work already queued on the store.
  detach(this, QStringLiteral("store close"),
         [store = std::move(store_)](QPointer<LocalCache>) { return closeStore(store); });
  store_.reset();
  emit openChanged();
}

QCoro::Task<void> LocalCache::clear() {
  QPointer<LocalCache> self(this);
  clearing_ = true;
  emit clearingChanged();
  // A reference of its own keeps this store alive across the awaits, even if the workspace is
  // closed meanwhile.
  const std::shared_ptr<LocalStore> open = store_;
  // The open store's file is spared by removeAll() because it is in use; reset() empties it
  // afterwards.
  const std::optional<QString> keep = open ? std::optional<QString>(open->url()) : std::nullopt;
  // Deleting files can be slow, so it runs on the thread pool and not on the calling thread.
  QFuture<void> files = QtConcurrent::run([keep] {
    FileCache::clear();
    LocalStore::removeAll(keep);
  });
  co_await std::move(files);
  if (open) {
    auto reset = open->reset();
    co_await std::move(reset);
  }
  if (!self)
    co_return;
  // Comes after the disk has been emptied, so a memory cache cannot fill itself again from files
  // that are about to go.
  purgeMemoryCaches(PurgeReason::cacheCleared);
  if (lists_) {
    lists_->forgetLists();
    lists_->invalidate(Clock::shared().now());
  }
  app_.live()->reconcile(QStringLiteral("cache cleared"));
  clearing_ = false;
  emit clearingChanged();
}

void LocalCache::startUpkeep(MemoryMonitor* monitor) {
  if (upkeep_)
    upkeep_->requestStop();
  // A new stop source replaces the old one, whose loop was told to stop just above; the two loops
  // do not share a token.
  upkeep_.emplace();
  detach(this, QStringLiteral("file cache upkeep"),
         [stop = upkeep_->token()](QPointer<LocalCache>) { return trimLoop(stop); });
  // Without this, passing the same monitor again would connect it twice and purge twice per
  // warning.
  if (monitor_)
    disconnect(monitor_, nullptr, this, nullptr);
  monitor_ = monitor;
  if (monitor)
    connect(monitor, &MemoryMonitor::lowMemory, this, [this] { purgeMemoryCaches(PurgeReason::memoryPressure); });
}

// Waits before it trims, so the first trim comes one kTrimInterval after the start. A wait that is
// not due, or a stop request, ends the loop.
QCoro::Task<void> LocalCache::trimLoop(StopToken stop) {
  for (;;) {
    auto wait = Clock::shared().sleep(kTrimInterval, stop);
    const bool due = co_await std::move(wait);
    if (!due || stop.stopRequested())
      co_return;
    FileCache::trimInBackground();
  }
}

// There is no call to unregister: the owner's QPointer marks the entry's life, and the next purge
// after the owner's death removes it.
void LocalCache::registerMemoryCache(QObject* owner, Purge purge) {
  caches_.emplace(nextCache_++, std::make_pair(QPointer<QObject>(owner), std::move(purge)));
}

void LocalCache::purgeMemoryCaches(PurgeReason reason) {
  for (auto it = caches_.begin(); it != caches_.end();) {
    if (!it->second.first) {
      // erase() returns the following entry, so this branch must not advance the iterator again.
      it = caches_.erase(it);
      continue;
    }
    it->second.second(reason);
    ++it;
  }
}
