/*
 * Picks the first usable contact detail of a call session and otherwise builds an anonymous name
 * from a short code.
 */
#include "Model/Watchers/CallNames.h"

#include "Core/Inbox/Display.h"

QString CallNames::caller(const std::optional<CallSession>& session, const std::optional<QString>& fallbackId,
                          const Strings& strings) {
  if (session)
    for (const std::optional<QString>* name : {&session->visitorName, &session->visitorEmail, &session->visitorPhone})
      if (*name && !(*name)->isEmpty())
        return **name;
  const QString code = fallbackId && !fallbackId->isEmpty() ? Display::legacyCode(*fallbackId) : QStringLiteral("----");
  // U+2068 and U+2069 isolate the code's text direction, so it keeps its order inside a
  // right-to-left sentence.
  return strings.get(QStringLiteral("visitorAnonymous"),
                     {{QStringLiteral("code"), QString(QChar(0x2068)) + code + QChar(0x2069)}});
}
