/*
 * Converts reply modes to and from their words, and derives an attachment's state word from its
 * fields.
 */
#include "Model/Email/ReplyMode.h"

#include "Model/Email/OutgoingAttachment.h"

QString replyModeRaw(ReplyMode mode) {
  switch (mode) {
  case ReplyMode::reply:
    return QStringLiteral("reply");
  case ReplyMode::replyAll:
    return QStringLiteral("replyAll");
  case ReplyMode::forward:
    return QStringLiteral("forward");
  }
  // Reached only by a value outside the enumerators.
  return {};
}

std::optional<ReplyMode> replyModeFromRaw(const QString& raw) {
  // Searches through replyModeRaw, so both directions share one spelling; case counts, and
  // "replyall" gives nullopt. A new mode must also be listed in allReplyModes to be found.
  for (ReplyMode m : allReplyModes())
    if (replyModeRaw(m) == raw)
      return m;
  return std::nullopt;
}

QList<ReplyMode> allReplyModes() { return {ReplyMode::reply, ReplyMode::replyAll, ReplyMode::forward}; }

QString OutgoingAttachment::state() const {
  // A failure outranks a staged record when both are set.
  if (failed)
    return QStringLiteral("failed");
  return staged ? QStringLiteral("staged") : QStringLiteral("uploading");
}
