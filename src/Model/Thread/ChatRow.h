#pragma once

#include "Core/Api/Records/Message.h"
#include "Core/Localization/Strings.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QVariantMap>

#include <optional>

// How one attachment of a row is shown: a usable name, its kind and its size text.
struct AttachmentInfo {
  QString id;       // the server's id, or "local:<UUID>" for bytes not uploaded yet
  QString mimeType; // as received, empty when missing
  QString kind;     // "image", "audio", "video" or "file"
  QString fileName; // never empty: the file's name, or the kind's generic name
  QString sizeText; // empty when the size is unknown

  AttachmentInfo() = default;
  AttachmentInfo(const MessageAttachment& attachment, const Strings& strings);

  // The form QML passes around (keys as the field names) and back.
  QVariantMap toVariant() const;
  static AttachmentInfo fromVariant(const QVariant& value);

  friend bool operator==(const AttachmentInfo&, const AttachmentInfo&) = default;
};
size_t qHash(const AttachmentInfo& info, size_t seed = 0) noexcept;

// One row of a message list: a bubble, a system line or a day separator. Everything a
// thread view draws is decided here, so views only follow the fields. Shared by
// conversations and team chat.
struct ChatRow {
  enum class Side { incoming, outgoing, system, day };

  QString id; // message id, "day:<seconds>", or the client id of an unsent message
  Side side = Side::incoming;
  QString body;
  QString time; // "HH:mm" in the language's digits; empty without a date and on day rows
  std::optional<QDateTime> createdAt;
  bool isAi = false;
  std::optional<QString> senderId;
  QString senderName;
  QString avatarName;
  std::optional<QString> avatarURL;
  QList<AttachmentInfo> attachments;
  bool showAvatar = true;
  bool showMeta = true;
  bool pending = false;
  bool failed = false;
  std::optional<QString> clientId;

  // The caption under a bubble: "<sender> · <time>" on a sent outgoing row with a sender
  // name, else the time alone.
  QString meta() const;

  static ChatRow from(const Message& message, const Strings& strings);
  // The same in a time zone read once by the caller: asking the system for the local zone
  // costs a file lookup at every conversion, and threads convert thousands of times.
  static ChatRow from(const Message& message, const Strings& strings, const QTimeZone& zone);
  // A day separator for the day starting at `dayStart` (seconds since 1970).
  static ChatRow daySeparator(qint64 dayStart, const QString& label);
  // A separator's label: "today", "yesterday" (by the calendar of `today`), else the short date
  // of the language.
  static QString dayLabel(const QDate& day, const QDate& today, const Strings& strings);
  // Consecutive bubbles of one sender within five minutes form a group; only the last
  // row of a group shows its avatar and caption (a failed row keeps its caption).
  // Called on the complete list as it will be shown.
  static void group(QList<ChatRow>& rows);

  static QString sideName(Side side);

  friend bool operator==(const ChatRow&, const ChatRow&) = default;
};
