/*
 * Copies column values out of a statement's current row into Qt types, so the results outlive the
 * next step or finalize.
 */
#include "Core/Cache/Sqlite.h"

namespace Sqlite {

QString Statement::text(int column) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, column));
  return p ? QString::fromUtf8(p, sqlite3_column_bytes(s_, column)) : QString();
}

QByteArray Statement::blob(int column) const {
  if (sqlite3_column_type(s_, column) == SQLITE_NULL)
    return QByteArray();
  // The pointer is fetched before the length, the order SQLite recommends for blobs.
  const void* p = sqlite3_column_blob(s_, column);
  const int n = sqlite3_column_bytes(s_, column);
  if (!p || n == 0)
    return QByteArray("", 0); // empty but not null
  return QByteArray(static_cast<const char*>(p), n);
}

} // namespace Sqlite
