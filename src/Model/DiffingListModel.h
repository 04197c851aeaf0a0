#pragma once

#include "Model/Conversation/RowDiff.h"

#include <QAbstractListModel>

// A list model whose rows change only by RowDiff (never a reset): gives the diff the model's
// own protected notifications. Subclasses keep their rows and call RowDiff<Row>::apply with
// diffHooks<Row>().
class DiffingListModel : public QAbstractListModel {
  Q_OBJECT

public:
  using QAbstractListModel::QAbstractListModel;

protected:
  template <class Row> typename RowDiff<Row>::Hooks diffHooks() {
    typename RowDiff<Row>::Hooks h;
    h.beginInsert = [this](int a, int b) { beginInsertRows({}, a, b); };
    h.endInsert = [this] { endInsertRows(); };
    h.beginRemove = [this](int a, int b) { beginRemoveRows({}, a, b); };
    h.endRemove = [this] { endRemoveRows(); };
    h.beginMove = [this](int from, int to) { beginMoveRows({}, from, from, {}, to); };
    h.endMove = [this] { endMoveRows(); };
    h.changed = [this](int a, int b) { emit dataChanged(index(a), index(b)); };
    return h;
  }
};
