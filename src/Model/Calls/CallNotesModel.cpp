#include "Model/Calls/CallNotesModel.h"

int CallNotesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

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
    return QVariant::fromValue(Sending(int(n.sending)));
  default:
    return {};
  }
}

QHash<int, QByteArray> CallNotesModel::roleNames() const {
  return {{IdRole, "noteId"}, {TextRole, "text"}, {AuthorRole, "author"}, {AtRole, "at"}, {SendingRole, "sending"}};
}

void CallNotesModel::apply(const QList<CallWindowNote>& fresh) {
  if (fresh == rows_)
    return;
  const int before = count();
  // Remove rows whose id is gone (and repeats of an id past its first row).
  for (int i = int(rows_.size()) - 1; i >= 0; --i) {
    const QString& id = rows_.at(i).id;
    const bool wanted = std::any_of(fresh.begin(), fresh.end(), [&](const CallWindowNote& n) { return n.id == id; });
    bool firstOfId = true;
    for (int j = 0; j < i && firstOfId; ++j)
      firstOfId = rows_.at(j).id != id;
    if (!wanted || !firstOfId) {
      beginRemoveRows({}, i, i);
      rows_.removeAt(i);
      endRemoveRows();
    }
  }
  for (int target = 0; target < fresh.size(); ++target) {
    const CallWindowNote& n = fresh.at(target);
    int at = -1;
    for (int j = target; j < rows_.size(); ++j)
      if (rows_.at(j).id == n.id) {
        at = j;
        break;
      }
    if (at < 0) {
      beginInsertRows({}, target, target);
      rows_.insert(target, n);
      endInsertRows();
      continue;
    }
    if (at != target) {
      beginMoveRows({}, at, at, {}, target);
      rows_.move(at, target);
      endMoveRows();
    }
    if (!(rows_.at(target) == n)) {
      rows_[target] = n;
      emit dataChanged(index(target), index(target));
    }
  }
  if (rows_.size() > fresh.size()) {
    beginRemoveRows({}, int(fresh.size()), int(rows_.size()) - 1);
    rows_.resize(fresh.size());
    endRemoveRows();
  }
  if (count() != before)
    emit countChanged();
}
