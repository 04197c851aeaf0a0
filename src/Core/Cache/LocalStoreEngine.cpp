/*
 * Keeps cached lists, threads and unsent messages in a SQLite database, with copies of unsent
 * attachments in a folder beside it. An operation that needs the database first calls
 * connection(), which opens, creates, migrates or rebuilds it on demand and gives null when it
 * can't; the operation then does nothing or answers empty. Statement failures reach noteFailure,
 * which records lastCode_ and damaged_ for connection() to act on. Writes that belong together run
 * inside transaction(), where one failed write undoes them all. Nothing here locks, so only one
 * thread at a time may use an engine.
 */
#include "Core/Cache/LocalStoreEngine.h"

#include "Core/Api/JSON.h"
#include "Services/Log.h"
#include "Services/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <unistd.h>

namespace {

// NOMUTEX leaves the connection without a mutex of its own, so two threads must not use it at the
// same time.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX; // 0x8006
// SQLite retries a lock for up to this long before reporting SQLITE_BUSY, and the calling thread
// is held up meanwhile.
constexpr int kBusyTimeoutMs = 2000;

// user_version comes last: if the script is cut short, the version stays 0 and a later open can
// run it again, which IF NOT EXISTS allows. There is no BEGIN because SQLite can't switch to WAL
// inside a transaction. The WAL mode is stored in the file, so later opens needn't set it.
constexpr const char* kSchema = "PRAGMA journal_mode = WAL;\n"
                                "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT);\n"
                                "CREATE TABLE IF NOT EXISTS lists (key TEXT PRIMARY KEY, json BLOB NOT NULL, etag "
                                "TEXT, saved_at REAL NOT NULL);\n"
                                "CREATE TABLE IF NOT EXISTS threads (conversation_id TEXT PRIMARY KEY, cursor TEXT, "
                                "full_at REAL,\n"
                                "  complete INTEGER NOT NULL DEFAULT 1, opened_at REAL NOT NULL);\n"
                                "CREATE TABLE IF NOT EXISTS messages (id TEXT PRIMARY KEY, conversation_id TEXT NOT "
                                "NULL,\n"
                                "  created_at REAL NOT NULL, updated_at REAL NOT NULL, json BLOB NOT NULL);\n"
                                "CREATE TABLE IF NOT EXISTS unsent (kind TEXT NOT NULL, thread_id TEXT NOT NULL,\n"
                                "  client_id TEXT NOT NULL, body TEXT NOT NULL, then_action TEXT NOT NULL,\n"
                                "  created_at REAL NOT NULL, file_name TEXT, file_mime TEXT, PRIMARY KEY (kind, "
                                "client_id));\n"
                                "CREATE INDEX IF NOT EXISTS messages_by_thread ON messages (conversation_id, "
                                "created_at);\n"
                                "PRAGMA user_version = 2;\n";

// Version 1 kept no unsent messages.
constexpr const char* kFrom1 = "BEGIN;\n"
                               "CREATE TABLE IF NOT EXISTS unsent (kind TEXT NOT NULL, thread_id TEXT NOT NULL,\n"
                               "  client_id TEXT NOT NULL, body TEXT NOT NULL, then_action TEXT NOT NULL,\n"
                               "  created_at REAL NOT NULL, file_name TEXT, file_mime TEXT, PRIMARY KEY (kind, "
                               "client_id));\n"
                               "PRAGMA user_version = 2;\n"
                               "COMMIT;\n";

// Extended codes keep the primary code in the low byte: 517 (SQLITE_BUSY_SNAPSHOT) & 0xff is 5,
// SQLITE_BUSY.
int primary(int code) { return code & 0xff; }
bool isBusy(int code) { return primary(code) == SQLITE_BUSY || primary(code) == SQLITE_LOCKED; }

double seconds(const QDateTime& t) { return double(t.toMSecsSinceEpoch()) / 1000.0; }
// Rounds instead of truncating, because a stored time multiplied by 1000 can land just below the
// whole millisecond and would lose one.
QDateTime fromSeconds(double s) { return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(s * 1000.0)), Qt::UTC); }

// An empty result means the value was neither array nor object, and callers then skip the write.
// An empty array still gives "[]".
QByteArray compact(const QJsonValue& v) {
  if (v.isArray())
    return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
  if (v.isObject())
    return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
  return {};
}

} // namespace

// ---- machinery

void LocalStore::Engine::noteFailure(sqlite3* db) {
  // SQLite keeps only the latest call's error, so this has to run before anything else uses the
  // connection.
  lastCode_ = sqlite3_extended_errcode(db);
  const int code = primary(sqlite3_errcode(db));
  switch (code) {
  case SQLITE_BUSY:
  case SQLITE_LOCKED:
    Log::write(QStringLiteral("[store] busy"));
    break;
  case SQLITE_CORRUPT:
  case SQLITE_NOTADB:
    Log::write(QStringLiteral("[store] damaged (code %1), rebuilding").arg(code));
    // Only a flag, since the caller may still hold a statement on this connection. The next
    // connection() call closes it and removes the files.
    damaged_ = true;
    break;
  case SQLITE_FULL:
    Log::write(QStringLiteral("[store] disk full, write skipped"));
    break;
  default:
    Log::write(QStringLiteral("[store] sqlite code %1").arg(code));
    break;
  }
}

// An empty statement means the failure is already noted. failedInTransaction_ is not touched here,
// so a caller inside a transaction must set it, as write() does.
Sqlite::Statement LocalStore::Engine::prepare(sqlite3* db, const char* sql, std::initializer_list<Bind> binds) {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  Sqlite::Statement stmt(raw);
  if (rc != SQLITE_OK || !stmt) {
    noteFailure(db);
    return {};
  }
  bind(stmt, binds);
  return stmt;
}

void LocalStore::Engine::bind(const Sqlite::Statement& stmt, std::initializer_list<Bind> binds) {
  sqlite3_stmt* raw = stmt.get();
  // Parameters are numbered from 1, so binds must follow the order of the question marks.
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the Bind values may be gone by the time the
  // statement is stepped.
  int i = 1;
  for (const Bind& b : binds) {
    switch (b.kind) {
    case Bind::Kind::text:
      sqlite3_bind_text(raw, i, b.bytes.constData(), int(b.bytes.size()), SQLITE_TRANSIENT);
      break;
    case Bind::Kind::real:
      sqlite3_bind_double(raw, i, b.real);
      break;
    case Bind::Kind::integer:
      sqlite3_bind_int64(raw, i, b.integer);
      break;
    case Bind::Kind::blob:
      // A zero-length blob, never NULL: the json columns are NOT NULL.
      sqlite3_bind_blob(raw, i, b.bytes.isEmpty() ? "" : b.bytes.constData(), int(b.bytes.size()), SQLITE_TRANSIENT);
      break;
    case Bind::Kind::null:
      sqlite3_bind_null(raw, i);
      break;
    }
    ++i;
  }
}

void LocalStore::Engine::step(sqlite3* db, const Sqlite::Statement& stmt) {
  const int rc = sqlite3_step(stmt.get());
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    failedInTransaction_ = true;
    noteFailure(db);
  }
}

// Outside transaction() each call commits on its own. A failure flag set there has no effect,
// because the next transaction clears it.
void LocalStore::Engine::write(sqlite3* db, const char* sql, std::initializer_list<Bind> binds) {
  Sqlite::Statement stmt = prepare(db, sql, binds);
  if (!stmt) {
    failedInTransaction_ = true;
    return;
  }
  step(db, stmt);
}

// An error partway is noted, but rows already passed to the callback stay delivered and counted.
// Callers that must not use part of a damaged result check damaged_ afterwards.
LocalStore::Engine::Rows LocalStore::Engine::read(sqlite3* db, const char* sql, std::initializer_list<Bind> binds,
                                                  const std::function<void(const Sqlite::Statement&)>& row) {
  Rows rows;
  Sqlite::Statement stmt = prepare(db, sql, binds);
  if (!stmt)
    return rows;
  rows.prepared = true;
  int rc = sqlite3_step(stmt.get());
  while (rc == SQLITE_ROW) {
    row(stmt);
    ++rows.count;
    rc = sqlite3_step(stmt.get());
  }
  if (rc != SQLITE_DONE)
    noteFailure(db);
  return rows;
}

// IMMEDIATE takes the write lock at the start, so a busy database is found before body runs, and
// body is then skipped. A failed write doesn't stop body: later writes still run and are undone
// with the rest. Calls must not nest, as SQLite refuses a BEGIN inside a transaction. The caller
// gets no result.
void LocalStore::Engine::transaction(sqlite3* db, const std::function<void()>& body) {
  failedInTransaction_ = false;
  {
    Sqlite::Statement begin = prepare(db, "BEGIN IMMEDIATE", {});
    if (!begin) {
      failedInTransaction_ = true;
      return;
    }
    if (sqlite3_step(begin.get()) != SQLITE_DONE) {
      failedInTransaction_ = true;
      noteFailure(db);
      return;
    }
  }
  body();
  if (!failedInTransaction_) {
    Sqlite::Statement commit = prepare(db, "COMMIT", {});
    if (commit && sqlite3_step(commit.get()) == SQLITE_DONE) {
      failedInTransaction_ = false;
      return;
    }
    if (commit)
      noteFailure(db);
    failedInTransaction_ = true;
  }
  // Reached when a write in body or the COMMIT failed. Without it the connection would stay inside
  // the open transaction and the next BEGIN would fail.
  if (Sqlite::Statement rollback = prepare(db, "ROLLBACK", {})) {
    if (sqlite3_step(rollback.get()) != SQLITE_DONE)
      noteFailure(db);
  }
  failedInTransaction_ = false;
}

bool LocalStore::Engine::create(sqlite3* db) {
  // File copies left by a database that was rebuilt belong to no message any more.
  Paths::removeNoFollow(QFile::encodeName(unsentFolder(path_)));
  const int rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    // Lets connection() tell a locked database, which it leaves alone, from one to rebuild.
    lastCode_ = rc;
    return false;
  }
  return true;
}

// Makes one attempt at a usable connection. If it comes back empty with a busy lastCode_,
// connection() keeps the files; with any other code it deletes them and tries once more.
Sqlite::Connection LocalStore::Engine::openOnce() {
  // Cleared so that a busy code from an earlier call can't pass for the outcome of this attempt.
  lastCode_ = 0;
  if (!Paths::makePrivateFolder(QFileInfo(path_).absolutePath()))
    return {};
  const QByteArray file = QFile::encodeName(path_);
  // SQLite creates its files 0644 and gives the -wal and -shm files the database's mode:
  // an empty file made first, for the user alone, is a new database to it.
  const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0)
    ::close(fd);
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(file.constData(), &raw, kOpenFlags, nullptr);
  Sqlite::Connection db(raw);
  if (rc != SQLITE_OK)
    return {}; // the handle, if any, closes here
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);

  // Starts as a failure, so a check that returns no row doesn't count as passed. A sound database
  // answers with the single row "ok".
  QString check = QStringLiteral("fail");
  read(db.get(), "PRAGMA quick_check", {},
       [&](const Sqlite::Statement& s) { check = s.isNull(0) ? QStringLiteral("fail") : s.text(0); });
  // The check read every page into the cache; none of them is wanted for itself.
  sqlite3_db_release_memory(db.get());
  qint64 version = -1;
  {
    Sqlite::Statement stmt = prepare(db.get(), "PRAGMA user_version", {});
    if (stmt) {
      int step = sqlite3_step(stmt.get());
      if (step != SQLITE_ROW && step != SQLITE_DONE)
        noteFailure(db.get());
      while (step == SQLITE_ROW) {
        version = stmt.integer(0);
        step = sqlite3_step(stmt.get());
        if (step != SQLITE_ROW && step != SQLITE_DONE)
          noteFailure(db.get());
      }
    }
  }

  if (check == QLatin1String("ok") && !damaged_) {
    // SQLite reports version 0 for a new, empty file, and also for one whose schema script never
    // reached its last line.
    if (version == 0) {
      if (create(db.get()))
        return db;
      return {};
    }
    // Both scripts set user_version to 2, so kSchemaVersion has to match them; otherwise the next
    // open would fall through to a rebuild.
    if (version == kSchemaVersion)
      return db;
    if (version == 1) {
      if (sqlite3_exec(db.get(), kFrom1, nullptr, nullptr, nullptr) == SQLITE_OK) {
        Log::write(QStringLiteral("[store] schema 1 → %1").arg(kSchemaVersion));
        return db;
      }
      // Read before the ROLLBACK, which would replace the error. The ROLLBACK ends the transaction
      // that the failed script may have left open.
      lastCode_ = sqlite3_extended_errcode(db.get());
      sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
      return {};
    }
    Log::write(QStringLiteral("[store] schema %1 → %2, rebuilt").arg(version).arg(kSchemaVersion));
    return {};
  }
  // The empty result already reports the damage. Left set, the flag would make the next openOnce()
  // reject even a fresh file.
  damaged_ = false;
  db.close();
  if (!isBusy(lastCode_))
    Log::write(QStringLiteral("[store] integrity check failed"));
  return {};
}

sqlite3* LocalStore::Engine::connection() {
  if (closed_)
    return nullptr;
  // Damage noted by an earlier call is dealt with here, once that call's statements are finished.
  // The connection closes before its files are removed.
  if (damaged_ && db_) {
    db_.close();
    damaged_ = false;
    LocalStore::removeFiles(path_);
  }
  if (db_)
    return db_.get();
  if (Sqlite::Connection db = openOnce()) {
    db_ = std::move(db);
    return db_.get();
  }
  // A lock says nothing against the data, so the files stay and only this call goes without the
  // store.
  if (isBusy(lastCode_)) {
    Log::write(QStringLiteral("[store] busy, skipped"));
    return nullptr;
  }
  Log::write(QStringLiteral("[store] rebuilding local store"));
  // All rows are lost here, unsent messages included, and create() then removes their file copies.
  // A second failure isn't remembered, so the next call starts over.
  LocalStore::removeFiles(path_);
  if (Sqlite::Connection db = openOnce()) {
    db_ = std::move(db);
    return db_.get();
  }
  Log::write(QStringLiteral("[store] local store unavailable; running from the server only"));
  return nullptr;
}

// Looks at db_ directly, since connection() might open the database just to empty its cache.
void LocalStore::Engine::releaseCache() {
  if (db_)
    sqlite3_db_release_memory(db_.get());
}

void LocalStore::Engine::close() {
  // Nothing clears this again, so connection() can't reopen the database afterwards.
  closed_ = true;
  db_.close();
}

void LocalStore::Engine::destroy() {
  // Closing first means that no open connection holds the files being removed, and that a later
  // call can't create them anew.
  close();
  LocalStore::removeFiles(path_);
  Paths::removeNoFollow(QFile::encodeName(unsentFolder(path_)));
}

void LocalStore::Engine::deleteThread(sqlite3* db, const QString& conversationId) {
  write(db, "DELETE FROM messages WHERE conversation_id = ?", {Bind::text(conversationId)});
  write(db, "DELETE FROM threads WHERE conversation_id = ?", {Bind::text(conversationId)});
}

// ---- lists and threads

std::optional<CachedList> LocalStore::Engine::list(const QString& key) {
  sqlite3* db = connection();
  if (!db)
    return std::nullopt;
  std::optional<CachedList> answer;
  // The callback only sets this flag; the row is deleted after read() has finished its SELECT.
  bool unreadable = false;
  const Rows rows = read(db, "SELECT json, etag, saved_at FROM lists WHERE key = ?", {Bind::text(key)},
                         [&](const Sqlite::Statement& s) {
                           std::optional<QList<Conversation>> decoded;
                           if (!s.isNull(0))
                             decoded = JSON::tryDecode<QList<Conversation>>(s.blob(0));
                           if (!decoded) {
                             unreadable = true;
                             return;
                           }
                           CachedList l;
                           l.conversations = std::move(*decoded);
                           if (!s.isNull(1))
                             l.etag = s.text(1);
                           l.savedAt = fromSeconds(s.real(2));
                           answer = std::move(l);
                         });
  // Corruption can surface after the row was delivered, so an answer already filled in is
  // discarded too.
  if (!rows.prepared || damaged_)
    return std::nullopt;
  if (unreadable) {
    Log::write(QStringLiteral("[store] list unreadable, dropped"));
    write(db, "DELETE FROM lists WHERE key = ?", {Bind::text(key)});
    return std::nullopt;
  }
  return answer;
}

void LocalStore::Engine::saveList(const QString& key, const QList<Conversation>& conversations,
                                  const std::optional<QString>& etag, double now) {
  sqlite3* db = connection();
  if (!db)
    return;
  const QByteArray json = compact(JSON::encode(conversations));
  if (json.isEmpty())
    return;
  // Replaces the whole row, so saving without an etag also clears the one stored before.
  write(db, "INSERT OR REPLACE INTO lists (key, json, etag, saved_at) VALUES (?, ?, ?, ?)",
        {Bind::text(key), Bind::blob(json), Bind::text(etag), Bind::number(now)});
}

std::optional<CachedThread> LocalStore::Engine::thread(const QString& conversationId) {
  sqlite3* db = connection();
  if (!db)
    return std::nullopt;
  CachedThread t;
  const Rows head = read(db, "SELECT cursor, full_at, complete FROM threads WHERE conversation_id = ?",
                         {Bind::text(conversationId)}, [&](const Sqlite::Statement& s) {
                           t.cursor = s.isNull(0) ? std::nullopt : std::optional<QString>(s.text(0));
                           t.fullAt = s.isNull(1) ? std::nullopt : std::optional<QDateTime>(fromSeconds(s.real(1)));
                           t.complete = s.integer(2) != 0;
                         });
  // Messages are used only together with their threads row. A count of 0 covers both an unknown
  // thread and a read that failed before its first row.
  if (head.count == 0)
    return std::nullopt;
  // In the query below, id settles the order of messages with equal created_at, so repeated reads
  // give the same sequence.
  int unreadable = 0;
  read(db, "SELECT json FROM messages WHERE conversation_id = ? ORDER BY created_at, id", {Bind::text(conversationId)},
       [&](const Sqlite::Statement& s) {
         std::optional<Message> m;
         if (!s.isNull(0))
           m = JSON::tryDecode<Message>(s.blob(0));
         if (m)
           t.messages.append(std::move(*m));
         else
           ++unreadable;
       });
  if (damaged_)
    return std::nullopt;
  // One row that can't be decoded drops the whole thread, rather than returning it with a silent
  // gap.
  if (unreadable > 0) {
    Log::write(QStringLiteral("[store] thread unreadable rows=%1, dropped").arg(unreadable));
    deleteThread(db, conversationId);
    return std::nullopt;
  }
  return t;
}

void LocalStore::Engine::markOpened(const QString& conversationId, double now) {
  sqlite3* db = connection();
  if (!db)
    return;
  // An UPDATE, so a thread that isn't stored gets no row. prune() goes by opened_at, so this is
  // what keeps a thread in use from ageing out.
  write(db, "UPDATE threads SET opened_at = ? WHERE conversation_id = ?",
        {Bind::number(now), Bind::text(conversationId)});
}

void LocalStore::Engine::saveThread(const QString& conversationId, const QList<Message>& messages,
                                    const std::optional<QString>& cursor, const std::optional<QDateTime>& fullAt,
                                    double now) {
  sqlite3* db = connection();
  if (!db)
    return;
  // Only the tail of the list is stored. With a limit of 100, for example, 130 messages give skip
  // 30: indices 30 to 129 are written and complete is saved as 0. With 100 or fewer, skip is 0 and
  // complete is 1.
  const qsizetype skip = std::max<qsizetype>(0, messages.size() - kMessagesPerThread);
  const bool complete = skip == 0;
  transaction(db, [&] {
    // The old rows go first, so messages absent from the new list don't linger. As this shares the
    // transaction with the inserts, a failure brings the old thread back.
    deleteThread(db, conversationId);
    write(db, "INSERT INTO threads (conversation_id, cursor, full_at, complete, opened_at) VALUES (?, ?, ?, ?, ?)",
          {Bind::text(conversationId), Bind::text(cursor), fullAt ? Bind::number(seconds(*fullAt)) : Bind::null(),
           Bind::integerValue(complete ? 1 : 0), Bind::number(now)});
    // One statement for the rows of this write, reset between them; nothing is kept
    // past the write.
    Sqlite::Statement insert;
    bool prepared = false;
    for (qsizetype i = skip; i < messages.size(); ++i) {
      const Message& m = messages[i];
      const QByteArray json = compact(JSON::encode(m));
      // A message without usable JSON is left out and doesn't fail the transaction.
      if (json.isEmpty())
        continue;
      // Prepared at the first row that needs it. The flag is set before the attempt, so a failed
      // prepare isn't repeated for each message.
      if (!prepared) {
        prepared = true;
        insert = prepare(db,
                         "INSERT OR REPLACE INTO messages (id, conversation_id, created_at, updated_at, json) "
                         "VALUES (?, ?, ?, ?, ?)",
                         {});
      }
      if (!insert) {
        failedInTransaction_ = true;
        continue;
      }
      // A message without a creation time is stored as 0 and so sorts before the dated ones. The
      // id is unique across all threads: a repeated id replaces the earlier row, even one from
      // another conversation.
      bind(insert,
           {Bind::text(m.id), Bind::text(conversationId), Bind::number(m.createdAt ? seconds(*m.createdAt) : 0.0),
            Bind::number(m.updatedAt ? seconds(*m.updatedAt) : 0.0), Bind::blob(json)});
      step(db, insert);
      // SQLite refuses new bindings on a stepped statement until it is reset. Clearing them also
      // releases its copy of the JSON.
      sqlite3_reset(insert.get());
      sqlite3_clear_bindings(insert.get());
    }
  });
}

void LocalStore::Engine::prune(const QDateTime& now) {
  sqlite3* db = connection();
  if (!db)
    return;
  const double threadLimit = seconds(now) - kThreadMaxAge;
  const double listLimit = seconds(now) - kListMaxAge;
  transaction(db, [&] {
    // Messages go before their threads, because the subquery finds them through the threads rows.
    write(db, "DELETE FROM messages WHERE conversation_id IN (SELECT conversation_id FROM threads WHERE opened_at < ?)",
          {Bind::number(threadLimit)});
    write(db, "DELETE FROM threads WHERE opened_at < ?", {Bind::number(threadLimit)});
    // LIMIT -1 means no limit, so OFFSET skips the threads to keep and selects the rest. If 3 were
    // kept out of 5, this would delete the messages of the two opened longest ago, and the next
    // statement their threads rows.
    write(db,
          "DELETE FROM messages WHERE conversation_id IN (\n"
          "  SELECT conversation_id FROM threads ORDER BY opened_at DESC LIMIT -1 OFFSET ?)",
          {Bind::integerValue(kThreadsKept)});
    write(db,
          "DELETE FROM threads WHERE conversation_id NOT IN (SELECT conversation_id FROM threads ORDER BY opened_at "
          "DESC LIMIT ?)",
          {Bind::integerValue(kThreadsKept)});
    write(db, "DELETE FROM lists WHERE saved_at < ?", {Bind::number(listLimit)});
  });
  std::optional<qint64> freePages;
  read(db, "PRAGMA freelist_count", {}, [&](const Sqlite::Statement& s) { freePages = s.integer(0); });
  // VACUUM rewrites the whole database, so it waits until enough pages lie free.
  if (freePages && *freePages > kVacuumFreePages) {
    write(db, "VACUUM", {});
    Log::write(QStringLiteral("[store] vacuumed freePages=%1").arg(*freePages));
  }
}

LocalStore::Stats LocalStore::Engine::stats() {
  sqlite3* db = connection();
  if (!db)
    return {};
  Stats out;
  // One statement for the three counts, so they all come from the same state of the database.
  read(db, "SELECT (SELECT COUNT(*) FROM threads), (SELECT COUNT(*) FROM messages), (SELECT COUNT(*) FROM lists)", {},
       [&](const Sqlite::Statement& s) {
         out = Stats{s.integer(0), s.integer(1), s.integer(2)};
       });
  return out;
}

// Empties the cache but keeps the connection, the unsent table and its file copies, unlike
// destroy().
void LocalStore::Engine::reset() {
  sqlite3* db = connection();
  if (!db)
    return;
  transaction(db, [&] {
    write(db, "DELETE FROM messages", {});
    write(db, "DELETE FROM threads", {});
    write(db, "DELETE FROM lists", {});
  });
  write(db, "VACUUM", {});
}

// ---- unsent messages

QString LocalStore::Engine::unsentFolder(const QString& databasePath) {
  // "/a/store.sqlite" becomes "/a/store.unsent": the 7 characters of ".sqlite" are cut. A path
  // with another ending just gets the suffix.
  QString base = databasePath;
  if (base.endsWith(QLatin1String(".sqlite")))
    base.chop(7);
  return base + QStringLiteral(".unsent");
}

// Built from the same pair as the table's primary key, so a message saved again finds its earlier
// copy. The newline keeps pairs such as "ab", "c" and "a", "bc" apart.
QString LocalStore::Engine::unsentFile(const QString& kind, const QString& clientId) const {
  return unsentFolder(path_) + QLatin1Char('/') + LocalStore::name(kind + QLatin1Char('\n') + clientId);
}

namespace {

// Written for the user alone; an existing link is never followed.
bool writePrivateFile(const QString& path, const QByteArray& data) {
  const QByteArray native = QFile::encodeName(path);
  ::unlink(native.constData());
  // O_EXCL insists on creating the file, which is why any earlier copy is unlinked first.
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return false;
  // write() may take only part of the data or be interrupted by a signal, so the loop goes on from
  // what was accepted.
  qsizetype done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    done += n;
  }
  // The fsync puts the content on disk before keepUnsent() writes the row that refers to it. A
  // partial file is removed, so a failure leaves no copy.
  const bool ok = done == data.size() && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok)
    ::unlink(native.constData());
  return ok;
}

std::optional<QByteArray> readPrivateFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return std::nullopt;
  QFile file;
  // With AutoCloseHandle the QFile closes the descriptor when it goes out of scope; if the open
  // fails, that has to be done by hand.
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return std::nullopt;
  }
  return file.readAll();
}

} // namespace

void LocalStore::Engine::keepUnsent(const UnsentMessage& message) {
  sqlite3* db = connection();
  if (!db)
    return;
  // The file is dealt with before the row. If it can't be written, the name is cleared, and the
  // row is saved with neither name nor type. A message without file data removes the copy left by
  // an earlier save.
  std::optional<QString> fileName = message.fileName;
  if (message.fileData) {
    const QString folder = unsentFolder(path_);
    if (!Paths::makePrivateFolder(folder) ||
        !writePrivateFile(unsentFile(message.kind, message.clientId), *message.fileData)) {
      // The text is still kept; only the file could not be.
      Log::write(QStringLiteral("[store] unsent file not kept"));
      fileName.reset();
    }
  } else {
    ::unlink(QFile::encodeName(unsentFile(message.kind, message.clientId)).constData());
  }
  write(db,
        "INSERT OR REPLACE INTO unsent (kind, thread_id, client_id, body, then_action, created_at, file_name, "
        "file_mime) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {Bind::text(message.kind), Bind::text(message.threadId), Bind::text(message.clientId), Bind::text(message.body),
         Bind::text(message.thenAction), Bind::number(seconds(message.createdAt)), Bind::text(fileName),
         Bind::text(fileName ? message.fileMime : std::nullopt)});
}

QList<UnsentMessage> LocalStore::Engine::unsent(const QString& kind, const QString& threadId) {
  sqlite3* db = connection();
  if (!db)
    return {};
  QList<UnsentMessage> out;
  // rowid settles the order of messages with equal created_at. Saving a message again replaces its
  // row and may give it a new rowid.
  read(db,
       "SELECT client_id, body, then_action, created_at, file_name, file_mime FROM unsent WHERE kind = ? AND "
       "thread_id = ? ORDER BY created_at, rowid",
       {Bind::text(kind), Bind::text(threadId)}, [&](const Sqlite::Statement& s) {
         UnsentMessage m;
         m.kind = kind;
         m.threadId = threadId;
         m.clientId = s.text(0);
         m.body = s.text(1);
         m.thenAction = s.text(2);
         m.createdAt = fromSeconds(s.real(3));
         // A file name in the row says that a copy was expected. If the copy can't be opened, the
         // message still comes back with its text, but without file fields.
         if (!s.isNull(4)) {
           m.fileData = readPrivateFile(unsentFile(kind, m.clientId));
           if (m.fileData) {
             m.fileName = s.text(4);
             m.fileMime = s.isNull(5) ? QString() : s.text(5);
           }
         }
         out.append(std::move(m));
       });
  return out;
}

// The copy is unlinked before the database is asked for, so it goes even when no connection can be
// had.
void LocalStore::Engine::dropUnsent(const QString& kind, const QString& clientId) {
  ::unlink(QFile::encodeName(unsentFile(kind, clientId)).constData());
  sqlite3* db = connection();
  if (!db)
    return;
  write(db, "DELETE FROM unsent WHERE kind = ? AND client_id = ?", {Bind::text(kind), Bind::text(clientId)});
}
