#include "Core/Api/CanonicalText.h"

#include <QHash>
#include <QString>

namespace {
// Below U+0300 nothing composes or decomposes under NFC, so such texts are already
// in normal form and need no copy.
bool alreadyNormal(QStringView text) {
  for (QChar c : text)
    if (c.unicode() >= 0x0300)
      return false;
  return true;
}
} // namespace

namespace CanonicalText {
bool equal(QStringView a, QStringView b) {
  if (a == b)
    return true;
  if (alreadyNormal(a) && alreadyNormal(b))
    return false;
  return a.toString().normalized(QString::NormalizationForm_C) == b.toString().normalized(QString::NormalizationForm_C);
}

size_t hash(QStringView text, size_t seed) {
  if (alreadyNormal(text))
    return qHash(text, seed);
  return qHash(text.toString().normalized(QString::NormalizationForm_C), seed);
}
} // namespace CanonicalText
