#pragma once

#include <utility>

// Stores `value` and tells whether it differed from the stored one, so an observable field
// notifies only on a real change.
template <class T, class U> bool assignChanged(T& field, U&& value) {
  if (field == value)
    return false;
  field = std::forward<U>(value);
  return true;
}
