#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <functional>

// Turns one list of rows into another by removals, moves, insertions and changed rows, so
// that a list model never resets after its first fill. The model passes the notifications
// it is allowed to send (they are protected members of QAbstractItemModel).
struct ListDiffSignals {
  std::function<void(int first, int last)> beginRemove, beginInsert;
  std::function<void(int from, int to)> beginMove;
  std::function<void()> endRemove, endInsert, endMove;
  std::function<void(int row)> changed;
};

// Rows are identified by `keyOf`; a later row of `fresh` with a key already seen is left
// out. True when anything changed.
template <class T, class KeyOf>
bool applyListDiff(QList<T>& rows, const QList<T>& incoming, KeyOf keyOf, const ListDiffSignals& s) {
  using Key = decltype(keyOf(incoming.value(0)));
  QList<T> fresh;
  QSet<Key> keys;
  fresh.reserve(incoming.size());
  for (const T& t : incoming)
    if (!keys.contains(keyOf(t))) {
      keys.insert(keyOf(t));
      fresh.append(t);
    }
  bool changed = false;
  for (qsizetype i = rows.size() - 1; i >= 0;) {
    if (keys.contains(keyOf(rows[i]))) {
      --i;
      continue;
    }
    qsizetype first = i;
    while (first > 0 && !keys.contains(keyOf(rows[first - 1])))
      --first;
    s.beginRemove(int(first), int(i));
    rows.remove(first, i - first + 1);
    s.endRemove();
    changed = true;
    i = first - 1;
  }
  for (qsizetype i = 0; i < fresh.size(); ++i) {
    const T& want = fresh[i];
    if (i >= rows.size() || !(keyOf(rows[i]) == keyOf(want))) {
      qsizetype from = -1;
      for (qsizetype j = i + 1; j < rows.size(); ++j)
        if (keyOf(rows[j]) == keyOf(want)) {
          from = j;
          break;
        }
      changed = true;
      if (from < 0) {
        s.beginInsert(int(i), int(i));
        rows.insert(i, want);
        s.endInsert();
        continue;
      }
      s.beginMove(int(from), int(i));
      rows.move(from, i);
      s.endMove();
    }
    if (!(rows[i] == want)) {
      rows[i] = want;
      s.changed(int(i));
      changed = true;
    }
  }
  return changed;
}

// A list model whose rows change only through `applyDiff`: after its first fill it never
// resets, so views keep their selection and scroll position across refreshes.
class DiffingListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ANONYMOUS

protected:
  using QAbstractListModel::QAbstractListModel;

  template <class T, class KeyOf> bool applyDiff(QList<T>& rows, const QList<T>& fresh, KeyOf keyOf) {
    const ListDiffSignals notify{[this](int a, int b) { beginRemoveRows({}, a, b); },
                                 [this](int a, int b) { beginInsertRows({}, a, b); },
                                 [this](int from, int to) { beginMoveRows({}, from, from, {}, to); },
                                 [this] { endRemoveRows(); },
                                 [this] { endInsertRows(); },
                                 [this] { endMoveRows(); },
                                 [this](int row) {
                                   const QModelIndex at = index(row);
                                   emit dataChanged(at, at);
                                 }};
    return applyListDiff(rows, fresh, keyOf, notify);
  }
};
