/*
 * Turns a server message into the row a thread view draws, with texts, names and attachment labels
 * already in the user's language. ChatRow::from() fills one row from one message and leaves the
 * grouping flags at their defaults. Day separators are made apart by daySeparator(), with a label
 * from dayLabel(). group() comes last, on the finished list, because each row's avatar and caption
 * depend on the row after it.
 */
#include "ChatRow.h"

#include "Core/Inbox/Display.h"
#include "Core/Localization/Digits.h"
#include "Core/Localization/SystemText.h"
#include "Services/Text.h"

#include <QLocale>
#include <QTextBoundaryFinder>

namespace {

// The characters a reader sees: an emoji or a letter with its marks is one.
int graphemes(const QString& text) {
  // toNextBoundary() returns -1 past the end, which stops the loop; an empty text counts 0.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() > 0)
    ++count;
  return count;
}

const QString kImage = QStringLiteral("image");
const QString kAudio = QStringLiteral("audio");
const QString kVideo = QStringLiteral("video");
const QString kFile = QStringLiteral("file");

// A kind from the server counts only when it is one of the four known ones. Otherwise the MIME
// type's prefix decides, and a missing or other type gives "file", so the result is always one of
// the four.
QString kindOf(const MessageAttachment& a) {
  if (a.kind && (*a.kind == kImage || *a.kind == kAudio || *a.kind == kVideo || *a.kind == kFile))
    return *a.kind;
  const QString mime = a.mimeType.value_or(QString());
  if (mime.startsWith(QLatin1String("image/")))
    return kImage;
  if (mime.startsWith(QLatin1String("audio/")))
    return kAudio;
  if (mime.startsWith(QLatin1String("video/")))
    return kVideo;
  return kFile;
}

QString genericName(const QString& kind, const Strings& strings) {
  if (kind == kImage)
    return strings.get(QStringLiteral("photo"));
  if (kind == kAudio)
    return strings.get(QStringLiteral("voiceNote"));
  if (kind == kVideo)
    return strings.get(QStringLiteral("videoFile"));
  return strings.get(QStringLiteral("file"));
}

// The key a row groups by: the AI, one agent, the customer, system lines, days.
QString groupKey(const ChatRow& row) {
  // Outgoing rows without a sender id share the key "agent", so they group with each other. The AI
  // check comes first, so AI rows form one group whatever sender id they carry.
  switch (row.side) {
  case ChatRow::Side::outgoing:
    if (row.isAi)
      return QStringLiteral("ai");
    return row.senderId.value_or(QStringLiteral("agent"));
  case ChatRow::Side::incoming:
    return QStringLiteral("in");
  case ChatRow::Side::system:
    return QStringLiteral("sys");
  case ChatRow::Side::day:
    break;
  }
  return QStringLiteral("day");
}

bool isBubble(ChatRow::Side side) { return side == ChatRow::Side::incoming || side == ChatRow::Side::outgoing; }

} // namespace

AttachmentInfo::AttachmentInfo(const MessageAttachment& a, const Strings& strings)
    : id(a.id), mimeType(a.mimeType.value_or(QString())), kind(kindOf(a)) {
  const QString name = Text::trimSpacesAndTabs(a.fileName.value_or(QString()));
  // A name is shown only with a dot and at least five visible characters: "a.md" has four and
  // becomes the generic name, "ab.md" has five and stays.
  fileName = name.contains(QLatin1Char('.')) && graphemes(name) > 4 ? name : genericName(kind, strings);
  if (a.sizeBytes)
    sizeText = Display::fileSize(*a.sizeBytes, strings);
}

QVariantMap AttachmentInfo::toVariant() const {
  return QVariantMap{{QStringLiteral("id"), id},
                     {QStringLiteral("mimeType"), mimeType},
                     {QStringLiteral("kind"), kind},
                     {QStringLiteral("fileName"), fileName},
                     {QStringLiteral("sizeText"), sizeText}};
}

AttachmentInfo AttachmentInfo::fromVariant(const QVariant& value) {
  const QVariantMap m = value.toMap();
  AttachmentInfo info;
  info.id = m.value(QStringLiteral("id")).toString();
  info.mimeType = m.value(QStringLiteral("mimeType")).toString();
  info.kind = m.value(QStringLiteral("kind")).toString();
  info.fileName = m.value(QStringLiteral("fileName")).toString();
  info.sizeText = m.value(QStringLiteral("sizeText")).toString();
  return info;
}

// Covers the same fields as the defaulted operator==, so equal values hash alike; a new field that
// matters for equality can be added here too.
size_t qHash(const AttachmentInfo& info, size_t seed) noexcept {
  return qHashMulti(seed, info.id, info.mimeType, info.kind, info.fileName, info.sizeText);
}

// A failed row shows its time alone, even with a sender name.
QString ChatRow::meta() const {
  if (side == Side::outgoing && !failed && !senderName.isEmpty())
    return senderName + QStringLiteral(" \u00B7 ") + time;
  return time;
}

ChatRow ChatRow::from(const Message& m, const Strings& strings) {
  return from(m, strings, QTimeZone::systemTimeZone());
}

ChatRow ChatRow::from(const Message& m, const Strings& strings, const QTimeZone& zone) {
  ChatRow row;
  row.id = m.id;
  if (m.senderType == QLatin1String("system"))
    row.side = Side::system;
  else if (m.isOutgoing())
    row.side = Side::outgoing;
  else
    row.side = Side::incoming;

  // System lines are normally rebuilt from their metadata in the user's language, with the body as
  // fallback. This one kind keeps the body as received.
  const bool supportRequester = m.metadata && m.metadata->isObject() &&
                                m.metadata->lookup(u"kind") == JSONValue(QStringLiteral("platform_support_requester"));
  if (row.side == Side::system && !supportRequester)
    row.body = SystemText::of(m.metadata, strings).value_or(m.body);
  else
    row.body = m.body;

  // The C locale gives plain digits in a fixed format, which are then changed to the language's
  // own. Without a date the time stays empty.
  if (m.createdAt)
    row.time = Digits::localize(QLocale::c().toString(m.createdAt->toTimeZone(zone), QStringLiteral("HH:mm")),
                                strings.language());
  row.createdAt = m.createdAt;
  row.isAi = m.senderType == QLatin1String("ai") || m.senderType == QLatin1String("bot");
  row.senderId = m.senderId;
  // An AI row always gets a name, the generic one when the server sends none or an empty one;
  // other rows may end up without.
  if (row.isAi)
    row.senderName = m.senderName && !m.senderName->isEmpty() ? *m.senderName : strings.get(QStringLiteral("aiReply"));
  else
    row.senderName = m.senderName.value_or(QString());
  // Only a human agent's row carries its own picture; the customer's comes from the
  // conversation and the AI shows none.
  if (row.side == Side::outgoing && !row.isAi) {
    row.avatarName = m.senderName.value_or(QString());
    row.avatarURL = m.senderAvatar;
  }
  if (m.attachments) {
    row.attachments.reserve(m.attachments->size());
    for (const MessageAttachment& a : *m.attachments)
      row.attachments.append(AttachmentInfo(a, strings));
  }
  return row;
}

// Yesterday is found by calendar day, not by 24 hours, so a message from 23:59 is "yesterday" two
// minutes later.
QString ChatRow::dayLabel(const QDate& day, const QDate& today, const Strings& strings) {
  if (day == today)
    return strings.get(QStringLiteral("today"));
  if (day == today.addDays(-1))
    return strings.get(QStringLiteral("yesterday"));
  return Display::shortDate(day.startOfDay(), strings.language());
}

ChatRow ChatRow::daySeparator(qint64 dayStart, const QString& label) {
  ChatRow row;
  row.id = QStringLiteral("day:") + QString::number(dayStart);
  row.side = Side::day;
  row.body = label;
  return row;
}

// Looks one row ahead, so a day or system row in between ends a group. Both flags are set anew on
// each bubble, so the list can be grouped again after a change.
void ChatRow::group(QList<ChatRow>& rows) {
  const qsizetype n = rows.size();
  for (qsizetype i = 0; i < n; ++i) {
    ChatRow& row = rows[i];
    if (!isBubble(row.side))
      continue;
    bool continues = false;
    if (i + 1 < n) {
      const ChatRow& next = rows[i + 1];
      if (next.side == row.side && groupKey(next) == groupKey(row)) {
        // Without both times the gap is unknown, and the rows count as one group.
        if (!row.createdAt || !next.createdAt)
          continues = true;
        else
          continues = row.createdAt->msecsTo(*next.createdAt) <= 300'000;
      }
    }
    row.showAvatar = !continues;
    row.showMeta = !continues || row.failed;
  }
}

QString ChatRow::sideName(Side side) {
  switch (side) {
  case Side::incoming:
    return QStringLiteral("incoming");
  case Side::outgoing:
    return QStringLiteral("outgoing");
  case Side::system:
    return QStringLiteral("system");
  case Side::day:
    break;
  }
  return QStringLiteral("day");
}
