#pragma once

#include "Core/Api/Records/Conversation.h"
#include "Core/Api/Records/Message.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// What the cache holds for one inbox list.
struct CachedList {
  QList<Conversation> conversations;
  std::optional<QString> etag;
  QDateTime savedAt;
};

// What the cache holds for one conversation thread, messages in creation-time order.
struct CachedThread {
  QList<Message> messages;
  std::optional<QString> cursor;
  std::optional<QDateTime> fullAt;
  bool complete = true;
};

// A message the user sent that the server does not have yet, kept so that quitting the
// application does not lose it. `kind` tells the threads apart ("conversation", "team", "email").
struct UnsentMessage {
  QString kind;
  QString threadId;
  QString clientId;
  QString body;
  QString thenAction; // what to do after sending, as sent on the wire; empty for none
  QDateTime createdAt;
  std::optional<QString> fileName;
  std::optional<QString> fileMime;
  // The private copy of the file's bytes, read back with the message; absent when the
  // message has no file or the copy is gone.
  std::optional<QByteArray> fileData;
  friend bool operator==(const UnsentMessage&, const UnsentMessage&) = default;
};

// The local SQLite copy of inbox lists and threads of one user in one workspace. A
// cache and nothing more: it never throws, a failed read answers nothing, a failed
// write is lost, and a damaged or foreign database is deleted and rebuilt. All work
// runs on the store's own thread over its one connection; callers co_await the answer
// on their own thread (one with an event loop). A read answers records decoded on the
// store's thread and shared with the caller as they are; they are freed there too.
class LocalStore {
public:
  struct Scope {
    QString userId;
    QString workspaceId;
    friend bool operator==(const Scope&, const Scope&) = default;
  };

  struct Stats {
    qint64 threads = 0;
    qint64 messages = 0;
    qint64 lists = 0;
    friend bool operator==(const Stats&, const Stats&) = default;
  };

  static constexpr int kSchemaVersion = 2;
  static constexpr int kMessagesPerThread = 1000;
  static constexpr int kThreadsKept = 300;
  static constexpr double kThreadMaxAge = 2'592'000; // 30 days
  static constexpr double kListMaxAge = 1'209'600;   // 14 days
  static constexpr qint64 kVacuumFreePages = 2048;

  // Opens nothing: the first operation creates the folders and the database.
  explicit LocalStore(Scope scope, std::optional<QString> root = std::nullopt);
  // Returns at once. The store's thread still runs what was queued (waiting callers get
  // their answers), then closes the connection and ends.
  ~LocalStore();
  LocalStore(const LocalStore&) = delete;
  LocalStore& operator=(const LocalStore&) = delete;

  const Scope& scope() const { return scope_; }
  const QString& url() const { return url_; }

  // Final: a closed store answers every later operation with nothing.
  QCoro::Task<> close();
  // close(), then deletes the database file and its companions.
  QCoro::Task<> destroy();

  // Nothing (null) when nothing is stored or the store cannot answer.
  QCoro::Task<std::shared_ptr<const CachedList>> list(QString key);
  QCoro::Task<> saveList(QString key, QList<Conversation> conversations, std::optional<QString> etag);
  // Marks the thread opened (the prune keeps the latest opened) right after handing the answer over.
  QCoro::Task<std::shared_ptr<const CachedThread>> thread(QString conversationId);
  // Keeps the last 1000 of `messages`; the thread then reads back as not complete.
  QCoro::Task<> saveThread(QString conversationId, QList<Message> messages, std::optional<QString> cursor,
                           std::optional<QDateTime> fullAt);
  QCoro::Task<> prune(QDateTime now);

  // Unsent messages are not cache: pruning and reset() leave them. keepUnsent writes the row
  // (and a private copy of the file's bytes beside the database) and answers once it is on
  // disk; a message kept again under the same kind and client id replaces the first.
  QCoro::Task<> keepUnsent(UnsentMessage message);
  // The messages of one thread, in the order they were kept.
  QCoro::Task<QList<UnsentMessage>> unsent(QString kind, QString threadId);
  // Forgets a message and deletes its file copy.
  QCoro::Task<> dropUnsent(QString kind, QString clientId);
  // Where the file copies of this store live (0700).
  QString unsentFolder() const;
  QCoro::Task<Stats> stats();
  QCoro::Task<> reset();

  // Files. Static, on the caller's thread; every file-system error is ignored and no
  // symbolic link is followed when deleting.
  static QString root(); // <cache folder>/LocalStore
  static QString folder(const QString& userId, const std::optional<QString>& root = std::nullopt);
  // First 12 bytes of SHA-256, as 24 lower-case hex digits: ids never reach a file name.
  static QString name(const QString& text);
  static void removeFiles(const QString& databasePath);
  static void removeUser(const QString& userId, const std::optional<QString>& root = std::nullopt);
  static void removeAll(const std::optional<QString>& exceptPath, const std::optional<QString>& root = std::nullopt);
  static qint64 measure(const std::optional<QString>& root = std::nullopt);

  class Engine;
  class Worker;

private:
  template <class R, class F> QCoro::Task<R> call(F fn);

  Scope scope_;
  QString url_;
  std::shared_ptr<Worker> worker_; // shared with its thread, which may outlive the store
};

size_t qHash(const LocalStore::Scope& scope, size_t seed = 0) noexcept;
