#include "Model/Common/TextMatch.h"

TextMatch::TextMatch(const QString& query, Language language)
    : locale_(language.locale()), folded_(locale_.toLower(query)) {}

bool TextMatch::in(const QString& text) const {
  if (folded_.isEmpty())
    return true;
  return locale_.toLower(text).contains(folded_);
}
