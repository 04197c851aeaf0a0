#include "Core/Api/Records/LiveVisitor.h"

#include "Core/Api/JSON.h"
#include "Services/Text.h"

VANTIK_DEFINE_RECORD(VisitorGeoInfo)
VANTIK_DEFINE_RECORD(VisitorContact)
VANTIK_DEFINE_RECORD(VisitorConversation)
VANTIK_DEFINE_RECORD(LiveVisitor)
VANTIK_DEFINE_RECORD(StartChatResult)

std::optional<QString> VisitorContact::code() const {
  if (visitorCode) {
    // Only spaces and tabs: a line break at either end stays part of the code.
    const QStringView trimmed = Text::trimBlanks(QStringView(*visitorCode));
    if (!trimmed.isEmpty())
      return trimmed.toString();
  }
  if (metadata && metadata->isObject()) {
    // The exact key decides alone when present, whatever it holds.
    if (const std::optional<JSONValue> anon = metadata->lookup(u"anon_code"))
      return anon->text();
  }
  return std::nullopt;
}
