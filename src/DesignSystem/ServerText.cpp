/*
 * Gives QML access to the Text helpers; bare cuts first and strips afterwards, so the cut sees the
 * direction controls still in place.
 */
#include "ServerText.h"

#include "Services/Text.h"

QString ServerText::line(const QString& text) { return Text::cut(text, Text::kLineLength); }

QString ServerText::lines(const QString& text) { return Text::cut(text, Text::kLinesLength); }

QString ServerText::name(const QString& text) { return Text::shownName(text); }

QString ServerText::bare(const QString& text) { return Text::withoutBidiControls(Text::cut(text, Text::kLineLength)); }
