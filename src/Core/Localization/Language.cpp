/*
 * Maps the interface languages to and from their codes and to Qt locales. The system language is
 * found by running the preferred list through fromPreferred, which relies on parse for each entry;
 * fromRaw is the strict counterpart that accepts just what rawValue writes.
 */
#include "Core/Localization/Language.h"

#include "Services/Text.h"

#include <QLocale>

QString Language::rawValue() const {
  switch (v_) {
  case fa:
    return QStringLiteral("fa");
  case en:
    return QStringLiteral("en");
  case tr:
    return QStringLiteral("tr");
  }
  return QStringLiteral("en");
}

QLocale Language::locale() const {
  switch (v_) {
  case fa:
    return QLocale(QLocale::Persian, QLocale::Iran);
  case tr:
    return QLocale(QLocale::Turkish, QLocale::Turkey);
  case en:
    break;
  }
  return QLocale(QLocale::English, QLocale::UnitedStates);
}

std::optional<Language> Language::fromRaw(const QString& raw) {
  if (raw == QLatin1String("fa"))
    return Language(fa);
  if (raw == QLatin1String("en"))
    return Language(en);
  if (raw == QLatin1String("tr"))
    return Language(tr);
  return std::nullopt;
}

std::optional<Language> Language::parse(const std::optional<QString>& code) {
  if (!code)
    return std::nullopt;
  // Lowering the case first lets the lists below hold lower-case forms only, so " FA-IR " matches
  // "fa-ir".
  const QString c = Text::trimBlanks(*code).toLower();
  if (c == QLatin1String("fa") || c == QLatin1String("fa-ir") || c == QLatin1String("fa_ir"))
    return Language(fa);
  if (c == QLatin1String("tr") || c == QLatin1String("tr-tr") || c == QLatin1String("tr_tr"))
    return Language(tr);
  if (c == QLatin1String("en") || c == QLatin1String("en-us") || c == QLatin1String("en-gb") ||
      c == QLatin1String("en_us") || c == QLatin1String("en_gb"))
    return Language(en);
  return std::nullopt;
}

Language Language::fromPreferred(const QStringList& preferred) {
  // Cutting to two characters drops the region, so "tr-CY" counts as Turkish although parse
  // refuses it whole.
  for (const QString& entry : preferred)
    if (auto l = parse(entry.left(2)))
      return *l;
  return en;
}

Language Language::system() { return fromPreferred(QLocale::system().uiLanguages()); }
