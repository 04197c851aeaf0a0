#pragma once

#include "Core/Api/Records/Conversation.h"
#include "Core/Cache/LocalStore.h"
#include "Services/Clock.h"

#include <QDateTime>
#include <QList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// The one loader of inbox lists. Callers asking for the same list at nearly the same
// moment share one answer: a result younger than `sharedWithin` (counted from the start
// of its request) is handed out again, a running request is joined, and otherwise one
// conditional request goes out with the known ETag. Every list the server sends is
// written back to the local store of the user and workspace the loader was made for.
// Main thread only.
class ConversationLists {
public:
  // One page answer; no list means "not modified".
  struct Page {
    std::optional<QList<Conversation>> conversations;
    std::optional<QString> etag;
  };
  using FetchPage = std::function<QCoro::Task<Page>(InboxFilter filter, std::optional<QString> etag)>;
  // The open store, asked for at every use; nothing when there is none.
  using StoreSource = std::function<LocalStore*()>;

  // `scope` binds the loader to one user and workspace: a store of any other scope is
  // never read or written, so a load that outlives a sign-out cannot reach the next
  // user's cache.
  ConversationLists(LocalStore::Scope scope, FetchPage fetchPage, StoreSource store);
  ~ConversationLists();
  ConversationLists(const ConversationLists&) = delete;
  ConversationLists& operator=(const ConversationLists&) = delete;

  const LocalStore::Scope& scope() const;

  // Starts reading `filter`'s stored list now, so that the first caller finds it read (the
  // launch reads it while the shell is built); cached() and fetch() join a read still running.
  void readAhead(InboxFilter filter);
  // The last known list, from memory or the store; no request.
  QCoro::Task<std::optional<QList<Conversation>>> cached(InboxFilter filter);
  // Throws the page request's failure (ApiError, Cancelled, a decoding error).
  QCoro::Task<QList<Conversation>> fetch(InboxFilter filter, double sharedWithin);

  // `enriched`: the rows of `served`, a list this loader answered, with fields the caller
  // merged in (visitor profiles). Kept in its place while it is still the latest, so the loader
  // and the caller hold one copy; nothing happens once a newer list replaced it.
  void enrich(InboxFilter filter, const QList<Conversation>& served, const QList<Conversation>& enriched);

  // Lists from requests started before `at` are stale (realtime events, reconcile).
  void invalidate(const QDateTime& at = Clock::shared().now());
  QDateTime invalidatedAt() const;
  // Forgets every list held in memory (the user cleared the local cache).
  void forgetLists();

  static QString key(InboxFilter filter); // "list:" + raw value

  struct State;

private:
  std::shared_ptr<State> s_;
};
