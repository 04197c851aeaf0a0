#pragma once

#include "Model/Thread/ChatRowListModel.h"

#include <QList>

namespace NewestRows {

// A long thread filling an empty list: its first frame needs only the rows that fill the list.
// Applies the newest `first` of `rows` to an empty `model` when there are more; true when it did.
inline bool fillNewest(ChatRowListModel& model, const QList<ChatRow>& rows, int first) {
  if (first <= 0 || model.count() != 0 || rows.size() <= first)
    return false;
  model.apply(rows.mid(rows.size() - first));
  return true;
}

} // namespace NewestRows
