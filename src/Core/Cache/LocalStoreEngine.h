#pragma once

// The store's database side. Everything here runs on the store's own thread only.

#include "Core/Cache/LocalStore.h"
#include "Core/Cache/Sqlite.h"

#include <functional>
#include <initializer_list>

// A value bound to a statement parameter.
struct Bind {
  enum class Kind : quint8 { text, real, integer, blob, null };
  Kind kind = Kind::null;
  QByteArray bytes; // text as UTF-8, or the blob
  double real = 0;
  qint64 integer = 0;

  static Bind text(const QString& v) { return {Kind::text, v.toUtf8(), 0, 0}; }
  static Bind text(const std::optional<QString>& v) { return v ? text(*v) : null(); }
  static Bind number(double v) { return {Kind::real, {}, v, 0}; }
  static Bind number(const std::optional<double>& v) { return v ? number(*v) : null(); }
  static Bind integerValue(qint64 v) { return {Kind::integer, {}, 0, v}; }
  static Bind blob(QByteArray v) { return {Kind::blob, std::move(v), 0, 0}; }
  static Bind null() { return {}; }
};

class LocalStore::Engine {
public:
  explicit Engine(QString path) : path_(std::move(path)) {}

  void close();
  void destroy();

  // `now`: seconds since 1970, when the caller asked.
  std::optional<CachedList> list(const QString& key);
  void saveList(const QString& key, const QList<Conversation>& conversations, const std::optional<QString>& etag,
                double now);
  // Reads only: the opening time is written by markOpened(), after the answer went back.
  std::optional<CachedThread> thread(const QString& conversationId);
  void markOpened(const QString& conversationId, double now);
  void saveThread(const QString& conversationId, const QList<Message>& messages, const std::optional<QString>& cursor,
                  const std::optional<QDateTime>& fullAt, double now);
  void prune(const QDateTime& now);
  void keepUnsent(const UnsentMessage& message);
  QList<UnsentMessage> unsent(const QString& kind, const QString& threadId);
  void dropUnsent(const QString& kind, const QString& clientId);
  // The folder beside the database that holds the file copies of unsent messages.
  static QString unsentFolder(const QString& databasePath);
  Stats stats();
  void reset();
  // Hands back the connection's cached pages (a large read's, once its rows are decoded).
  void releaseCache();

private:
  struct Rows {
    bool prepared = false;
    int count = 0;
  };

  sqlite3* connection();
  Sqlite::Connection openOnce();
  bool create(sqlite3* db);
  Sqlite::Statement prepare(sqlite3* db, const char* sql, std::initializer_list<Bind> binds);
  void bind(const Sqlite::Statement& stmt, std::initializer_list<Bind> binds);
  // One step of a write; a failure is noted and fails the running transaction.
  void step(sqlite3* db, const Sqlite::Statement& stmt);
  void transaction(sqlite3* db, const std::function<void()>& body);
  void noteFailure(sqlite3* db);
  void write(sqlite3* db, const char* sql, std::initializer_list<Bind> binds);
  Rows read(sqlite3* db, const char* sql, std::initializer_list<Bind> binds,
            const std::function<void(const Sqlite::Statement&)>& row);
  void deleteThread(sqlite3* db, const QString& conversationId);
  QString unsentFile(const QString& kind, const QString& clientId) const;

  QString path_;
  Sqlite::Connection db_;
  bool closed_ = false;
  bool damaged_ = false;
  int lastCode_ = 0;
  bool failedInTransaction_ = false;
};
