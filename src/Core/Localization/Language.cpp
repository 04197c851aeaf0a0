#include "Core/Localization/Language.h"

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

std::optional<Language> Language::fromRaw(const QString& raw) {
  if (raw == QLatin1String("fa"))
    return Language(fa);
  if (raw == QLatin1String("en"))
    return Language(en);
  if (raw == QLatin1String("tr"))
    return Language(tr);
  return std::nullopt;
}

namespace {
bool isTrimmable(QChar c) {
  // Spaces (all Unicode space separators) and tabs, not line breaks.
  return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}
} // namespace

std::optional<Language> Language::parse(const std::optional<QString>& code) {
  if (!code)
    return std::nullopt;
  qsizetype b = 0, e = code->size();
  while (b < e && isTrimmable(code->at(b)))
    ++b;
  while (e > b && isTrimmable(code->at(e - 1)))
    --e;
  const QString c = code->mid(b, e - b).toLower();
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
  for (const QString& entry : preferred)
    if (auto l = parse(entry.left(2)))
      return *l;
  return en;
}

Language Language::system() { return fromPreferred(QLocale::system().uiLanguages()); }
