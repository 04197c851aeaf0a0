#include "LocaleText.h"

#include <QCollator>

QLocale LocaleText::of(Language language) {
  switch (language) {
  case Language::fa:
    return QLocale(QLocale::Persian, QLocale::Iran);
  case Language::tr:
    return QLocale(QLocale::Turkish, QLocale::Turkey);
  case Language::en:
    break;
  }
  return QLocale(QLocale::English, QLocale::UnitedStates);
}

bool LocaleText::contains(const QString& text, const QString& query, Language language) {
  const QLocale locale = of(language);
  return locale.toLower(text).contains(locale.toLower(query));
}

int LocaleText::compare(const QString& a, const QString& b, Language language) {
  // One collator per language and thread: building one costs more than a comparison.
  thread_local QCollator collators[3];
  thread_local bool ready[3] = {false, false, false};
  const int i = int(Language::Value(language));
  if (!ready[i]) {
    collators[i] = QCollator(of(language));
    collators[i].setCaseSensitivity(Qt::CaseSensitive);
    collators[i].setNumericMode(false);
    ready[i] = true;
  }
  return collators[i].compare(a, b);
}
