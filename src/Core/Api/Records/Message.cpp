/*
 * Defines the message records and decides which side of a thread a sender is on, with
 * Message::isOutgoing deferring to SenderType.
 */
#include "Core/Api/Records/Message.h"

#include "Core/Api/JSON.h"

VANTIK_DEFINE_RECORD(MessageAttachment)
VANTIK_DEFINE_RECORD(Message)
VANTIK_DEFINE_RECORD(MemberProfile)
VANTIK_DEFINE_RECORD(ConversationNote)
VANTIK_DEFINE_RECORD(CannedResponse)

bool Message::isOutgoing() const { return SenderType::isOperatorSide(senderType); }

bool SenderType::isOperatorSide(const std::optional<QString>& senderType) {
  if (!senderType)
    return false;
  // Case matters: "Agent" does not match.
  return *senderType == QLatin1StringView("agent") || *senderType == QLatin1StringView("ai") ||
         *senderType == QLatin1StringView("bot");
}
