#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QLocale;

// The three user-interface languages, in the order the language picker lists them.
class Language {
public:
  enum Value { fa, en, tr };
  constexpr Language(Value v = en) : v_(v) {}
  constexpr operator Value() const { return v_; }

  QString rawValue() const;
  // "fa", "en" or "tr" exactly.
  static std::optional<Language> fromRaw(const QString& raw);
  // Trims blanks and tabs, ignores case; accepts the language alone or with its usual region.
  static std::optional<Language> parse(const std::optional<QString>& code);
  // The first preferred system language that parses, else English.
  static Language system();
  static Language fromPreferred(const QStringList& preferred);
  static QList<Language> all() { return {fa, en, tr}; }
  bool isRightToLeft() const { return v_ == fa; }
  // The locale of dates, day names, letter case and order in this language: Persian (Iran,
  // Gregorian calendar), English (United States) or Turkish (Turkey).
  QLocale locale() const;

private:
  Value v_;
};

inline size_t qHash(Language l, size_t seed = 0) { return ::qHash(int(Language::Value(l)), seed); }
