#pragma once

// Shared checks for record decoders: the strict and the tolerant entry agree, and a record
// that decoded once decodes again, unchanged, from its own encoded (cache) form.

#include "FuzzTarget.h"

#include "Core/Api/JSON.h"

#include <QByteArray>
#include <QJsonValue>

#include <optional>

namespace Fuzz {

inline QByteArray bytesOf(const uint8_t* data, size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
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
  FUZZ_CHECK(JSON::encode(*again) == encoded);
  return strict;
}

} // namespace Fuzz
