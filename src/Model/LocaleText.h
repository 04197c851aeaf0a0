#pragma once

#include "Core/Localization/Language.h"

#include <QLocale>
#include <QString>

// Searching and ordering people by name in the interface language's locale (not the
// process's): what a user of that language expects of letter case and alphabetical order.
namespace LocaleText {
// Whether `text` contains `query`, letter case ignored by the language's rules.
bool contains(const QString& text, const QString& query, Language language);
// The language's alphabetical comparison, case and accents significant: < 0, 0 or > 0.
int compare(const QString& a, const QString& b, Language language);
} // namespace LocaleText
