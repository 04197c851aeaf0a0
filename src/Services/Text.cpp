#include "Services/Text.h"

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

} // namespace

namespace Text {

QStringView trimBlanks(QStringView text) {
  return trim(text, [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; });
}

QStringView trimSpacesAndTabs(QStringView text) {
  return trim(text, [](QChar c) { return c == u' ' || c == u'\t'; });
}

} // namespace Text
