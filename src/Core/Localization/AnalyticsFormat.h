#pragma once

#include "Core/Localization/Strings.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

// The figures, days and countries of the web-analytics page in the interface language: pure
// functions of their arguments, the locale data and the string tables; safe on any thread.
// Persian formats in "fa_IR@calendar=gregorian" (Persian digits, Gregorian dates), English
// in "en_US", Turkish in "tr_TR".
namespace AnalyticsFormat {

// The locale identifier of a language.
const char* localeId(Language language);

// Grouped, no fraction: 1,234,567.
QString count(qint64 value, const Strings& strings);
// Exactly one fraction digit: 2.0, 2.5.
QString decimal(double value, const Strings& strings);
// A fraction as a percentage (1.0 is 100 %): one fraction digit strictly between 0 and 10 %,
// none otherwise; a trailing zero is dropped.
QString percent(double fraction, const Strings& strings);
// Whole minutes and seconds, or seconds alone under a minute; no hour unit.
QString duration(double seconds, const Strings& strings);
// The text under "waChannel_<key>", or the key itself when no table has one.
QString channel(const QString& key, const Strings& strings);
// The calendar day of the instant in UTC: weekday, day and month (long), or day and short month.
QString dayLabel(const QDateTime& instant, const Strings& strings, bool longForm);

struct Country {
  std::optional<QString> flag;
  QString name;
  friend bool operator==(const Country&, const Country&) = default;
};
// From an English country name in any case: the flag and the name in the interface language;
// a name the table does not know comes back unchanged without a flag.
Country country(const QString& englishName, const Strings& strings);

// The platform's name of a language identifier ("fa_IR", "en") in the interface language; none
// when the locale data knows no such language.
std::optional<QString> languageName(const QString& identifier, const Strings& strings);

// A trend day "yyyy-MM-dd" as midnight UTC; none for any other text.
std::optional<QDateTime> parseDay(QStringView text);
// Lower-case English country names (with a few common aliases) to ISO 3166-1 region codes.
const QHash<QString, QString>& countryCodes();

} // namespace AnalyticsFormat
