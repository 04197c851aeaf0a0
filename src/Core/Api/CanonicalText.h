#pragma once

#include <QStringView>

#include <cstddef>

// Texts of records and JSON values compare under Unicode canonical equivalence, so a
// precomposed letter equals its decomposed spelling; hashes follow the same rule.
namespace CanonicalText {
bool equal(QStringView a, QStringView b);
size_t hash(QStringView text, size_t seed = 0);
} // namespace CanonicalText
