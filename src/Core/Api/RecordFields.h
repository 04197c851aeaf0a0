#pragma once

// What a record header needs to declare its fields: one table per record, each entry
// naming the record key, the member and the rule. The kind follows from the member's
// type. JSON.h holds the one mechanism that decodes, encodes, compares and hashes them.

#include "Core/Api/JSONValue.h"
#include "Core/Api/Lenient.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <cstddef>
#include <optional>
#include <tuple>

namespace JSON {
class Node;
namespace detail {
struct Failure;
}

enum class Rule {
  required,     // must be present, non-null and of its kind, or the record fails
  optional,     // missing or null gives none; another kind fails the record
  tolerant,     // missing, null or unreadable keeps the member's default (none or its initializer)
  tolerantEach, // a list whose unreadable elements are left out; not a list gives none
  lenient,      // converted by a LenientValue kind; never fails; encoded as null when none
};

template <class Owner, class Member, Rule R, class LenientKind = void> struct Field {
  using OwnerType = Owner;
  using MemberType = Member;
  using Kind = LenientKind;
  static constexpr Rule rule = R;
  const char* key; // record key (camelCase), ASCII
  Member Owner::*member;
};

template <class O, class M> constexpr Field<O, M, Rule::required> required(const char* key, M O::*member) {
  return {key, member};
}
template <class O, class M>
constexpr Field<O, std::optional<M>, Rule::optional> optional(const char* key, std::optional<M> O::*member) {
  return {key, member};
}
template <class O, class M> constexpr Field<O, M, Rule::tolerant> tolerant(const char* key, M O::*member) {
  return {key, member};
}
template <class O, class M>
constexpr Field<O, std::optional<QList<M>>, Rule::tolerantEach> tolerantEach(const char* key,
                                                                             std::optional<QList<M>> O::*member) {
  return {key, member};
}
template <class K, class O>
constexpr Field<O, std::optional<typename K::Value>, Rule::lenient, K>
lenient(const char* key, std::optional<typename K::Value> O::*member) {
  return {key, member};
}
} // namespace JSON

// Inside a record: the coding entry points and, with equality, == and qHash over all
// fields in declaration order. The bodies come from VANTIK_DEFINE_RECORD in the .cpp.
#define VANTIK_RECORD_CODING(Type)                                                                                     \
  static bool decodeJson(JSON::Node value, Type& out, JSON::detail::Failure& failure);                                 \
  QJsonValue encodeJson() const;

#define VANTIK_RECORD(Type)                                                                                            \
  VANTIK_RECORD_CODING(Type)                                                                                           \
  friend bool operator==(const Type& a, const Type& b);                                                                \
  friend size_t qHash(const Type& value, size_t seed) noexcept;
