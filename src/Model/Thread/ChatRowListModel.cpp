/*
 * Serves a thread's rows to the message list and keeps two values derived from them: the newest
 * bubble's id and whether a row failed. apply() compares the whole list with a fresh one,
 * applyTail() only the rows from an index on. After a change both hand the new failed count to
 * rowsApplied(), which updates the two values and signals those that differ. When nothing changed,
 * the derived values are left alone.
 */
#include "ChatRowListModel.h"

#include <QVariantList>

#include <algorithm>

namespace {
// A missing text becomes an invalid QVariant, which QML sees as undefined, distinct from an empty
// string.
QVariant optionalText(const std::optional<QString>& text) { return text ? QVariant(*text) : QVariant(); }
} // namespace

ChatRowListModel::ChatRowListModel(QObject* parent) : KeyedListModel(parent) {}

int ChatRowListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant ChatRowListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const ChatRow& r = rows_.at(index.row());
  switch (role) {
  case Qt::DisplayRole:
  case BodyRole:
    return r.body;
  case IdRole:
    return r.id;
  case SideRole:
    return ChatRow::sideName(r.side);
  case TimeRole:
    return r.time;
  case CreatedAtRole:
    return r.createdAt ? QVariant(*r.createdAt) : QVariant();
  case IsAiRole:
    return r.isAi;
  case SenderIdRole:
    return optionalText(r.senderId);
  case SenderNameRole:
    return r.senderName;
  case AvatarNameRole:
    return r.avatarName;
  case AvatarUrlRole:
    return optionalText(r.avatarURL);
  case AttachmentsRole: {
    QVariantList out;
    out.reserve(r.attachments.size());
    for (const AttachmentInfo& a : r.attachments)
      out.append(a.toVariant());
    return out;
  }
  case ShowAvatarRole:
    return r.showAvatar;
  case ShowMetaRole:
    return r.showMeta;
  case PendingRole:
    return r.pending;
  case FailedRole:
    return r.failed;
  case ClientIdRole:
    return optionalText(r.clientId);
  case MetaRole:
    return r.meta();
  default:
    return {};
  }
}

QHash<int, QByteArray> ChatRowListModel::roleNames() const {
  // These names are what delegates bind to, so renaming one breaks the QML that uses it. The base
  // class's names are not merged in.
  return {{IdRole, "rowId"},
          {SideRole, "side"},
          {BodyRole, "body"},
          {TimeRole, "time"},
          {CreatedAtRole, "createdAt"},
          {IsAiRole, "isAi"},
          {SenderIdRole, "senderId"},
          {SenderNameRole, "senderName"},
          {AvatarNameRole, "avatarName"},
          {AvatarUrlRole, "avatarUrl"},
          {AttachmentsRole, "attachments"},
          {ShowAvatarRole, "showAvatar"},
          {ShowMetaRole, "showMeta"},
          {PendingRole, "pending"},
          {FailedRole, "failed"},
          {ClientIdRole, "clientId"},
          {MetaRole, "meta"}};
}

namespace {
// The index `from` must lie between 0 and the list's size; at the size itself the count is 0.
int failedIn(const QList<ChatRow>& rows, qsizetype from = 0) {
  return int(std::count_if(rows.cbegin() + from, rows.cend(), [](const ChatRow& r) { return r.failed; }));
}
} // namespace

bool ChatRowListModel::apply(const QList<ChatRow>& fresh) {
  if (!applyRows(rows_, fresh, [](const ChatRow& r) { return r.id; }))
    return false;
  rowsApplied(failedIn(rows_.list()));
  return true;
}

bool ChatRowListModel::applyTail(int from, const QList<ChatRow>& tail, const QString& renamedFrom,
                                 const QString& renamedTo) {
  // Must be taken before the rows change, while the old tail can still be counted. Example: with 3
  // failed rows, 1 of them in the old tail, 2 lie ahead; a new tail without failures makes the
  // total 2.
  const int failedAhead = failed_ - failedIn(rows_.list(), from);
  const bool renames = !renamedFrom.isEmpty();
  // The old id is keyed as the new one, so both rows match and the sent message is not removed and
  // inserted again.
  if (!KeyedListModel::applyTail(rows_, from, tail,
                                 [&](const ChatRow& r) { return renames && r.id == renamedFrom ? renamedTo : r.id; }))
    return false;
  rowsApplied(failedAhead + failedIn(rows_.list(), from));
  return true;
}

void ChatRowListModel::rowsApplied(int failed) {
  failed_ = failed;
  const QList<ChatRow>& rows = rows_.list();
  QString last;
  // Searches from the end, so it normally stops after a row or two; without any bubble the id
  // becomes empty.
  for (qsizetype i = rows.size() - 1; i >= 0; --i)
    if (rows[i].side == ChatRow::Side::incoming || rows[i].side == ChatRow::Side::outgoing) {
      last = rows[i].id;
      break;
    }
  if (last != lastId_) {
    lastId_ = last;
    emit lastIdChanged();
  }
  // Signals only when the count passes between zero and above: going from 2 failed rows to 1 emits
  // nothing.
  if ((failed_ > 0) != hasFailed_) {
    hasFailed_ = failed_ > 0;
    emit hasFailedChanged();
  }
}
