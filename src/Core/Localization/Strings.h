#pragma once

#include "Core/Localization/Language.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>

// language code -> key -> text
using StringTable = QHash<QString, QHash<QString, QString>>;

// The texts of one language over the process-wide tables. Cheap to copy.
class Strings {
public:
  explicit Strings(Language language = Language::en);
  Strings(Language language, std::shared_ptr<const StringTable> table);

  Language language() const { return language_; }
  // The key's text in this language, else in English, else the key itself; `{name}`
  // placeholders are filled only when arguments are given.
  QString get(const QString& key, const QVariantHash& args = {}) const;

  // Loaded once from the application's resources (":/strings").
  static std::shared_ptr<const StringTable> shared();
  // The merge of every string-table file in `folder`: "strings.json", then "*-strings.json",
  // then "*.vantik.json" ("strings.*" first), each group in name order; later files win.
  static StringTable loadFrom(const QString& folder);
  // Merges one string-table file's bytes into `into`; false (and `into` untouched) unless
  // they are an object of objects of strings.
  static bool parseTable(const QByteArray& json, StringTable& into);
  static QString format(const QVariant& value, Language language);

private:
  std::optional<QString> lookup(const QString& code, const QString& key) const;
  Language language_;
  std::shared_ptr<const StringTable> table_;
};
