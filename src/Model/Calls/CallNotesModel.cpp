/*
 * Serves call notes to QML as list rows: data() answers one role of one row from rows_, and
 * apply() hands a fresh list to applyRows() with the note id as the key.
 */
#include "Model/Calls/CallNotesModel.h"

int CallNotesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

QVariant CallNotesModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const CallWindowNote& n = rows_.at(index.row());
  switch (role) {
  case IdRole:
    return n.id;
  case Qt::DisplayRole:
  case TextRole:
    return n.text;
  case AuthorRole:
    return n.author.value_or(QString());
  case AtRole:
    return n.at.value_or(QDateTime());
  case SendingRole:
    // Cast by number, so this enum and CallWindowNote::Sending must keep the same order: failed is
    // 2 in both.
    return QVariant::fromValue(Sending(int(n.sending)));
  default:
    return {};
  }
}

QHash<int, QByteArray> CallNotesModel::roleNames() const {
  return {{IdRole, "noteId"}, {TextRole, "text"}, {AuthorRole, "author"}, {AtRole, "at"}, {SendingRole, "sending"}};
}

void CallNotesModel::apply(const QList<CallWindowNote>& fresh) {
  applyRows(rows_, fresh, [](const CallWindowNote& n) { return n.id; });
}
