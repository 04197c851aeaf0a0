#include "Core/Api/Records/Contact.h"

#include "Core/Api/JSON.h"

VANTIK_DEFINE_RECORD(Contact)
VANTIK_DEFINE_RECORD(ContactConversation)
VANTIK_DEFINE_RECORD(ContactCall)

std::optional<QString> Contact::metaString(QStringView key) const {
  if (!metadata)
    return std::nullopt;
  // The exact key wins even when its value is unusable.
  const std::optional<JSONValue> value = metadata->lookup(key);
  return value ? value->text() : std::nullopt;
}
