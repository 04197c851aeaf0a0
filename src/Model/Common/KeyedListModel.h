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

// The steps that turn the rows of a keyed list into a fresh list, planned away from the list
// (on a worker thread, for a large one) and then applied by the list in one pass that only
// replays them. Positions count from the first row the plan covers.
template <class T> struct KeyedSteps {
  QList<T> fresh;                      // the fresh rows, a repeated key's later rows left out
  bool same = true;                    // the rows are the fresh ones already
  QList<std::pair<int, int>> removed;  // runs of rows [first, last], from the end
  QList<std::pair<int, int>> moved;    // (from, to), one row at a time, in turn
  QList<std::pair<int, int>> inserted; // runs of fresh rows [first, last], in order
  QList<int> changed;                  // the fresh rows whose value differs from the held one

  // The steps from `held` (from `from` on, in row order) to `incoming`; `key(row)` gives a
  // row's key. Reads only its arguments: safe on any thread.
  template <class KeyFn> static KeyedSteps plan(const QList<T>& held, int from, const QList<T>& incoming, KeyFn key);

  // Marks one longest run of ascending values (patience sorting).
  static QList<bool> longestAscendingRun(const QList<int>& values);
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
    const KeyedSteps<T> steps = KeyedSteps<T>::plan(rows.list(), from, incoming, key);
    // Equal rows all through: the caller's list is kept in place of the held copy, so the
    // two share one.
    if (steps.same && from == 0 && incoming.size() == rows.size())
      rows.store_ = incoming;
    return applySteps(rows, from, steps);
  }

  // Steps planned against the rows as they are now (from `from` on), replayed: removals,
  // moves, insertions, then dataChanged for the changed rows. Returns whether anything changed.
  template <class T> bool applySteps(KeyedRows<T>& rows, int from, const KeyedSteps<T>& steps) {
    Q_ASSERT(from >= 0 && from <= rows.size());
    if (steps.same)
      return false;
    const int base = from;
    const int before = rows.size();
    QList<int>& order = rows.order_;
    if (before == base) { // a first fill: one insertion, the fresh rows taken whole
      beginInsertRows({}, base, base + int(steps.fresh.size()) - 1);
      if (base == 0)
        rows.store_ = steps.fresh;
      else
        rows.store_.append(steps.fresh);
      order.reserve(rows.store_.size());
      while (order.size() < rows.store_.size())
        order.append(int(order.size()));
      endInsertRows();
      emit countChanged();
      return true;
    }
    for (const auto& [first, last] : steps.removed) {
      beginRemoveRows({}, base + first, base + last);
      order.remove(base + first, last - first + 1);
      endRemoveRows();
    }
    for (const auto& [at, to] : steps.moved) {
      beginMoveRows({}, base + at, base + at, {}, base + (to > at ? to + 1 : to));
      order.move(base + at, base + to);
      endMoveRows();
    }
    for (const auto& [first, last] : steps.inserted) {
      beginInsertRows({}, base + first, base + last);
      order.insert(base + first, last - first + 1, 0);
      for (int i = first; i <= last; ++i) {
        order[base + i] = int(rows.store_.size());
        rows.store_.append(steps.fresh.at(i));
      }
      endInsertRows();
    }
    for (int i : steps.changed) {
      rows.store_[order.at(base + i)] = steps.fresh.at(i);
      emit dataChanged(index(base + i), index(base + i));
    }
    // Back to row order: the rows from `base` on are the fresh ones now; nothing a view sees
    // changes.
    if (base == 0) { // shared with the caller's list, not copied
      rows.store_ = steps.fresh;
    } else {
      rows.store_.remove(base, rows.store_.size() - base);
      rows.store_.append(steps.fresh);
    }
    order.resize(rows.store_.size());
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
};

template <class T>
template <class KeyFn>
KeyedSteps<T> KeyedSteps<T>::plan(const QList<T>& held, int from, const QList<T>& incoming, KeyFn key) {
  Q_ASSERT(from >= 0 && from <= held.size());
  KeyedSteps steps;
  const int base = from;
  const int before = int(held.size()) - base; // the tail's rows
  if (before == incoming.size() && std::equal(incoming.cbegin(), incoming.cend(), held.cbegin() + base))
    return steps;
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
  if (repeats) {
    freshIndex.clear();
    for (const T& row : incoming)
      if (!freshIndex.contains(key(row))) {
        freshIndex.insert(key(row), int(steps.fresh.size()));
        steps.fresh.append(row);
      }
    if (before == steps.fresh.size() && std::equal(steps.fresh.cbegin(), steps.fresh.cend(), held.cbegin() + base))
      return steps;
  } else {
    steps.fresh = incoming;
  }
  steps.same = false;
  const QList<T>& fresh = steps.fresh;
  // Into an empty tail the fresh rows go in one insertion.
  if (before == 0) {
    if (!fresh.isEmpty())
      steps.inserted.append({0, int(fresh.size()) - 1});
    return steps;
  }

  // Rows whose key is gone (or repeats an earlier row), in runs from the end. `order` follows
  // the rows as the steps change them: each one's index in the held tail, -1 for a new row.
  QSet<K> kept;
  kept.reserve(before);
  QList<bool> drop(before, false);
  for (int i = 0; i < before; ++i) {
    const K k = key(held.at(base + i));
    drop[i] = !freshIndex.contains(k) || kept.contains(k);
    kept.insert(k);
  }
  QList<int> order;
  order.reserve(fresh.size());
  for (int i = 0; i < before; ++i)
    if (!drop.at(i))
      order.append(i);
  for (int i = before - 1; i >= 0;) {
    if (!drop.at(i)) {
      --i;
      continue;
    }
    const int last = i;
    while (i >= 0 && drop.at(i))
      --i;
    steps.removed.append({i + 1, last});
  }

  // The rows kept go into the fresh order with as few moves as possible: those on one longest
  // run already in order stay, each other one moves to just after the row that precedes it in
  // the fresh list. Positions are tracked per held row, so a move updates ints, not a hash.
  const int n = int(order.size());
  QList<int> place(n);
  QHash<K, int> slotOf;
  slotOf.reserve(n);
  QList<int> posOf(before, -1);
  for (int i = 0; i < n; ++i) {
    place[i] = freshIndex.value(key(held.at(base + order.at(i))));
    slotOf.insert(key(held.at(base + order.at(i))), order.at(i));
    posOf[order.at(i)] = i;
  }
  const QList<bool> onRun = longestAscendingRun(place);
  QList<bool> stays(before, false);
  for (int i = 0; i < n; ++i)
    stays[order.at(i)] = onRun.at(i);
  int previous = -1; // where the last placed row of the fresh order stands
  for (const T& row : fresh) {
    const auto found = slotOf.constFind(key(row));
    if (found == slotOf.constEnd())
      continue; // new: inserted below
    int at = posOf.at(*found);
    if (!stays.at(*found)) {
      const int to = at > previous ? previous + 1 : previous;
      if (to != at) {
        steps.moved.append({at, to});
        order.move(at, to);
        for (int i = std::min(at, to); i <= std::max(at, to); ++i)
          posOf[order.at(i)] = i;
        at = to;
      }
    }
    previous = at;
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
    steps.inserted.append({target, end});
    order.insert(target, end - target + 1, -1);
    target = end + 1;
  }
  for (int i = 0; i < fresh.size(); ++i)
    if (order.at(i) >= 0 && !(held.at(base + order.at(i)) == fresh.at(i)))
      steps.changed.append(i);
  return steps;
}

template <class T> QList<bool> KeyedSteps<T>::longestAscendingRun(const QList<int>& values) {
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
