#pragma once

#include <QtGlobal>

#include <cstring>

namespace JSON::detail {
// Short runs of bytes, without a call for the usual lengths of a key or a short text:
// overlapping loads from both ends cover every length up to 32.
inline bool sameBytes(const char* x, const char* y, size_t n) {
  const auto same8 = [](const char* a, const char* b) {
    quint64 u, v;
    memcpy(&u, a, 8);
    memcpy(&v, b, 8);
    return u == v;
  };
  if (n >= 8) {
    if (n <= 16)
      return same8(x, y) && same8(x + n - 8, y + n - 8);
    if (n <= 32)
      return same8(x, y) && same8(x + 8, y + 8) && same8(x + n - 16, y + n - 16) && same8(x + n - 8, y + n - 8);
    return memcmp(x, y, n) == 0;
  }
  if (n >= 4) {
    quint32 u0, v0, u1, v1;
    memcpy(&u0, x, 4);
    memcpy(&v0, y, 4);
    memcpy(&u1, x + n - 4, 4);
    memcpy(&v1, y + n - 4, 4);
    return u0 == v0 && u1 == v1;
  }
  return n == 0 || (x[0] == y[0] && x[n / 2] == y[n / 2] && x[n - 1] == y[n - 1]);
}
} // namespace JSON::detail
