/*
 * Swaps ASCII digits for Persian ones by code point offset in a copy, so '7' becomes U+06F7.
 */
#include "Core/Localization/Digits.h"

namespace Digits {
QString localize(const QString& text, Language language) {
  if (language != Language::fa)
    return text;
  QString out = text;
  for (QChar& c : out)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
      c = QChar(char16_t(0x06F0 + (c.unicode() - '0')));
  return out;
}
} // namespace Digits
