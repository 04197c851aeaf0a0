#pragma once

// Shared checks for record decoders: the strict and the tolerant entry agree, and a record
// that decoded once decodes again, unchanged, from its own encoded (cache) form.

#include "FuzzTarget.h"

#include "Core/Api/JSON.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace Fuzz {

inline QByteArray bytesOf(const uint8_t* data, size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Equal JSON values, object members in any order: Qt orders an object's members
// differently depending on how it was built when keys lie outside the BMP.
inline bool sameJson(const QJsonValue& a, const QJsonValue& b) {
  if (a.type() != b.type())
    return false;
  if (a.isObject()) {
    const QJsonObject x = a.toObject(), y = b.toObject();
    if (x.size() != y.size())
      return false;
    for (auto it = x.begin(); it != x.end(); ++it) {
      const auto other = y.find(it.key());
      if (other == y.end() || !sameJson(it.value(), other.value()))
        return false;
    }
    return true;
  }
  if (a.isArray()) {
    const QJsonArray x = a.toArray(), y = b.toArray();
    if (x.size() != y.size())
      return false;
    for (qsizetype i = 0; i < x.size(); ++i)
      if (!sameJson(x[i], y[i]))
        return false;
    return true;
  }
  if (a.isDouble())
    return a.toDouble() == b.toDouble();
  return a == b;
}

template <class T> std::optional<T> checkRecord(const QByteArray& bytes) {
  using C = JSON::detail::Codec<T>;
  std::optional<T> tolerant = JSON::tryDecode<T>(bytes);
  std::optional<T> strict;
  try {
    strict = JSON::decode<T>(bytes, u"root");
  } catch (const JSON::DecodingError& e) {
    FUZZ_CHECK(!e.description().isEmpty());
  }
  FUZZ_CHECK(tolerant.has_value() == strict.has_value());
  if (!strict)
    return std::nullopt;
  FUZZ_CHECK(C::equal(*tolerant, *strict));
  FUZZ_CHECK(C::hash(*tolerant, 7) == C::hash(*strict, 7));

  const QJsonValue encoded = JSON::encode(*strict);
  std::optional<T> again;
  try {
    again = JSON::decode<T>(encoded, u"root");
  } catch (const JSON::DecodingError& e) {
    std::fprintf(stderr, "re-decoding failed: %s\n", e.what());
    FUZZ_CHECK(!"the encoded form decodes");
  }
  FUZZ_CHECK(C::equal(*again, *strict));
  FUZZ_CHECK(C::hash(*again, 7) == C::hash(*strict, 7));
  FUZZ_CHECK(sameJson(JSON::encode(*again), encoded));
  return strict;
}

} // namespace Fuzz
