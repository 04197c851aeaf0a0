#pragma once

#include <QtGlobal>

#include <cstring>

namespace JSON::detail {
// Short runs of bytes, without a call for the usual lengths of a key or a short text.
inline bool sameBytes(const char* x, const char* y, size_t n) {
  if (n < 8 || n > 16)
    return memcmp(x, y, n) == 0;
  quint64 x0, y0, x1, y1;
  memcpy(&x0, x, 8);
  memcpy(&y0, y, 8);
  memcpy(&x1, x + n - 8, 8);
  memcpy(&y1, y + n - 8, 8);
  return x0 == y0 && x1 == y1;
}
} // namespace JSON::detail
