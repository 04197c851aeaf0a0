/*
 * Finds a text's first alphabetic grapheme and judges the direction by its first code point.
 */
#include "TextDirection.h"

#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

QString TextDirection::firstStrong(const QString& text) {
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype end = graphemes.toNextBoundary();
    if (end < 0)
      end = text.size();
    // Decoded to UCS-4 because a letter may take two UTF-16 units. In "12 abc" the digits and the
    // space are skipped and "a" is returned.
    const char32_t first = QStringView(text).mid(start, end - start).toUcs4().value(0);
    if (u_hasBinaryProperty(UChar32(first), UCHAR_ALPHABETIC))
      return text.mid(start, end - start);
    start = end;
  }
  return {};
}

bool TextDirection::rightToLeftCodePoint(char32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFEFC);
}

bool TextDirection::rightToLeft(const QString& text) {
  const QString letter = firstStrong(text);
  return !letter.isEmpty() && rightToLeftCodePoint(letter.toUcs4().value(0));
}
