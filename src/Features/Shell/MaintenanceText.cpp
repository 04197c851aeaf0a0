/*
 * Builds the end time shown during maintenance, with the date added only when the end is not
 * today, and puts it into the translated sentence.
 */
#include "MaintenanceText.h"

#include "Core/Inbox/Display.h"
#include "Core/Localization/Digits.h"
#include "Core/Localization/Strings.h"
#include "Services/Clock.h"

QString MaintenanceText::untilTime(const QDateTime& until, Language language, const QDateTime& now) {
  const QString clock = Digits::localize(Display::clock(until), language);
  // Calendar days are compared, not hours: at 23:50 an end at 00:10 gets its date.
  if (until.toLocalTime().date() == now.toLocalTime().date())
    return clock;
  return Display::shortDate(until, language) + QLatin1Char(' ') + clock;
}

QString MaintenanceText::until(const QDateTime& until, const QString& language) const {
  if (!until.isValid())
    return {};
  // An unknown language code falls back to English.
  const Language lang = Language::fromRaw(language).value_or(Language::en);
  const QString time = untilTime(until, lang, Clock::shared().now());
  return Strings(lang, Strings::shared()).get(QStringLiteral("maintenanceUntil"), {{QStringLiteral("time"), time}});
}
