#pragma once

#include "Core/Api/Records/Message.h"
#include "Core/Cache/LocalStore.h"
#include "Services/Clock.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The open conversation's thread as the owner keeps it: messages from the cache, whole
// and delta reads and realtime pushes merged by id with fixed precedence, and the choice
// between a whole read and a delta for every fetch. A plain value with no input or
// output of its own; used on the main thread only.
struct ThreadSync {
  // What to fetch: with a cursor only what changed since it, without one the whole thread.
  struct Request {
    std::optional<QString> cursor;
  };

  static constexpr double kWholeReadEvery = 3600; // seconds

  QList<Message> messages; // always in inThreadOrder, one per id
  std::optional<QString> cursor;
  std::optional<QDateTime> fullAt;
  bool hasServerData = false;
  bool fromCache = false;
  bool wholeReadDue = true;
  bool fetching = false;
  QHash<QString, Message> arrivedDuringFetch;

  // Once, at opening. Never overrides what the server said. True when the cache had messages.
  bool applyCached(const CachedThread& cached);
  Request beginFetch(const QDateTime& now = Clock::shared().now());
  // Any page type with `messages`, `isDelta` and `cursor` (the thread read's answer).
  template <class Page> bool applyResponse(const Page& page, const QDateTime& now = Clock::shared().now()) {
    return applyPage(page.messages, page.isDelta, page.cursor, now);
  }
  // True when `messages` changed.
  bool applyPage(const QList<Message>& pageMessages, bool isDelta, const std::optional<QString>& pageCursor,
                 const QDateTime& now);

  // Stored and incoming merged by id, in display order. With fillMissing (realtime
  // copies, the cache under memory) a copy without updatedAt never replaces a dated one
  // and missing sender name, avatar and attachments are kept or borrowed.
  static QList<Message> merge(const QList<Message>& stored, const QList<Message>& incoming, bool fillMissing);
  // The same merge into `thread` itself: a thread that nothing else shares is edited in place,
  // without a copy. True when it changed (a message added, or one that now differs).
  static bool mergeInto(QList<Message>& thread, const QList<Message>& incoming, bool fillMissing);
  // Creation time (none: the distant past), then id.
  static bool inThreadOrder(const Message& a, const Message& b);

private:
  static std::optional<bool> mergeIntoThread(QList<Message>& thread, const QList<Message>& incoming, bool fillMissing);
};
