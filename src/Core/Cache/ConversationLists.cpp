#include "Core/Cache/ConversationLists.h"

#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/StopToken.h"

#include <exception>
#include <map>
#include <vector>

namespace {

struct Latest {
  QList<Conversation> list;
  std::optional<QString> etag;
  QDateTime at; // start of the request that produced it
};

struct Load {
  QDateTime startedAt;
  bool done = false;
  QList<Conversation> result;
  std::exception_ptr error;
  std::vector<WakeUp> waiters;
};

// A read of the store started before anyone asked for the list.
struct StoreRead {
  bool done = false;
  std::vector<WakeUp> waiters;
};

QCoro::Task<QList<Conversation>> awaitLoad(std::shared_ptr<Load> load) {
  if (!load->done) {
    WakeUp wake;
    load->waiters.push_back(wake);
    co_await wake;
  }
  if (load->error)
    std::rethrow_exception(load->error);
  // A copy on purpose: QCoro's co_return moves from a non-const lvalue, and every
  // waiter needs the result.
  co_return QList<Conversation>(load->result);
}

} // namespace

struct ConversationLists::State {
  LocalStore::Scope scope;
  FetchPage fetchPage;
  StoreSource storeSource;
  std::map<InboxFilter, std::shared_ptr<Load>> inFlight;
  std::map<InboxFilter, Latest> latest;
  // Lists read from the store and no server answer yet: the next request's known list and
  // ETag, so the launch reads and decodes the stored list once, and every holder of it shares
  // that one copy.
  std::map<InboxFilter, Latest> stored;
  std::map<InboxFilter, std::shared_ptr<StoreRead>> readsAhead;
  int forgotten = 0; // times the lists were forgotten
  QDateTime invalidatedAt = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);

  LocalStore* store() const {
    LocalStore* s = storeSource ? storeSource() : nullptr;
    return s && s->scope() == scope ? s : nullptr;
  }
};

namespace {

using State = ConversationLists::State;

// The list held for `filter`: the server's latest, else what the store gave.
const Latest* held(const State& s, InboxFilter filter) {
  if (auto it = s.latest.find(filter); it != s.latest.end())
    return &it->second;
  if (auto it = s.stored.find(filter); it != s.stored.end())
    return &it->second;
  return nullptr;
}

// Keeps what the store answers unless a server answer landed meanwhile (newer) or the lists
// were forgotten since the read began.
void keepStored(State& s, InboxFilter filter, int forgotten, const std::shared_ptr<const CachedList>& stored) {
  if (stored && !s.latest.count(filter) && forgotten == s.forgotten)
    s.stored[filter] = Latest{stored->conversations, stored->etag, {}};
}

QCoro::Task<> runReadAhead(std::weak_ptr<State> weak, InboxFilter filter, std::shared_ptr<StoreRead> ahead) {
  if (std::shared_ptr<State> s = weak.lock()) {
    if (LocalStore* store = s->store()) {
      const int forgotten = s->forgotten;
      auto reading = store->list(ConversationLists::key(filter));
      std::shared_ptr<const CachedList> stored = co_await std::move(reading);
      // Read ahead of the store's upkeep: a list its prune is about to drop is not shown.
      if (stored && double(stored->savedAt.msecsTo(Clock::shared().now())) / 1000.0 > LocalStore::kListMaxAge)
        stored.reset();
      keepStored(*s, filter, forgotten, stored);
    }
    if (auto it = s->readsAhead.find(filter); it != s->readsAhead.end() && it->second == ahead)
      s->readsAhead.erase(it);
  }
  ahead->done = true;
  std::vector<WakeUp> waiters = std::move(ahead->waiters);
  for (const WakeUp& w : waiters)
    w.fire();
}

// True when a read ahead of `filter` has answered: what it found is in `stored` (or nothing was
// stored), so the store need not be asked again.
QCoro::Task<bool> awaitReadAhead(std::shared_ptr<State> s, InboxFilter filter) {
  const auto it = s->readsAhead.find(filter);
  if (it == s->readsAhead.end())
    co_return false;
  const std::shared_ptr<StoreRead> ahead = it->second;
  if (!ahead->done) {
    WakeUp wake;
    ahead->waiters.push_back(wake);
    co_await wake;
  }
  co_return true;
}

QCoro::Task<QList<Conversation>> read(std::shared_ptr<State> s, InboxFilter filter, QDateTime startedAt) {
  const QString key = ConversationLists::key(filter);
  std::optional<Latest> known;
  if (const Latest* kept = held(*s, filter)) {
    known = *kept;
  } else {
    auto ahead = awaitReadAhead(s, filter);
    const bool readAhead = co_await std::move(ahead);
    if (const Latest* kept = held(*s, filter)) {
      known = *kept;
    } else if (LocalStore* store = readAhead ? nullptr : s->store()) {
      auto reading = store->list(key);
      if (std::shared_ptr<const CachedList> stored = co_await std::move(reading))
        known = Latest{stored->conversations, stored->etag, {}};
    }
  }

  std::optional<QString> etag;
  if (known)
    etag = known->etag;
  auto pending = s->fetchPage(filter, etag);
  ConversationLists::Page page = co_await std::move(pending);
  if (!page.conversations && !known) {
    auto plain = s->fetchPage(filter, std::nullopt);
    page = co_await std::move(plain);
  }

  QList<Conversation> list = page.conversations ? *page.conversations : known ? known->list : QList<Conversation>{};

  // A request started later has landed already: answer, but change nothing.
  if (auto it = s->latest.find(filter); it != s->latest.end() && it->second.at > startedAt)
    co_return list;
  s->latest[filter] = Latest{list, page.etag, startedAt};
  s->stored.erase(filter);
  if (page.conversations) {
    if (LocalStore* store = s->store()) {
      auto saving = store->saveList(key, list, page.etag);
      co_await std::move(saving);
    }
  }
  co_return list;
}

// Runs one load to its end, whoever still waits for it.
QCoro::Task<> runLoad(std::weak_ptr<State> weak, InboxFilter filter, std::shared_ptr<Load> load) {
  std::shared_ptr<State> s = weak.lock();
  try {
    if (!s)
      throw Cancelled();
    auto reading = read(s, filter, load->startedAt);
    load->result = co_await std::move(reading);
  } catch (...) {
    load->error = std::current_exception();
  }
  load->done = true;
  if (s) {
    if (auto it = s->inFlight.find(filter); it != s->inFlight.end() && it->second == load)
      s->inFlight.erase(it);
  }
  std::vector<WakeUp> waiters = std::move(load->waiters);
  for (const WakeUp& w : waiters)
    w.fire();
}

QCoro::Task<QList<Conversation>> fetchFrom(std::shared_ptr<State> s, InboxFilter filter, double sharedWithin) {
  const QDateTime now = Clock::shared().now();
  if (auto it = s->latest.find(filter); it != s->latest.end()) {
    const Latest& l = it->second;
    if (l.at > s->invalidatedAt && double(l.at.msecsTo(now)) / 1000.0 < sharedWithin)
      co_return QList<Conversation>(l.list);
  }
  if (auto it = s->inFlight.find(filter); it != s->inFlight.end() && it->second->startedAt >= s->invalidatedAt) {
    std::shared_ptr<Load> joined = it->second;
    auto joining = awaitLoad(joined);
    co_return co_await std::move(joining);
  }
  auto load = std::make_shared<Load>();
  load->startedAt = now;
  s->inFlight[filter] = load; // an older load keeps running for its own callers
  detach(s, QStringLiteral("list load"),
         [filter, load](std::weak_ptr<State> weak) { return runLoad(std::move(weak), filter, load); });
  auto waiting = awaitLoad(load);
  co_return co_await std::move(waiting);
}

QCoro::Task<std::optional<QList<Conversation>>> cachedFrom(std::shared_ptr<State> s, InboxFilter filter) {
  if (const Latest* kept = held(*s, filter))
    co_return QList<Conversation>(kept->list); // a copy: co_return would move from it
  auto ahead = awaitReadAhead(s, filter);
  if (co_await std::move(ahead)) {
    if (const Latest* kept = held(*s, filter))
      co_return QList<Conversation>(kept->list);
    co_return std::nullopt;
  }
  LocalStore* store = s->store();
  if (!store)
    co_return std::nullopt;
  const int forgotten = s->forgotten;
  auto reading = store->list(ConversationLists::key(filter));
  std::shared_ptr<const CachedList> stored = co_await std::move(reading);
  if (!stored)
    co_return std::nullopt;
  keepStored(*s, filter, forgotten, stored);
  co_return stored->conversations;
}

} // namespace

ConversationLists::ConversationLists(LocalStore::Scope scope, FetchPage fetchPage, StoreSource store)
    : s_(std::make_shared<State>()) {
  s_->scope = std::move(scope);
  s_->fetchPage = std::move(fetchPage);
  s_->storeSource = std::move(store);
}

ConversationLists::~ConversationLists() = default;

const LocalStore::Scope& ConversationLists::scope() const { return s_->scope; }

QString ConversationLists::key(InboxFilter filter) { return QStringLiteral("list:") + rawValue(filter); }

void ConversationLists::readAhead(InboxFilter filter) {
  if (s_->latest.count(filter) || s_->stored.count(filter) || s_->readsAhead.count(filter) || !s_->store())
    return;
  auto ahead = std::make_shared<StoreRead>();
  s_->readsAhead[filter] = ahead;
  detach(s_, QStringLiteral("list read ahead"),
         [filter, ahead](std::weak_ptr<State> weak) { return runReadAhead(std::move(weak), filter, ahead); });
}

QCoro::Task<std::optional<QList<Conversation>>> ConversationLists::cached(InboxFilter filter) {
  return cachedFrom(s_, filter);
}

QCoro::Task<QList<Conversation>> ConversationLists::fetch(InboxFilter filter, double sharedWithin) {
  return fetchFrom(s_, filter, sharedWithin);
}

void ConversationLists::enrich(InboxFilter filter, const QList<Conversation>& served,
                               const QList<Conversation>& enriched) {
  const auto it = s_->latest.find(filter);
  if (it != s_->latest.end() && it->second.list.isSharedWith(served) && enriched.size() == served.size())
    it->second.list = enriched;
}

void ConversationLists::invalidate(const QDateTime& at) { s_->invalidatedAt = at; }

QDateTime ConversationLists::invalidatedAt() const { return s_->invalidatedAt; }

void ConversationLists::forgetLists() {
  s_->latest.clear();
  s_->stored.clear();
  s_->readsAhead.clear(); // what a running one finds is dropped
  ++s_->forgotten;
}
