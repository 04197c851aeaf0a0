#include "Model/Common/TextMatch.h"

QLocale TextMatch::localeOf(Language language) {
  switch (Language::Value(language)) {
  case Language::fa:
    return QLocale(QLocale::Persian, QLocale::Iran);
  case Language::tr:
    return QLocale(QLocale::Turkish, QLocale::Turkey);
  case Language::en:
    break;
  }
  return QLocale(QLocale::English, QLocale::UnitedStates);
}

TextMatch::TextMatch(const QString& query, Language language)
    : locale_(localeOf(language)), folded_(locale_.toLower(query)) {}

bool TextMatch::in(const QString& text) const {
  if (folded_.isEmpty())
    return true;
  return locale_.toLower(text).contains(folded_);
}
