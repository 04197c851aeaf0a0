/*
 * Holds the small controls' rules for count badges, list filtering and links. Each function works
 * from its arguments alone, apart from the system locale used in matching and the desktop handler
 * that opens a link.
 */
#include "DesignSystem/ControlText.h"

#include "Core/Localization/Digits.h"
#include "Core/Localization/Language.h"

#include <QDesktopServices>
#include <QLocale>

QString ControlText::badge(qint64 count, const QString& language) {
  if (count < 1)
    return {};
  // An unknown language code falls back to English.
  const Language lang = Language::fromRaw(language).value_or(Language::en);
  const QString digits = Digits::localize(QString::number(std::min<qint64>(count, 999)), lang);
  // The plus sign depends on the real count, not the capped one: 999 shows as 999, and 1000 as
  // 999+.
  return count >= 1000 ? digits + QLatin1Char('+') : digits;
}

bool ControlText::matches(const QString& title, const QString& query) {
  if (query.isEmpty())
    return true;
  const QLocale locale = QLocale::system();
  return locale.toLower(title).contains(locale.toLower(query));
}

std::optional<QUrl> ControlText::httpsLink(const QString& text) {
  // The scheme as written: QUrl lower-cases it, and "HTTPS:" is not taken.
  if (!text.startsWith(QLatin1String("https:")))
    return std::nullopt;
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid())
    return std::nullopt;
  return url;
}

bool ControlText::openHttps(const QString& text) {
  const auto url = httpsLink(text);
  // The handler is called only if the link passed httpsLink; its own refusal also comes back as
  // false.
  return url && QDesktopServices::openUrl(*url);
}
