#pragma once

#include "Core/Localization/Language.h"

#include <QLocale>
#include <QString>

#include <optional>

// Case-insensitive containment in the interface language's locale (Turkish dotted and
// dotless i fold as Turkish does). Fold the query once, then test many texts.
class TextMatch {
public:
  TextMatch(const QString& query, Language language);
  bool isEmpty() const { return folded_.isEmpty(); }
  bool in(const QString& text) const;
  bool in(const std::optional<QString>& text) const { return text && in(*text); }
  static QLocale localeOf(Language language) { return language.locale(); }

private:
  QLocale locale_;
  QString folded_;
};
