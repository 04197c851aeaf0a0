#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <functional>

// Brings a list model's rows to a fresh list by removals, moves, insertions and
// dataChanged, matched by id: never a reset, so a view keeps its scroll position,
// selection and delegates (a playing voice note) across refreshes. Typical changes (rows
// appended, a few inserted or removed, values changed) cost one pass.
template <class Row> class RowDiff {
public:
  using IdOf = QString (*)(const Row&);

  // `beginInsert` etc. are the model's protected members, handed in by the model.
  struct Hooks {
    std::function<void(int first, int last)> beginInsert, beginRemove;
    std::function<void(int from, int to)> beginMove; // one row from `from` to before `to`
    std::function<void()> endInsert, endRemove, endMove;
    std::function<void(int first, int last)> changed;
  };

  // True when anything changed.
  static bool apply(QList<Row>& rows, const QList<Row>& fresh, IdOf idOf, const Hooks& h) {
    // The common case, rows added at the end (a new message), without building id sets.
    if (rows.size() <= fresh.size() && std::equal(rows.begin(), rows.end(), fresh.begin(),
                                                  [&](const Row& a, const Row& b) { return idOf(a) == idOf(b); })) {
      bool changed = false;
      qsizetype first = -1;
      for (qsizetype i = 0; i <= rows.size(); ++i) {
        const bool differs = i < rows.size() && !(rows[i] == fresh[i]);
        if (differs) {
          rows[i] = fresh[i];
          changed = true;
          if (first < 0)
            first = i;
        } else if (first >= 0) {
          h.changed(int(first), int(i - 1));
          first = -1;
        }
      }
      if (fresh.size() > rows.size()) {
        const qsizetype from = rows.size();
        h.beginInsert(int(from), int(fresh.size() - 1));
        rows.append(fresh.mid(from));
        h.endInsert();
        changed = true;
      }
      return changed;
    }
    bool changed = false;
    QSet<QString> freshIds;
    freshIds.reserve(fresh.size());
    for (const Row& r : fresh)
      freshIds.insert(idOf(r));

    // Rows that are gone, in runs from the end.
    for (qsizetype i = rows.size() - 1; i >= 0;) {
      if (freshIds.contains(idOf(rows[i]))) {
        --i;
        continue;
      }
      qsizetype first = i;
      while (first > 0 && !freshIds.contains(idOf(rows[first - 1])))
        --first;
      h.beginRemove(int(first), int(i));
      rows.remove(first, i - first + 1);
      h.endRemove();
      changed = true;
      i = first - 1;
    }

    QSet<QString> present;
    present.reserve(rows.size());
    for (const Row& r : rows)
      present.insert(idOf(r));

    qsizetype changedFirst = -1, changedLast = -1;
    auto flushChanged = [&] {
      if (changedFirst >= 0) {
        h.changed(int(changedFirst), int(changedLast));
        changed = true;
      }
      changedFirst = changedLast = -1;
    };
    for (qsizetype i = 0; i < fresh.size();) {
      const QString id = idOf(fresh[i]);
      if (i < rows.size() && idOf(rows[i]) == id) {
        if (!(rows[i] == fresh[i])) {
          rows[i] = fresh[i];
          if (changedFirst >= 0 && changedLast == i - 1) {
            changedLast = i;
          } else {
            flushChanged();
            changedFirst = changedLast = i;
          }
        }
        ++i;
        continue;
      }
      flushChanged();
      if (!present.contains(id)) {
        // A run of new rows goes in at once.
        qsizetype end = i + 1;
        while (end < fresh.size() && !present.contains(idOf(fresh[end])))
          ++end;
        h.beginInsert(int(i), int(end - 1));
        // The tail moves once for the whole run, not once per row: a search widened over
        // thousands of rows would otherwise take seconds.
        rows.insert(i, end - i, fresh[i]);
        for (qsizetype k = i; k < end; ++k) {
          if (k > i)
            rows[k] = fresh[k];
          present.insert(idOf(fresh[k]));
        }
        h.endInsert();
        changed = true;
        i = end;
        continue;
      }
      // An existing row further down moves up to here.
      qsizetype from = i + 1;
      while (from < rows.size() && idOf(rows[from]) != id)
        ++from;
      h.beginMove(int(from), int(i));
      rows.move(from, i);
      h.endMove();
      changed = true;
      if (!(rows[i] == fresh[i])) {
        rows[i] = fresh[i];
        h.changed(int(i), int(i));
      }
      ++i;
    }
    flushChanged();
    return changed;
  }
};
