/*
 * Loads the members of the workspace behind the open conversation and turns them into the lists
 * its pickers show. load() remembers that it was asked, waits for the conversation's record if
 * needed, then starts fetch(), which hands its result to setMembers(). The choice builders read
 * only the stored members and keep their order.
 */
#include "MemberList.h"

#include "Services/Detach.h"

namespace {
QVariantMap person(const QString& name, const std::optional<QString>& photo) {
  QVariantMap p{{QStringLiteral("name"), name}};
  if (photo && !photo->isEmpty())
    p.insert(QStringLiteral("photo"), *photo);
  return p;
}
std::optional<QString> avatarOf(const WorkspaceMember& m) { return m.profile ? m.profile->avatarUrl : std::nullopt; }
} // namespace

MemberList::MemberList(QObject* parent) : QObject(parent) {}

void MemberList::setChat(ChatModel* chat) {
  if (chat == chat_)
    return;
  // A wait on the previous chat's record must not fire for the new one. Clearing the handle also
  // lets load() connect again, since it connects only when the handle is empty.
  disconnect(waitForRecord_);
  waitForRecord_ = {};
  chat_ = chat;
  emit chatChanged();
  // Shown for another conversation: its members are loaded as they were for the last one.
  if (wanted_)
    load();
}

void MemberList::load() {
  wanted_ = true;
  if (!chat_)
    return;
  // The members belong to the conversation's workspace: nothing is asked before its record is in.
  if (!chat_->conversation()) {
    // Repeated calls before the record arrives share one connection, so a single fetch follows.
    if (!waitForRecord_)
      waitForRecord_ = connect(chat_, &ChatModel::conversationChanged, this, [this] {
        if (!chat_ || !chat_->conversation())
          return;
        // Disconnected before loading, so later changes of the same conversation do not fetch
        // again.
        disconnect(waitForRecord_);
        waitForRecord_ = {};
        load();
      });
    return;
  }
  detach(this, QStringLiteral("members"), &MemberList::fetch);
}

namespace {
// A failure leaves the list empty.
QCoro::Task<QList<WorkspaceMember>> membersOrNone(QCoro::Task<QList<WorkspaceMember>> loading) {
  try {
    QList<WorkspaceMember> members = co_await loading;
    co_return members;
  } catch (const std::exception&) {
    co_return QList<WorkspaceMember>();
  }
}
} // namespace

QCoro::Task<void> MemberList::fetch(QPointer<MemberList> self) {
  auto loading = guarded(self, membersOrNone(self->chat_->details()->members()));
  const QList<WorkspaceMember> members = co_await std::move(loading);
  // self is used here without a null test, so this line relies on guarded() for the list still
  // being there after the wait.
  self->setMembers(members);
}

void MemberList::setMembers(QList<WorkspaceMember> members) {
  // A reload that brings equal members emits nothing, so views keep what they show.
  if (members == members_)
    return;
  members_ = std::move(members);
  emit membersChanged();
}

QVariantList MemberList::candidates() const {
  QVariantList out;
  for (const WorkspaceMember& m : members_)
    if (!m.suspendedAt)
      out.append(QVariantMap{{QStringLiteral("id"), m.id},
                             {QStringLiteral("userId"), m.userId},
                             {QStringLiteral("name"), m.displayName()},
                             {QStringLiteral("avatarUrl"), avatarOf(m).value_or(QString())}});
  return out;
}

QVariantList MemberList::assigneeChoices(const QString& userId, const QString& accountAvatar,
                                         const QString& unassignedText, const QString& youText) const {
  QVariantList out{QVariantMap{{QStringLiteral("id"), QStringLiteral("__nobody__")},
                               {QStringLiteral("title"), unassignedText},
                               {QStringLiteral("systemImage"), QStringLiteral("person.crop.circle.badge.xmark")}}};
  // With an empty userId this part is skipped and the last loop lists each active member. With
  // members A, B, C and B signed in, the result is nobody, B, A, C.
  if (!userId.isEmpty()) {
    for (const WorkspaceMember& m : members_) {
      if (m.suspendedAt || m.userId != userId)
        continue;
      const QString name = m.displayName();
      // The account's own picture wins over the one in the member's profile.
      const std::optional<QString> photo = accountAvatar.isEmpty() ? avatarOf(m) : std::optional(accountAvatar);
      out.append(QVariantMap{{QStringLiteral("id"), userId},
                             {QStringLiteral("title"), name + QStringLiteral(" (") + youText + u')'},
                             {QStringLiteral("person"), person(name, photo)}});
      break;
    }
  }
  for (const WorkspaceMember& m : members_) {
    if (m.suspendedAt || (!userId.isEmpty() && m.userId == userId))
      continue;
    // The id is the user's, not the membership's, because assigneeChoice() looks an assignee up by
    // userId.
    out.append(QVariantMap{{QStringLiteral("id"), m.userId},
                           {QStringLiteral("title"), m.displayName()},
                           {QStringLiteral("person"), person(m.displayName(), avatarOf(m))}});
  }
  return out;
}

QVariant MemberList::assigneeChoice(const QVariant& assignedTo, const QString& userId,
                                    const QString& accountAvatar) const {
  // A null or undefined value from QML is not a string, so it gives an invalid QVariant too.
  if (assignedTo.typeId() != QMetaType::QString || assignedTo.toString().isEmpty())
    return {};
  const QString assignee = assignedTo.toString();
  const WorkspaceMember* found = nullptr;
  for (const WorkspaceMember& m : members_)
    if (m.userId == assignee) {
      found = &m;
      break;
    }
  std::optional<QString> photo;
  if (assignee == userId && !accountAvatar.isEmpty())
    photo = accountAvatar;
  else if (found)
    photo = avatarOf(*found);
  // An assignee who is not among the loaded members still gets a choice, with an empty name.
  return QVariantMap{{QStringLiteral("id"), assignee},
                     {QStringLiteral("title"), QString()},
                     {QStringLiteral("person"), person(found ? found->displayName() : QString(), photo)}};
}
