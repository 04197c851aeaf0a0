#pragma once

#include <QString>
#include <QStringView>

// Trimming, cutting and isolating of texts that come from users and servers.
namespace Text {
// How much of a server text the views lay out, in UTF-16 units: a line's worth and a few
// lines' worth. Longer texts are cut before layout; copy actions keep the whole value.
inline constexpr qsizetype kLineLength = 300;
inline constexpr qsizetype kLinesLength = 500;
// At most `limit` units of the text, never splitting a character or its marks, with "…"
// after a cut.
QString cut(const QString& text, qsizetype limit);
// The text without embedding, override and isolate controls (U+202A-U+202E, U+2066-U+2069),
// so a server text cannot reorder what is drawn around or inside it.
QString withoutBidiControls(const QString& text);
// The text, its controls removed, inside a first-strong isolate (U+2068 ... U+2069).
QString isolated(const QString& text);
// A name or file name as a line shows it: cut to a line's worth, then isolated; "" stays "".
inline QString shownName(const QString& text) { return text.isEmpty() ? text : isolated(cut(text, kLineLength)); }

// Cuts blanks from both ends: the tab and every Unicode space separator (U+0020, U+00A0,
// U+2003 ...), never line breaks.
QStringView trimBlanks(QStringView text);
inline QString trimBlanks(const QString& text) {
  const QStringView t = trimBlanks(QStringView(text));
  return t.size() == text.size() ? text : t.toString();
}
// Cuts only U+0020 and the tab from both ends.
QStringView trimSpacesAndTabs(QStringView text);
inline QString trimSpacesAndTabs(const QString& text) {
  const QStringView t = trimSpacesAndTabs(QStringView(text));
  return t.size() == text.size() ? text : t.toString();
}
} // namespace Text
