#pragma once

#include "Core/Api/Records/Team.h"
#include "Core/Localization/Strings.h"
#include "Model/Thread/ChatRow.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The local echoes of messages being sent to the open colleague, until a read of the thread
// shows the server's copy. Main thread only.
struct TeamOutbox {
  struct Sent {
    qint64 count = 0;               // `sends` right after the server accepted it
    std::optional<QDateTime> after; // the newest server message when it was written
    friend bool operator==(const Sent&, const Sent&) = default;
  };

  QList<ChatRow> rows;         // in send order; every one is also shown
  QHash<QString, Sent> sentOn; // accepted deliveries, by row id
  qint64 sends = 0;            // accepted deliveries whose row was still here; only grows

  void clear() {
    rows.clear();
    sentOn.clear();
  }
  // Drops the rows that a read (its messages oldest first, begun when `sends` was
  // `readBegan`) holds: those accepted before the read began, and those accepted during it
  // that match a new message of the user's (same text, a file on both or neither; each
  // message settles one row).
  void settle(const QList<TeamMessage>& messages, const std::optional<QString>& me, qint64 readBegan);
};

namespace TeamThreadRows {
// A message's row: outgoing when `me` sent it; its time with " · seen" once read.
ChatRow row(const TeamMessage& message, const std::optional<QString>& me, const Strings& strings);
// The rows of a thread: day separators and the messages (oldest first, grouped), then the
// local echoes as they are. Undated messages count as sent `now`.
QList<ChatRow> build(const QList<TeamMessage>& sorted, const std::optional<QString>& me, const QList<ChatRow>& echoes,
                     const Strings& strings, const QDateTime& now);
// "today", "yesterday", else the short date of the language.
QString dayLabel(const QDate& day, const QDate& today, const Strings& strings);
} // namespace TeamThreadRows
