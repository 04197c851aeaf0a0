#pragma once

#include "Core/Api/Records/Email.h"
#include "Core/Localization/Strings.h"
#include "Model/Email/ReplyMode.h"

#include <optional>

// What an answer to a thread proposes: its recipients, its subject line and, for a forward,
// the quoted block of the forwarded message. Pure functions of the thread.
namespace ReplyRules {

struct Recipients {
  QList<EmailAddress> to;
  QList<EmailAddress> cc;
};

// `myAddress`: the mailbox's own address, lower-cased; it is never proposed. Blind copies
// never are either, and a forward proposes nobody.
Recipients recipients(const std::optional<EmailThreadDetail>& detail, ReplyMode mode,
                      const std::optional<QString>& myAddress);
// "Re: "/"Fwd: " before the subject trimmed of spaces and tabs, unless it already begins
// with that prefix in any letter case.
QString subject(const std::optional<QString>& base, ReplyMode mode);
// Two empty lines, the "Forwarded" rule, From, Date, Subject and To lines, an empty line and
// the body of the latest message. Empty without messages.
QString forwardedText(const std::optional<EmailThreadDetail>& detail, const Strings& strings);
// An address as typed: trimmed of spaces and tabs, an "@" past the first character, a "."
// at least one character after it and not last, no space.
bool isSendableAddress(const QString& email);
// At least one address in `to`, and every address of the three rows sendable.
bool sendable(const QString& to, const QString& cc, const QString& bcc);

} // namespace ReplyRules
