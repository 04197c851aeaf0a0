#pragma once

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <utility>

// Owning handles for the SQLite C API: a statement is finalized and a connection closed
// when its handle goes. Nothing else is wrapped; callers use the C API directly.
namespace Sqlite {

class Statement {
public:
  Statement() = default;
  explicit Statement(sqlite3_stmt* s) : s_(s) {}
  Statement(Statement&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
  Statement& operator=(Statement&& o) noexcept {
    if (this != &o) {
      reset();
      s_ = std::exchange(o.s_, nullptr);
    }
    return *this;
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { reset(); }

  sqlite3_stmt* get() const { return s_; }
  explicit operator bool() const { return s_ != nullptr; }
  void reset() {
    if (s_)
      sqlite3_finalize(std::exchange(s_, nullptr));
  }

  QString text(int column) const;
  QByteArray blob(int column) const; // a NULL column gives a null QByteArray
  bool isNull(int column) const { return sqlite3_column_type(s_, column) == SQLITE_NULL; }
  double real(int column) const { return sqlite3_column_double(s_, column); }
  qint64 integer(int column) const { return sqlite3_column_int64(s_, column); }

private:
  sqlite3_stmt* s_ = nullptr;
};

// Closing defers until outstanding statements are finalized (sqlite3_close_v2).
class Connection {
public:
  Connection() = default;
  explicit Connection(sqlite3* db) : db_(db) {}
  Connection(Connection&& o) noexcept : db_(std::exchange(o.db_, nullptr)) {}
  Connection& operator=(Connection&& o) noexcept {
    if (this != &o) {
      close();
      db_ = std::exchange(o.db_, nullptr);
    }
    return *this;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { close(); }

  sqlite3* get() const { return db_; }
  explicit operator bool() const { return db_ != nullptr; }
  void close() {
    if (db_)
      sqlite3_close_v2(std::exchange(db_, nullptr));
  }

private:
  sqlite3* db_ = nullptr;
};

} // namespace Sqlite
