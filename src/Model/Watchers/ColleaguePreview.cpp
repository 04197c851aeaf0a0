/*
 * Builds the preview by falling from message text to attachment, then role, then e-mail, and uses
 * the same displayName for attachments as the rest of team chat.
 */
#include "Model/Watchers/ColleaguePreview.h"

#include "Core/Inbox/Display.h"

QString ColleaguePreview::displayName(const Colleague& colleague) {
  if (colleague.fullName && !colleague.fullName->isEmpty())
    return *colleague.fullName;
  if (colleague.email)
    return *colleague.email;
  return colleague.userId;
}

QString ColleaguePreview::of(const Colleague& colleague, const Strings& strings) {
  const std::optional<ColleagueLastMessage>& last = colleague.lastMessage;
  QString text = last ? Display::oneLine(last->body) : QString();
  if (text.isEmpty() && last && last->attachmentKind)
    text = Display::attachmentPreview(*last->attachmentKind, last->outgoing == true, displayName(colleague), strings);
  if (!text.isEmpty()) {
    // `outgoing` is optional; comparing with true makes a missing value count as incoming.
    // Attachment text gets the prefix too.
    if (last && last->outgoing == true)
      return strings.get(QStringLiteral("you")) + QStringLiteral(": ") + text;
    return text;
  }
  if (colleague.role)
    return *colleague.role;
  return colleague.email.value_or(QString());
}
