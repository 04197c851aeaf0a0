#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <utility>

// The base of the lists the views show. Rows are kept by a key: applyRows() turns the held
// rows into a fresh list by removing, moving and inserting rows and signalling dataChanged
// only for rows whose value changed, so a view keeps its scroll position, selection and
// delegates. Never a reset. A key that repeats in a fresh list keeps its first row only.
class KeyedListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
  using QAbstractListModel::QAbstractListModel;
  int count() const { return rowCount(); }

Q_SIGNALS:
  void countChanged();

protected:
  // dataChanged for every row, for the given roles (values that follow a clock).
  void refreshRoles(const QList<int>& roles) {
    if (rowCount() > 0)
      emit dataChanged(index(0), index(rowCount() - 1), roles);
  }

  // `key(row)` gives a row's key. Returns whether anything changed.
  template <class T, class KeyFn> bool applyRows(QList<T>& rows, const QList<T>& incoming, KeyFn key) {
    if (rows == incoming)
      return false;
    using K = std::decay_t<decltype(key(incoming.first()))>;
    QList<T> fresh;
    fresh.reserve(incoming.size());
    QSet<K> wanted;
    wanted.reserve(incoming.size());
    for (const T& row : incoming)
      if (!wanted.contains(key(row))) {
        wanted.insert(key(row));
        fresh.append(row);
      }
    if (rows == fresh)
      return false;
    const int before = int(rows.size());

    // Rows whose key is gone (or repeats an earlier row), in runs from the end.
    QSet<K> kept;
    QList<bool> drop(rows.size(), false);
    for (int i = 0; i < rows.size(); ++i) {
      const K k = key(rows.at(i));
      drop[i] = !wanted.contains(k) || kept.contains(k);
      kept.insert(k);
    }
    for (int i = int(rows.size()) - 1; i >= 0;) {
      if (!drop.at(i)) {
        --i;
        continue;
      }
      const int last = i;
      while (i >= 0 && drop.at(i))
        --i;
      beginRemoveRows({}, i + 1, last);
      rows.remove(i + 1, last - i);
      endRemoveRows();
    }

    // The fresh order: a known row moves into place, runs of new rows are inserted.
    QSet<K> held;
    held.reserve(rows.size());
    for (const T& row : rows)
      held.insert(key(row));
    for (int target = 0; target < fresh.size();) {
      const K k = key(fresh.at(target));
      if (!held.contains(k)) {
        int end = target;
        while (end + 1 < fresh.size() && !held.contains(key(fresh.at(end + 1))))
          ++end;
        beginInsertRows({}, target, end);
        for (int i = target; i <= end; ++i)
          rows.insert(i, fresh.at(i));
        endInsertRows();
        target = end + 1;
        continue;
      }
      if (!(key(rows.at(target)) == k)) {
        int at = target + 1;
        while (!(key(rows.at(at)) == k))
          ++at;
        beginMoveRows({}, at, at, {}, target);
        rows.move(at, target);
        endMoveRows();
      }
      if (!(rows.at(target) == fresh.at(target))) {
        rows[target] = fresh.at(target);
        emit dataChanged(index(target), index(target));
      }
      ++target;
    }
    if (int(rows.size()) != before)
      emit countChanged();
    return true;
  }
};
