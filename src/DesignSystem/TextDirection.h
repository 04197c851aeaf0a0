#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The direction of a bubble's text, from its first letter: a grapheme whose first code point
// has the Unicode Alphabetic property. Hebrew, Arabic, Syriac, Thaana and their presentation
// forms read right to left; everything else, and a text without letters, left to right.
class TextDirection : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

public:
  // The first letter as a one-grapheme text; empty when there is none.
  Q_INVOKABLE static QString firstStrong(const QString& text);
  Q_INVOKABLE static bool rightToLeft(const QString& text);
  static bool rightToLeftCodePoint(char32_t c);
};
