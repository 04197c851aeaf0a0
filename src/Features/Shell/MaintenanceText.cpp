#include "MaintenanceText.h"

#include "Core/Inbox/Display.h"
#include "Core/Localization/Digits.h"
#include "Model/App/AppModel.h"
#include "Services/Clock.h"

QString MaintenanceText::untilTime(const QDateTime& until, Language language, const QDateTime& now) {
  const QString clock = Digits::localize(Display::clock(until), language);
  if (until.toLocalTime().date() == now.toLocalTime().date())
    return clock;
  return Display::shortDate(until, language) + QLatin1Char(' ') + clock;
}

QString MaintenanceText::until(const QDateTime& until, const QString& language) const {
  AppModel* app = AppModel::instance();
  if (!app || !until.isValid())
    return {};
  const Language lang = Language::fromRaw(language).value_or(app->preferences()->language());
  const QString time = untilTime(until, lang, Clock::shared().now());
  return app->preferences()->strings().get(QStringLiteral("maintenanceUntil"), {{QStringLiteral("time"), time}});
}
