#pragma once

#include "Core/Localization/Language.h"

#include <QLocale>
#include <QString>

#include <optional>

// Case-insensitive containment, and the interface language's alphabetical order. Fold the
// query once, then test many texts; a text folded by fold() the same way can be kept and
// tested again with inFolded().
class TextMatch {
public:
  // In the interface language's locale (Turkish dotted and dotless i fold as Turkish does).
  TextMatch(const QString& query, Language language);
  // The same in every language (Unicode case folding), so kept texts survive a change of
  // language.
  explicit TextMatch(const QString& query);

  static QString fold(const QString& text, Language language) { return language.locale().toLower(text); }
  static QString fold(const QString& text) { return text.toCaseFolded(); }

  bool isEmpty() const { return folded_.isEmpty(); }
  const QString& folded() const { return folded_; }
  bool in(const QString& text) const;
  bool in(const std::optional<QString>& text) const { return text && in(*text); }
  bool inFolded(const QString& folded) const { return folded_.isEmpty() || folded.contains(folded_); }

  // Whether `text` contains `query`, letter case ignored by the language's rules.
  static bool contains(const QString& text, const QString& query, Language language) {
    return TextMatch(query, language).in(text);
  }
  // The language's alphabetical comparison, case and accents significant: < 0, 0 or > 0.
  static int compare(const QString& a, const QString& b, Language language);
  static QLocale localeOf(Language language) { return language.locale(); }

private:
  std::optional<QLocale> locale_; // none: Unicode case folding
  QString folded_;
};
