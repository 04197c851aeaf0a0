#pragma once

#include <QString>
#include <QStringView>

// Trimming of texts that come from users and servers.
namespace Text {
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
