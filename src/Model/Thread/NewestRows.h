#pragma once

#include "Model/Thread/ChatRowListModel.h"

#include <QList>

#include <cstddef>
#include <type_traits>

namespace NewestRows {

// A long thread filling an empty list: its first frame needs only the rows that fill the list.
// Applies the newest `first` of `rows` to an empty `model` when there are more; true when it did.
// With `landed`, the newest row comes alone first and `landed` runs before the others join it
// above: a list laid out from its top builds the rows of its top, while a list that lands on
// that row first builds only what it shows above it.
template <typename Landed = std::nullptr_t>
inline bool fillNewest(ChatRowListModel& model, const QList<ChatRow>& rows, int first, Landed landed = nullptr) {
  if (first <= 0 || model.count() != 0 || rows.size() <= first)
    return false;
  if constexpr (!std::is_same_v<Landed, std::nullptr_t>) {
    model.apply(rows.mid(rows.size() - 1));
    landed();
  }
  model.apply(rows.mid(rows.size() - first));
  return true;
}

} // namespace NewestRows
