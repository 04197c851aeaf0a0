/*
 * Folds the query once at construction and each tested text in the same way, so that in() is a
 * plain substring search. Ordering is left to a collator kept per language.
 */
#include "Model/Common/TextMatch.h"

#include <QCollator>

TextMatch::TextMatch(const QString& query, Language language)
    : locale_(language.locale()), folded_(locale_->toLower(query)) {}

TextMatch::TextMatch(const QString& query) : folded_(fold(query)) {}

bool TextMatch::in(const QString& text) const {
  if (folded_.isEmpty())
    return true;
  return (locale_ ? locale_->toLower(text) : fold(text)).contains(folded_);
}

int TextMatch::compare(const QString& a, const QString& b, Language language) {
  // One collator per language and thread: building one costs more than a comparison.
  thread_local QCollator collators[3];
  thread_local bool ready[3] = {false, false, false};
  // The language's value is the index into both arrays, so it must stay within 0 to 2.
  const int i = int(Language::Value(language));
  if (!ready[i]) {
    collators[i] = QCollator(language.locale());
    collators[i].setCaseSensitivity(Qt::CaseSensitive);
    collators[i].setNumericMode(false);
    ready[i] = true;
  }
  return collators[i].compare(a, b);
}
