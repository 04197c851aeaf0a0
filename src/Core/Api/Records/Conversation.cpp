/*
 * Implements the conversation records and the fallbacks that give a list row its time, channel and
 * AI state. Metadata is free-form JSON, so each value read from it is checked for its kind first
 * and a default or typed member stands in otherwise. The inbox filters convert to text and back
 * through one shared list.
 */
#include "Core/Api/Records/Conversation.h"

#include "Core/Api/JSON.h"

VANTIK_DEFINE_RECORD(ConversationContact)
VANTIK_DEFINE_RECORD(MessagePreview)
VANTIK_DEFINE_RECORD(Conversation)
VANTIK_DEFINE_RECORD(SidebarCounts)

std::optional<QDateTime> Conversation::lastActivity() const {
  // A last message without a time falls through to the conversation's own times.
  if (lastMessage && lastMessage->createdAt)
    return lastMessage->createdAt;
  if (updatedAt)
    return updatedAt;
  return createdAt;
}

QString Conversation::channelKey() const {
  static const QStringList known = {QStringLiteral("telegram"),  QStringLiteral("bale"),  QStringLiteral("whatsapp"),
                                    QStringLiteral("instagram"), QStringLiteral("x"),     QStringLiteral("email"),
                                    QStringLiteral("phone"),     QStringLiteral("widget")};
  if (metadata && metadata->isObject()) {
    for (QStringView key : {QStringView(u"channel"), QStringView(u"source")}) {
      const std::optional<JSONValue> value = metadata->lookup(key);
      // An unusable value moves on to the next key: channel "sms" with source "Telegram" gives
      // "telegram".
      if (!value || !value->isString())
        continue;
      const QString lowered = value->stringValue()->toLower();
      if (known.contains(lowered))
        return lowered;
    }
  }
  return QStringLiteral("widget");
}

std::optional<QString> Conversation::aiStateValue() const {
  if (metadata && metadata->isObject()) {
    // The exact key decides whatever it holds; only without it is the camelCase form read.
    if (const std::optional<JSONValue> value = metadata->lookup(u"ai_state"))
      return value->isString() ? value->stringValue() : aiState;
  }
  return aiState;
}

QString rawValue(InboxFilter filter) {
  switch (filter) {
  case InboxFilter::open:
    return QStringLiteral("Open");
  case InboxFilter::needsHuman:
    return QStringLiteral("NeedsHuman");
  case InboxFilter::pending:
    return QStringLiteral("Pending");
  case InboxFilter::ai:
    return QStringLiteral("Ai");
  case InboxFilter::resolved:
    return QStringLiteral("Resolved");
  case InboxFilter::spam:
    return QStringLiteral("Spam");
  }
  // Reached only by a value outside the enumerators, and gives a null string.
  return {};
}

std::optional<InboxFilter> inboxFilter(QStringView raw) {
  // Searching through rawValue keeps both directions in step; a filter missing from
  // allInboxFilters could not be read back.
  for (InboxFilter f : allInboxFilters())
    if (raw == rawValue(f))
      return f;
  return std::nullopt;
}

const std::array<InboxFilter, 6>& allInboxFilters() {
  static const std::array<InboxFilter, 6> all = {InboxFilter::open, InboxFilter::needsHuman, InboxFilter::pending,
                                                 InboxFilter::ai,   InboxFilter::resolved,   InboxFilter::spam};
  return all;
}
