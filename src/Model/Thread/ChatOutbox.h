#pragma once

#include "ChatRow.h"
#include "Core/Api/ThreadPage.h"
#include "SerialQueue.h"

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ChatModel;
class LocalStore;

// A file waiting to be sent with a message.
struct PendingFile {
  QString name;
  QString mime;
  QByteArray data;
  friend bool operator==(const PendingFile&, const PendingFile&) = default;
};

// The unsent messages of one conversation, from the moment they are written until a read
// of the thread is known to hold them. It belongs to the conversation, not to the view of
// it: the inbox keeps one per conversation, so unsent and failed messages and their
// delivery chain survive closing the conversation and coming back. Main thread only.
class ChatOutbox {
public:
  // Where the queue's unsent messages are kept across quitting: the local store of the
  // thread's workspace (null when none is open), the kind of thread and its id.
  struct Keeping {
    std::function<std::shared_ptr<LocalStore>()> store;
    QString kind;
    QString threadId;
  };

  // Queued rows in the order they were added: pending, failed, or delivered and waiting for
  // a read to bring the server's copy. Each has a client id.
  QList<ChatRow> rows;
  // Deliveries, one after another in queue order.
  SerialQueue queue;
  // The open conversation that shows this queue, if any.
  std::weak_ptr<ChatModel> shown;

  // Set once by the first model that shows the queue; without it nothing outlives the process.
  void keepIn(Keeping keeping);
  const std::optional<Keeping>& keeping() const { return keeping_; }
  // The kept messages were read back into the queue (once per queue).
  bool restored = false;

  // Ignored for a row without client id. A missing file removes one stored before. The
  // message is written to the local store before any delivery queued after it starts.
  void add(const ChatRow& row, PostSendAction then, std::optional<PendingFile> file);
  // A message read back from the local store: queued as add() does, without writing it again.
  void addKept(const ChatRow& row, PostSendAction then, std::optional<PendingFile> file);
  std::optional<ChatRow> row(const QString& clientId) const;
  // The first row with the client id, to change in place; nullptr when none.
  ChatRow* find(const QString& clientId);
  std::optional<PendingFile> file(const QString& clientId) const;
  PostSendAction thenAction(const QString& clientId) const;
  // A finished delivery: the row is no longer pending and remembers the send count.
  void sent(const QString& clientId);
  QStringList failedIds() const;
  // Drops rows the server's thread now holds: their client id is in `delivered`, or the
  // read that produced the thread began (`readBegan`, the send count then) after their
  // delivery finished. True when a row was dropped.
  bool settle(const QSet<QString>& delivered, std::optional<qint64> readBegan);
  // Removes failed rows (the one with the client id, or all), with their local bytes.
  void discardFailed(const std::optional<QString>& clientId);

  qint64 sends() const { return sends_; }
  std::optional<qint64> sentOn(const QString& clientId) const;

private:
  void append(const ChatRow& row, PostSendAction then, std::optional<PendingFile> file);
  // The server has the message or the user gave it up: the kept copy goes.
  void forget(const QString& clientId);

  std::optional<Keeping> keeping_;
  SerialQueue writes_; // forgetting kept messages, in order
  QHash<QString, PostSendAction> thenActions_;
  QHash<QString, PendingFile> files_;
  QHash<QString, qint64> sentOn_;
  qint64 sends_ = 0;
};
