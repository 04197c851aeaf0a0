// What the header and the details show and offer, worked out from the record, the plan and the
// workspace members, so the views bind to plain values.
#include "ChatModel.h"

// Builds a fresh set of rules and compares it with the current one, so rulesChanged is emitted for
// a real difference only. Without a record everything but the avatar keeps its default.
void ChatModel::updateRules() {
  Rules rules;
  if (inputs_.userAvatar)
    rules.userAvatar = inputs_.userAvatar().value_or(QString());
  if (conversation_) {
    const Conversation& c = *conversation_;
    rules.closed = c.status == QLatin1String("resolved") || c.status == QLatin1String("closed");
    rules.spam = c.isSpam == true;
    const bool callable = !rules.closed && !aiMode();
    rules.voiceCallable = callable && inputs_.callAllowed && inputs_.callAllowed(QStringLiteral("voice"));
    rules.videoCallable = callable && inputs_.callAllowed && inputs_.callAllowed(QStringLiteral("video"));
    // With an open conversation and a signed-in user, one assigned to a colleague or to nobody can
    // be taken over. One already assigned to the user can be taken over only while the AI manages
    // it.
    rules.canTakeOver = !rules.closed && !inputs_.userId.isEmpty() && (aiMode() || c.assignedTo != inputs_.userId);
    if (inputs_.assigneeName) {
      // An empty assignee id is treated like a missing one, so both get the same label.
      const std::optional<QString> assignee =
          c.assignedTo && !c.assignedTo->isEmpty() ? c.assignedTo : std::optional<QString>();
      rules.assigneeLine = inputs_.assigneeName(assignee, QStringLiteral("assignedToYou"));
      rules.assigneeName = inputs_.assigneeName(assignee, QStringLiteral("you"));
    }
  }
  if (rules == rules_)
    return;
  rules_ = std::move(rules);
  emit rulesChanged();
}

void ChatModel::startCall(const QString& channel) {
  if (conversation_ && inputs_.startCall)
    inputs_.startCall(*conversation_, channel);
}

QCoro::Task<QList<WorkspaceMember>> ChatModel::members() const {
  // Callers can await the result either way: without a source they get a task that yields an empty
  // list.
  if (!inputs_.members)
    return []() -> QCoro::Task<QList<WorkspaceMember>> { co_return QList<WorkspaceMember>(); }();
  return inputs_.members();
}
