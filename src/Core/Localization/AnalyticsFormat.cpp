/*
 * Formats figures, days, countries and languages through ICU's C interface. Figures and days fall
 * back to plainer text when ICU fails, a country falls back to the name it was given, and a
 * language name is simply absent. ICU handles are opened and closed within each call; the one
 * thing kept is the country table, built on first use. A country goes from its English name
 * through that table to a region code, and from the code to the flag and the localized name.
 */
#include "Core/Localization/AnalyticsFormat.h"

#include "Core/Inbox/AvatarArt.h"
#include "Core/Localization/Digits.h"

#include <QDate>

#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/uloc.h>
#include <unicode/unum.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

namespace AnalyticsFormat {
namespace {

// 2^63 is exact as a double, while the largest qint64, 2^63 - 1, is not and would round up to it.
// Values must therefore be tested with >= against this before the cast, which is undefined out of
// range.
constexpr double twoTo63 = 9223372036854775808.0;

struct NumberFormatCloser {
  void operator()(UNumberFormat* f) const { unum_close(f); }
};
using NumberFormat = std::unique_ptr<UNumberFormat, NumberFormatCloser>;

// Gives null when ICU cannot open the formatter, so callers test the pointer or pass it to
// formatDouble, which accepts null.
NumberFormat numberFormat(UNumberFormatStyle style, Language language) {
  UErrorCode status = U_ZERO_ERROR;
  NumberFormat f(unum_open(style, nullptr, 0, localeId(language), nullptr, &status));
  if (U_FAILURE(status))
    return nullptr;
  return f;
}

// ICU fills a buffer; a failure or an empty result gives none.
template <class Fill> std::optional<QString> icuText(Fill fill) {
  char16_t buffer[256];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = fill(buffer, int32_t(std::size(buffer)), &status);
  // On overflow ICU reports the full length needed, which may exceed the buffer. Exactly 256 units
  // is fine: ICU then only warns about the missing terminator, and the length is passed on
  // explicitly.
  if (U_FAILURE(status) || length <= 0 || length > int32_t(std::size(buffer)))
    return std::nullopt;
  return QString::fromUtf16(buffer, length);
}

std::optional<QString> formatDouble(UNumberFormat* f, double value) {
  if (!f)
    return std::nullopt;
  return icuText([&](char16_t* b, int32_t n, UErrorCode* s) { return unum_formatDouble(f, value, b, n, nullptr, s); });
}

std::optional<QString> regionName(const QString& code, const char* displayLocale) {
  // ICU expects a locale identifier rather than a bare region, so the code is attached to the
  // undetermined language: "IR" becomes "und_IR".
  const QByteArray id = "und_" + code.toLatin1();
  char16_t buffer[128];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = uloc_getDisplayCountry(id.constData(), displayLocale, buffer, 128, &status);
  // Without data ICU echoes the code.
  if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || length <= 0 || length > 128)
    return std::nullopt;
  const QString name = QString::fromUtf16(buffer, length);
  if (name == code)
    return std::nullopt;
  return name;
}

QHash<QString, QString> buildCountryCodes() {
  QHash<QString, QString> table;
  for (const char* const* it = uloc_getISOCountries(); it && *it; ++it) {
    const QString code = QString::fromLatin1(*it);
    if (code.size() != 2)
      continue;
    // Keys are lower-cased here just as country() lower-cases its argument; the two must stay
    // alike or lookups miss.
    if (const std::optional<QString> name = regionName(code, "en_US"))
      table.insert(name->toLower(), code);
  }
  static const char* const aliases[][2] = {{"iran", "IR"},          {"russia", "RU"},         {"south korea", "KR"},
                                           {"united states", "US"}, {"united kingdom", "GB"}, {"turkey", "TR"},
                                           {"türkiye", "TR"},       {"czech republic", "CZ"}, {"vietnam", "VN"},
                                           {"syria", "SY"},         {"hong kong", "HK"}};
  // Inserted last, so an alias replaces an equal name from ICU. Listing both "turkey" and
  // "türkiye" makes either spelling work, whichever one the locale data uses.
  for (const auto& alias : aliases)
    table.insert(QString::fromUtf8(alias[0]), QString::fromLatin1(alias[1]));
  return table;
}

} // namespace

const char* localeId(Language language) {
  switch (language) {
  case Language::fa:
    // The calendar is named because ICU otherwise uses the Persian calendar for fa_IR.
    return "fa_IR@calendar=gregorian";
  case Language::tr:
    return "tr_TR";
  case Language::en:
    break;
  }
  return "en_US";
}

QString count(qint64 value, const Strings& strings) {
  if (NumberFormat f = numberFormat(UNUM_DECIMAL, strings.language())) {
    unum_setAttribute(f.get(), UNUM_MAX_FRACTION_DIGITS, 0);
    if (auto text = icuText(
            [&](char16_t* b, int32_t n, UErrorCode* s) { return unum_formatInt64(f.get(), value, b, n, nullptr, s); }))
      return *text;
  }
  // Without ICU the number is still right and in the language's digits, but ungrouped.
  return Digits::localize(QString::number(value), strings.language());
}

QString decimal(double value, const Strings& strings) {
  NumberFormat f = numberFormat(UNUM_DECIMAL, strings.language());
  if (f) {
    unum_setAttribute(f.get(), UNUM_MIN_FRACTION_DIGITS, 1);
    unum_setAttribute(f.get(), UNUM_MAX_FRACTION_DIGITS, 1);
  }
  if (auto text = formatDouble(f.get(), value))
    return *text;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return QString::fromLatin1(buffer);
}

QString percent(double fraction, const Strings& strings) {
  NumberFormat f = numberFormat(UNUM_PERCENT, strings.language());
  if (f) {
    unum_setAttribute(f.get(), UNUM_MIN_FRACTION_DIGITS, 0);
    // ICU multiplies by 100 itself, so the limits apply to the percentage: 0.05 gives 5, 0.056
    // gives 5.6 and 0.256 gives 26.
    unum_setAttribute(f.get(), UNUM_MAX_FRACTION_DIGITS, fraction > 0 && fraction < 0.1 ? 1 : 0);
  }
  if (auto text = formatDouble(f.get(), fraction))
    return *text;
  // This fallback cuts the fraction off where ICU rounds: 0.256 gives 25 here.
  const double hundred = std::trunc(fraction * 100);
  // Out of range or not a number: the nearest whole value that can be written.
  const qint64 whole = std::isnan(hundred)  ? 0
                       : hundred >= twoTo63 ? std::numeric_limits<qint64>::max()
                       : hundred < -twoTo63 ? std::numeric_limits<qint64>::min()
                                            : qint64(hundred);
  return QString::number(whole) + QLatin1Char('%');
}

QString duration(double seconds, const Strings& strings) {
  // Rounding comes before the split into minutes and seconds: 59.6 becomes 60 and shows as 1
  // minute 0 seconds, where splitting first could show 60 seconds.
  const double rounded = std::round(seconds);
  // Not a number counts as nothing; beyond the 64-bit range as its largest value.
  const qint64 s = !(rounded > 0) ? 0 : rounded >= twoTo63 ? std::numeric_limits<qint64>::max() : qint64(rounded);
  const QString secondsText = strings.get(QStringLiteral("waSeconds"));
  if (s >= 60)
    return count(s / 60, strings) + QLatin1Char(' ') + strings.get(QStringLiteral("waMinutes")) + QLatin1Char(' ') +
           count(s % 60, strings) + QLatin1Char(' ') + secondsText;
  return count(s, strings) + QLatin1Char(' ') + secondsText;
}

QString channel(const QString& key, const Strings& strings) {
  const QString lookup = QStringLiteral("waChannel_") + key;
  const QString text = strings.get(lookup);
  // A missing entry is recognised by get() handing back the lookup key; the prefix is then dropped
  // by returning the bare key.
  return text == lookup ? key : text;
}

QString dayLabel(const QDateTime& instant, const Strings& strings, bool longForm) {
  const char* locale = localeId(strings.language());
  // A skeleton names only the fields wanted; the generator picks their order and punctuation for
  // the locale.
  const std::u16string_view skeleton = longForm ? u"EEEEdMMMM" : u"dMMM";
  UErrorCode status = U_ZERO_ERROR;
  UDateTimePatternGenerator* generator = udatpg_open(locale, &status);
  char16_t pattern[128];
  int32_t patternLength = 0;
  if (U_SUCCESS(status))
    patternLength = udatpg_getBestPattern(generator, skeleton.data(), int32_t(skeleton.size()), pattern, 128, &status);
  if (generator)
    udatpg_close(generator);
  if (U_SUCCESS(status) && patternLength > 0 && patternLength < 128) {
    // The zone is fixed to UTC to match parseDay, which gives midnight UTC. In a zone west of it,
    // the same instant would show the day before.
    UDateFormat* format = udat_open(UDAT_PATTERN, UDAT_PATTERN, locale, u"UTC", -1, pattern, patternLength, &status);
    std::optional<QString> text;
    if (U_SUCCESS(status))
      text = icuText([&](char16_t* b, int32_t n, UErrorCode* s) {
        return udat_format(format, UDate(instant.toMSecsSinceEpoch()), b, n, nullptr, s);
      });
    if (format)
      udat_close(format);
    if (text)
      return *text;
  }
  // Without locale data: the ISO day.
  return Digits::localize(instant.toUTC().date().toString(Qt::ISODate), strings.language());
}

Country country(const QString& englishName, const Strings& strings) {
  const auto found = countryCodes().constFind(englishName.toLower());
  if (found == countryCodes().constEnd())
    return {std::nullopt, englishName};
  const std::optional<QString> name = regionName(found.value(), localeId(strings.language()));
  // The flag depends on the code alone, so it is kept even when ICU has no localized name and the
  // English one is returned.
  return {AvatarArt::flag(found.value()), name.value_or(englishName)};
}

std::optional<QString> languageName(const QString& identifier, const Strings& strings) {
  const QByteArray id = identifier.toLatin1();
  if (id.isEmpty() || identifier.size() > 64)
    return std::nullopt;
  const char* display = localeId(strings.language());
  char16_t buffer[256];
  UErrorCode status = U_ZERO_ERROR;
  // ICU echoes a language it has no name for; such an identifier is unknown.
  int32_t length = uloc_getDisplayLanguage(id.constData(), display, buffer, 256, &status);
  if (U_FAILURE(status) || length <= 0 || length > 256)
    return std::nullopt;
  char language[32];
  status = U_ZERO_ERROR;
  // The bare language is checked before the full name is built, since an echoed code would be
  // harder to spot there beside a region. For "fa_IR" the name differs from "fa" and passes; an
  // unknown language comes back as its own code and gives none.
  const int32_t languageLength = uloc_getLanguage(id.constData(), language, 32, &status);
  if (U_FAILURE(status) || languageLength <= 0 ||
      QString::fromUtf16(buffer, length) == QString::fromLatin1(language, languageLength))
    return std::nullopt;
  status = U_ZERO_ERROR;
  length = uloc_getDisplayName(id.constData(), display, buffer, 256, &status);
  if (U_FAILURE(status) || length <= 0 || length > 256)
    return std::nullopt;
  return QString::fromUtf16(buffer, length);
}

std::optional<QDateTime> parseDay(QStringView text) {
  if (text.size() != 10 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-'))
    return std::nullopt;
  // Each digit is checked because toInt() would also take a sign, letting "2024-+1-05" through.
  // The length test above keeps these indexes in range.
  for (qsizetype i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
      return std::nullopt;
  const QDate day(text.left(4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt());
  // Rejects well-formed text that names no real day, such as 2023-02-29.
  if (!day.isValid())
    return std::nullopt;
  return QDateTime(day, QTime(0, 0), Qt::UTC);
}

const QHash<QString, QString>& countryCodes() {
  // Built once, on the first call, even when threads race for it. The reference stays valid and
  // the table does not change afterwards, so country() can compare iterators taken from separate
  // calls.
  static const QHash<QString, QString> table = buildCountryCodes();
  return table;
}

} // namespace AnalyticsFormat
