// The inbox list decoders: any answer body as a list of conversations, one conversation
// and the sidebar counters.
#include "FuzzRecords.h"

#include "Core/Api/Records/Conversation.h"

VANTIK_FUZZ_TARGET(conversation_list) {
  const QByteArray bytes = Fuzz::bytesOf(data, size);
  if (const auto list = Fuzz::checkRecord<QList<Conversation>>(bytes)) {
    for (const Conversation& c : *list) {
      (void)c.lastActivity();
      const QString channel = c.channelKey();
      FUZZ_CHECK(!channel.isEmpty());
      (void)c.aiStateValue();
    }
  }
  if (const auto one = Fuzz::checkRecord<Conversation>(bytes))
    (void)one->channelKey();
  Fuzz::checkRecord<SidebarCounts>(bytes);
  for (InboxFilter f : allInboxFilters())
    FUZZ_CHECK(inboxFilter(rawValue(f)) == f);
  return 0;
}
