#include "Core/Api/NumberText.h"

#include "Services/Text.h"

#include <QVarLengthArray>

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace {
locale_t cLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  return c;
}
} // namespace

namespace NumberText {
std::optional<double> parse(QStringView text) {
  const QStringView t = Text::trimBlanks(text);
  if (t.isEmpty())
    return std::nullopt;
  const char16_t first = t.front().unicode();
  // strtod would skip these itself; they count as part of the text.
  if (first == u'\n' || first == u'\v' || first == u'\f' || first == u'\r' || first == 0)
    return std::nullopt;
  QVarLengthArray<char, 64> bytes;
  bytes.reserve(t.size() + 1);
  for (QChar c : t) {
    // Nothing outside ASCII belongs to a number; stopping here leaves text unconsumed.
    if (c.unicode() >= 0x80 || c.unicode() == 0)
      return std::nullopt;
    bytes.append(char(c.unicode()));
  }
  bytes.append('\0');
  char* end = nullptr;
  const double value = strtod_l(bytes.data(), &end, cLocale());
  if (end != bytes.data() + t.size())
    return std::nullopt;
  return value;
}

QString shortest(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return QString::fromLatin1(buffer, result.ptr - buffer);
}
QString plainDecimal(double value) {
  char buffer[400]; // the longest double in fixed notation has some 330 characters
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return QString::fromLatin1(buffer, result.ptr - buffer);
}
} // namespace NumberText
