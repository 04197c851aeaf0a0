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
    return applyTail(rows, 0, incoming, key);
  }

  // The same for the rows from `from` on: the rows before it stay as they are and are not
  // read, so a change at the end of a long list (a new last row, the last rows edited) costs
  // what the tail holds. The caller sees to it that no key of `incoming` is one of the rows
  // before `from`.
  template <class T, class KeyFn> bool applyTail(KeyedRows<T>& rows, int from, const QList<T>& incoming, KeyFn key) {
    Q_ASSERT(from >= 0 && from <= rows.size());
    if (&incoming == &rows.store_) { // the rows are changed while the fresh list is read
      const QList<T> copy = incoming;
      return applyTail(rows, from, copy, key);
    }
    const int base = from;
    if (rows.size() - base == incoming.size() &&
        std::equal(incoming.cbegin(), incoming.cend(), rows.store_.cbegin() + base))
      return false;
    using K = std::decay_t<decltype(key(std::declval<const T&>()))>;
    QHash<K, int> freshIndex;
    freshIndex.reserve(incoming.size());
    bool repeats = false;
    for (int i = 0; i < incoming.size(); ++i)
      if (!freshIndex.contains(key(incoming.at(i))))
        freshIndex.insert(key(incoming.at(i)), i);
      else
        repeats = true;
    // Rows are copied only when a key repeats and the list must be thinned.
    QList<T> thinned;
    if (repeats) {
      freshIndex.clear();
      for (const T& row : incoming)
        if (!freshIndex.contains(key(row))) {
          freshIndex.insert(key(row), int(thinned.size()));
          thinned.append(row);
        }
    }
    const QList<T>& fresh = repeats ? thinned : incoming;
    if (repeats && rows.size() - base == fresh.size() &&
        std::equal(fresh.cbegin(), fresh.cend(), rows.store_.cbegin() + base))
      return false;
    const int before = rows.size();
    QList<int>& order = rows.order_;
    // Between updates every row of the tail sits in its own slot (slot == row), so the
    // tail's slots start at `base` and per-slot tables are indexed from there.
    const int slotCount = int(rows.store_.size()) - base;

    // Rows whose key is gone (or repeats an earlier row), in runs from the end.
    QSet<K> kept;
    kept.reserve(before - base);
    QList<bool> drop(before - base, false);
    for (int i = 0; i < before - base; ++i) {
      const K k = key(rows.at(base + i));
      drop[i] = !freshIndex.contains(k) || kept.contains(k);
      kept.insert(k);
    }
    for (int i = before - base - 1; i >= 0;) {
      if (!drop.at(i)) {
        --i;
        continue;
      }
      const int last = i;
      while (i >= 0 && drop.at(i))
        --i;
      beginRemoveRows({}, base + i + 1, base + last);
      order.remove(base + i + 1, last - i);
      endRemoveRows();
    }

    // The rows kept go into the fresh order with as few moves as possible: those on one
    // longest run already in order stay, each other one moves to just after the row that
    // precedes it in the fresh list.
    // Positions are tracked per record slot, so a move updates ints, not a hash.
    const int n = rows.size() - base;
    QList<int> place(n);
    QHash<K, int> slotOf;
    slotOf.reserve(n);
    QList<int> posOf(slotCount, -1);
    for (int i = 0; i < n; ++i) {
      place[i] = freshIndex.value(key(rows.at(base + i)));
      slotOf.insert(key(rows.at(base + i)), order.at(base + i) - base);
      posOf[order.at(base + i) - base] = i;
    }
    const QList<bool> onRun = longestAscendingRun(place);
    QList<bool> stays(slotCount, false);
    for (int i = 0; i < n; ++i)
      stays[order.at(base + i) - base] = onRun.at(i);
    int previous = -1; // where the last placed row of the fresh order stands
    for (const T& row : fresh) {
      const auto found = slotOf.constFind(key(row));
      if (found == slotOf.constEnd())
        continue; // new: inserted below
      int at = posOf.at(*found);
      if (!stays.at(*found)) {
        const int to = at > previous ? previous + 1 : previous;
        if (to != at) {
          beginMoveRows({}, base + at, base + at, {}, base + (to > at ? to + 1 : to));
          order.move(base + at, base + to);
          endMoveRows();
          for (int i = std::min(at, to); i <= std::max(at, to); ++i)
            posOf[order.at(base + i) - base] = i;
          at = to;
        }
      }
      previous = at;
    }

    // New rows, in runs, at their places; then the rows whose value changed.
    for (int target = 0; target < fresh.size();) {
      if (target < order.size() - base && slotOf.contains(key(fresh.at(target)))) {
        ++target;
        continue;
      }
      int end = target;
      while (end + 1 < fresh.size() && !slotOf.contains(key(fresh.at(end + 1))))
        ++end;
      beginInsertRows({}, base + target, base + end);
      for (int i = target; i <= end; ++i) {
        rows.store_.append(fresh.at(i));
        order.insert(base + i, int(rows.store_.size()) - 1);
      }
      endInsertRows();
      target = end + 1;
    }
    for (int i = 0; i < fresh.size(); ++i)
      if (!(rows.at(base + i) == fresh.at(i))) {
        rows.store_[order.at(base + i)] = fresh.at(i);
        emit dataChanged(index(base + i), index(base + i));
      }

    // Back to row order; nothing a view sees changes.
    QList<T> ordered;
    ordered.reserve(order.size() - base);
    for (int i = base; i < order.size(); ++i)
      ordered.append(std::move(rows.store_[order.at(i)]));
    rows.store_.remove(base, rows.store_.size() - base);
    rows.store_.append(std::move(ordered));
    for (int i = base; i < order.size(); ++i)
      order[i] = i;

    if (rows.size() != before)
      emit countChanged();
    return true;
  }

  // Fresh values for rows whose keys and order stay, where the caller already knows which
  // rows differ (worked out on a worker thread): the values are taken whole and dataChanged
  // tells only those rows, without the diff's pass over every row.
  template <class T> void replaceRows(KeyedRows<T>& rows, const QList<T>& fresh, const QList<int>& changed) {
    Q_ASSERT(fresh.size() == rows.size());
    rows.store_ = fresh;
    for (int row : changed)
      emit dataChanged(index(row), index(row));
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
