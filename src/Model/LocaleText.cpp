/*
 * Compares and searches text by the rules of the given language, keeping a lazily built collator
 * for each language on each thread.
 */
#include "LocaleText.h"

#include <QCollator>

bool LocaleText::contains(const QString& text, const QString& query, Language language) {
  // Both sides are lowered by the same locale because the rules differ: Turkish lowers "I" to a
  // dotless letter. An empty query matches every text.
  const QLocale locale = language.locale();
  return locale.toLower(text).contains(locale.toLower(query));
}

int LocaleText::compare(const QString& a, const QString& b, Language language) {
  // One collator per language and thread: building one costs more than a comparison.
  thread_local QCollator collators[3];
  thread_local bool ready[3] = {false, false, false};
  // The language's value is used directly as an index, so it must stay within 0 to 2; another
  // language needs larger arrays.
  const int i = int(Language::Value(language));
  if (!ready[i]) {
    collators[i] = QCollator(language.locale());
    collators[i].setCaseSensitivity(Qt::CaseSensitive);
    collators[i].setNumericMode(false);
    ready[i] = true;
  }
  return collators[i].compare(a, b);
}
