#include "Model/Watchers/ColleaguePreview.h"

#include "Core/Inbox/Display.h"

QString ColleaguePreview::of(const Colleague& colleague, const Strings& strings) {
  const std::optional<ColleagueLastMessage>& last = colleague.lastMessage;
  QString text = last ? Display::oneLine(last->body) : QString();
  if (text.isEmpty() && last && last->attachmentKind && !last->attachmentKind->isEmpty()) {
    QString sender = colleague.userId;
    if (colleague.fullName && !colleague.fullName->isEmpty())
      sender = *colleague.fullName;
    else if (colleague.email && !colleague.email->isEmpty())
      sender = *colleague.email;
    text = Display::attachmentPreview(*last->attachmentKind, last->outgoing == true, sender, strings);
  }
  if (!text.isEmpty()) {
    if (last && last->outgoing == true)
      return strings.get(QStringLiteral("you")) + QStringLiteral(": ") + text;
    return text;
  }
  if (colleague.role && !colleague.role->isEmpty())
    return *colleague.role;
  return colleague.email.value_or(QString());
}
