#pragma once

#include "Core/Api/Records/Conversation.h"
#include "Core/Localization/Language.h"
#include "Core/Localization/Strings.h"

#include <QDateTime>
#include <QString>

#include <optional>

// Short texts for records, numbers, dates: pure functions, safe on any thread. Dates are
// shown in the process's time zone.
namespace Display {
// Wraps a code or place that is inserted into a sentence, so surrounding right-to-left
// text cannot reorder it, nor its own direction controls the text around it.
QString isolated(const QString& text);

// Four characters of 0-9A-Z: a stable code for a visitor who has none.
QString legacyCode(const QString& id);
// A visitor's code, the same in the inbox and on the visitors page: the code the record carries,
// trimmed of spaces and tabs, when something is left; else legacyCode of the fallback id when
// that is not empty; else "----". Not isolated.
QString visitorCode(const std::optional<QString>& code, const QString& fallbackId);
QString fileSize(qint64 bytes, const Strings& strings);
// "HH:mm" with ASCII digits.
QString clock(const QDateTime& date);
QString shortDate(const QDateTime& date, Language language);
// Clock time today, "yesterday", a weekday within the week, else the short date.
QString listStamp(const QDateTime& date, const QDateTime& now, const Strings& strings);
// The same against Clock::shared().now().
QString listStamp(const QDateTime& date, const Strings& strings);
QString conversationName(const Conversation& conversation, const Strings& strings);
QString contactName(const std::optional<ConversationContact>& contact, const Strings& strings,
                    const std::optional<QString>& fallbackId);
// mm:ss, or h:mm:ss from one hour on (hours uncapped).
QString duration(qint64 seconds, Language language);
QString statusLabel(const QString& status, const Strings& strings);
QString priorityLabel(const std::optional<QString>& priority, const Strings& strings);
QString channelLabel(const QString& key, const Strings& strings);
QString attachmentPreview(const QString& kind, bool isMe, const std::optional<QString>& senderName,
                          const Strings& strings);
// Runs of blanks, tabs, no-break spaces and line breaks become one blank; ends trimmed.
QString oneLine(const std::optional<QString>& text);
QString preview(const std::optional<MessagePreview>& last, const Strings& strings);

} // namespace Display
