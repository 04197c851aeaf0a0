/*
 * Shortens and cleans UTF-16 text for display. Both trims share one template that is given the
 * test for what to drop, and they return views into the caller's text, which has to outlive them.
 */
#include "Services/Text.h"

#include <algorithm>

namespace {

template <class Cut> QStringView trim(QStringView text, Cut cut) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && cut(text[begin]))
    ++begin;
  while (end > begin && cut(text[end - 1]))
    --end;
  return text.sliced(begin, end - begin);
}

bool isBidiControl(char16_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

} // namespace

namespace Text {

QString cut(const QString& text, qsizetype limit) {
  if (text.size() <= limit)
    return text;
  qsizetype end = std::max<qsizetype>(limit, 0);
  // Back off to the start of the character the cut falls in: a surrogate pair's second half,
  // a mark or a joined emoji stays with its base.
  const auto inside = [&](qsizetype at) {
    const QChar c = text.at(at);
    return c.isLowSurrogate() || c.category() == QChar::Mark_NonSpacing ||
           c.category() == QChar::Mark_SpacingCombining || c.category() == QChar::Mark_Enclosing || c == QChar(0x200D);
  };
  // Takes at most 32 steps, which bounds the loss on a long run of marks. With limit 2, "ae" +
  // U+0301 + "x" is cut before the "e" and gives "a…".
  for (int steps = 0; end > 0 && steps < 32 && (inside(end) || text.at(end - 1) == QChar(0x200D)); ++steps)
    --end;
  // Matters when the step bound ends the loop between the halves of a pair.
  if (end > 0 && text.at(end - 1).isHighSurrogate())
    --end;
  // The ellipsis comes on top of the limit.
  return text.left(end) + QChar(0x2026);
}

QString withoutBidiControls(const QString& text) {
  if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return isBidiControl(c.unicode()); }))
    return text;
  QString out;
  out.reserve(text.size());
  for (QChar c : text)
    if (!isBidiControl(c.unicode()))
      out.append(c);
  return out;
}

// Controls go first: a U+2069 in the text would close the isolate early.
QString isolated(const QString& text) { return QChar(0x2068) + withoutBidiControls(text) + QChar(0x2069); }

QStringView trimBlanks(QStringView text) {
  return trim(text, [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; });
}

QStringView trimSpacesAndTabs(QStringView text) {
  return trim(text, [](QChar c) { return c == u' ' || c == u'\t'; });
}

} // namespace Text
