/*
 * Offers the colleague rows to QML as a flat list, answering each role from the row's prepared
 * texts or from the Colleague record inside it. A fresh list goes through applyRows() with the
 * user id as the key, and the id order before and after decides whether idsChanged is sent.
 */
#include "ColleagueListModel.h"

namespace {
// An absent text becomes an invalid QVariant, which keeps it distinct from an empty string.
QVariant optional(const std::optional<QString>& s) { return s ? QVariant(*s) : QVariant(); }
} // namespace

ColleagueListModel::ColleagueListModel(QObject* parent) : KeyedListModel(parent) {}

// Rows have no children, so a valid parent answers 0, as Qt expects of a list.
int ColleagueListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

QVariant ColleagueListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const ColleagueRow& r = rows_.at(index.row());
  const Colleague& c = r.colleague;
  switch (role) {
  case UserIdRole:
    return c.userId;
  case Qt::DisplayRole:
  case NameRole:
    return r.name;
  case PreviewRole:
    return r.preview;
  case PresenceRole:
    return r.presence;
  case RoleRole:
    return optional(c.role);
  case RoleLabelRole:
    return r.roleLabel;
  case EmailRole:
    return optional(c.email);
  case AvatarUrlRole:
    return optional(c.avatarUrl);
  case UnreadRole:
    // An absent, zero or negative count reads as 0; a count of 3 reads as 3.
    return c.unread && *c.unread > 0 ? *c.unread : 0;
  case LastMessageAtRole:
    return c.lastMessage && c.lastMessage->createdAt ? QVariant(*c.lastMessage->createdAt) : QVariant();
  default:
    return {};
  }
}

QHash<int, QByteArray> ColleagueListModel::roleNames() const {
  return {{UserIdRole, "userId"},   {NameRole, "name"},
          {PreviewRole, "preview"}, {PresenceRole, "presence"},
          {RoleRole, "role"},       {RoleLabelRole, "roleLabel"},
          {EmailRole, "email"},     {AvatarUrlRole, "avatarUrl"},
          {UnreadRole, "unread"},   {LastMessageAtRole, "lastMessageAt"}};
}

void ColleagueListModel::apply(const QList<ColleagueRow>& fresh) {
  // Taken before the rows change. A new preview alone leaves the ids equal and sends nothing,
  // while a, b turning into b, a sends idsChanged.
  const QStringList before = ids();
  applyRows(rows_, fresh, [](const ColleagueRow& r) { return r.colleague.userId; });
  if (ids() != before)
    emit idsChanged();
}

QStringList ColleagueListModel::ids() const {
  QStringList out;
  out.reserve(rows_.size());
  for (const ColleagueRow& r : rows_.list())
    out.append(r.colleague.userId);
  return out;
}
