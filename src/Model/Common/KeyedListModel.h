#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <algorithm>
#include <utility>

// The rows of a keyed list. While an update runs, the records stay where they are and only
// an index order moves, so moving a row costs an int, not a record; between updates the
// records are in row order.
template <class T> class KeyedRows {
public:
  int size() const { return int(order_.size()); }
  bool isEmpty() const { return order_.isEmpty(); }
  const T& at(int row) const { return store_.at(order_.at(row)); }
  // In row order (between updates).
  const QList<T>& list() const { return store_; }

private:
  friend class KeyedListModel;
  QList<T> store_;
  QList<int> order_;
};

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
  template <class T, class KeyFn> bool applyRows(KeyedRows<T>& rows, const QList<T>& incoming, KeyFn key) {
    if (rows.store_ == incoming)
      return false;
    using K = std::decay_t<decltype(key(incoming.first()))>;
    QList<T> fresh;
    fresh.reserve(incoming.size());
    QHash<K, int> freshIndex;
    freshIndex.reserve(incoming.size());
    for (const T& row : incoming)
      if (!freshIndex.contains(key(row))) {
        freshIndex.insert(key(row), int(fresh.size()));
        fresh.append(row);
      }
    if (rows.store_ == fresh)
      return false;
    const int before = rows.size();
    QList<int>& order = rows.order_;

    // Rows whose key is gone (or repeats an earlier row), in runs from the end.
    QSet<K> kept;
    QList<bool> drop(order.size(), false);
    for (int i = 0; i < order.size(); ++i) {
      const K k = key(rows.at(i));
      drop[i] = !freshIndex.contains(k) || kept.contains(k);
      kept.insert(k);
    }
    for (int i = int(order.size()) - 1; i >= 0;) {
      if (!drop.at(i)) {
        --i;
        continue;
      }
      const int last = i;
      while (i >= 0 && drop.at(i))
        --i;
      beginRemoveRows({}, i + 1, last);
      order.remove(i + 1, last - i);
      endRemoveRows();
    }

    // The rows kept go into the fresh order with as few moves as possible: those on one
    // longest run already in order stay, each other one moves to just after the row that
    // precedes it in the fresh list.
    // Positions are tracked per record slot, so a move updates ints, not a hash.
    const int n = rows.size();
    QList<int> place(n);
    QHash<K, int> slotOf;
    slotOf.reserve(n);
    QList<int> posOf(rows.store_.size(), -1);
    for (int i = 0; i < n; ++i) {
      place[i] = freshIndex.value(key(rows.at(i)));
      slotOf.insert(key(rows.at(i)), order.at(i));
      posOf[order.at(i)] = i;
    }
    const QList<bool> onRun = longestAscendingRun(place);
    QList<bool> stays(rows.store_.size(), false);
    for (int i = 0; i < n; ++i)
      stays[order.at(i)] = onRun.at(i);
    int previous = -1; // where the last placed row of the fresh order stands
    for (const T& row : fresh) {
      const auto found = slotOf.constFind(key(row));
      if (found == slotOf.constEnd())
        continue; // new: inserted below
      int from = posOf.at(*found);
      if (!stays.at(*found)) {
        const int to = from > previous ? previous + 1 : previous;
        if (to != from) {
          beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
          order.move(from, to);
          endMoveRows();
          for (int i = std::min(from, to); i <= std::max(from, to); ++i)
            posOf[order.at(i)] = i;
          from = to;
        }
      }
      previous = from;
    }

    // New rows, in runs, at their places; then the rows whose value changed.
    for (int target = 0; target < fresh.size();) {
      if (target < order.size() && slotOf.contains(key(fresh.at(target)))) {
        ++target;
        continue;
      }
      int end = target;
      while (end + 1 < fresh.size() && !slotOf.contains(key(fresh.at(end + 1))))
        ++end;
      beginInsertRows({}, target, end);
      for (int i = target; i <= end; ++i) {
        rows.store_.append(fresh.at(i));
        order.insert(i, int(rows.store_.size()) - 1);
      }
      endInsertRows();
      target = end + 1;
    }
    for (int i = 0; i < fresh.size(); ++i)
      if (!(rows.at(i) == fresh.at(i))) {
        rows.store_[order.at(i)] = fresh.at(i);
        emit dataChanged(index(i), index(i));
      }

    // Back to row order; nothing a view sees changes.
    QList<T> ordered;
    ordered.reserve(order.size());
    for (int slot : std::as_const(order))
      ordered.append(std::move(rows.store_[slot]));
    rows.store_ = std::move(ordered);
    for (int i = 0; i < order.size(); ++i)
      order[i] = i;

    if (rows.size() != before)
      emit countChanged();
    return true;
  }

  // Marks one longest run of ascending values (patience sorting).
  static QList<bool> longestAscendingRun(const QList<int>& values) {
    const int n = int(values.size());
    QList<int> tails;         // tails[l]: the index ending the best run of length l + 1
    QList<int> before(n, -1); // the index before each one on its run
    for (int i = 0; i < n; ++i) {
      const auto pos =
          std::lower_bound(tails.begin(), tails.end(), i, [&](int a, int b) { return values.at(a) < values.at(b); });
      const int lo = int(pos - tails.begin());
      if (lo > 0)
        before[i] = tails.at(lo - 1);
      if (lo == tails.size())
        tails.append(i);
      else
        tails[lo] = i;
    }
    QList<bool> on(n, false);
    for (int i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = before.at(i))
      on[i] = true;
    return on;
  }
};
