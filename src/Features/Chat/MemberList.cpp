#include "MemberList.h"

#include "Model/App/AppModel.h"

#include <QPointer>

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

void MemberList::load() { fetch(QPointer<MemberList>(this)); }

QCoro::Task<void> MemberList::fetch(QPointer<MemberList> self) {
  AppModel* app = AppModel::instance();
  if (!app)
    co_return;
  QList<WorkspaceMember> members;
  try {
    auto loading = app->lookups()->loadMembers();
    members = co_await std::move(loading);
  } catch (...) {
    members.clear();
  }
  if (self)
    self->setMembers(members);
}

void MemberList::setMembers(QList<WorkspaceMember> members) {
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
  if (!userId.isEmpty()) {
    for (const WorkspaceMember& m : members_) {
      if (m.suspendedAt || m.userId != userId)
        continue;
      const QString name = m.displayName();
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
    out.append(QVariantMap{{QStringLiteral("id"), m.userId},
                           {QStringLiteral("title"), m.displayName()},
                           {QStringLiteral("person"), person(m.displayName(), avatarOf(m))}});
  }
  return out;
}

QVariant MemberList::assigneeChoice(const QVariant& assignedTo, const QString& userId,
                                    const QString& accountAvatar) const {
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
  return QVariantMap{{QStringLiteral("id"), assignee},
                     {QStringLiteral("title"), QString()},
                     {QStringLiteral("person"), person(found ? found->displayName() : QString(), photo)}};
}
