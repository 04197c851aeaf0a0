// The thread decoders: any answer body as a conversation's messages, one message, notes
// and saved replies.
#include "FuzzRecords.h"

#include "Core/Api/Records/Message.h"

VANTIK_FUZZ_TARGET(thread) {
  const QByteArray bytes = Fuzz::bytesOf(data, size);
  if (const auto messages = Fuzz::checkRecord<QList<Message>>(bytes)) {
    for (const Message& m : *messages) {
      FUZZ_CHECK(m.isOutgoing() == SenderType::isOperatorSide(m.senderType));
      if (m.attachments)
        for (const MessageAttachment& a : *m.attachments)
          (void)a.id.size();
    }
  }
  Fuzz::checkRecord<Message>(bytes);
  Fuzz::checkRecord<QList<ConversationNote>>(bytes);
  Fuzz::checkRecord<QList<CannedResponse>>(bytes);
  return 0;
}
