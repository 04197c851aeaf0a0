/*
 * Turns raw values from the views into display text, mostly by handing them to Display, Digits and
 * AvatarArt together with the current language. It keeps no state: the language is looked up again
 * on each call that needs it. Loosely typed values pass through textOf or a date check first, so
 * missing ones are dealt with before formatting.
 */
#include "ChatText.h"

#include "Core/Inbox/AvatarArt.h"
#include "Core/Inbox/Display.h"
#include "Core/Localization/Digits.h"
#include "Core/Localization/Strings.h"
#include "DesignSystem/AppEnvironment.h"
#include "Services/Clock.h"

namespace {
// Accepts real strings only: a number, null or undefined gives no value rather than a converted
// text. An empty string still counts as a value, so callers that join parts test for it
// themselves.
std::optional<QString> textOf(const QVariant& v) {
  if (!v.isValid() || v.isNull() || v.typeId() != QMetaType::QString)
    return std::nullopt;
  return v.toString();
}
} // namespace

Strings ChatText::strings() {
  // The views' language, as the frame sets it for every window.
  return Strings(Language::fromRaw(AppEnvironment::currentLanguage()).value_or(Language::en), Strings::shared());
}

QString ChatText::localize(const QString& text) { return Digits::localize(text, strings().language()); }

QString ChatText::fileSize(qint64 bytes) { return Display::fileSize(bytes, strings()); }

QString ChatText::oneLine(const QString& text) { return Display::oneLine(text); }

QString ChatText::statusLabel(const QString& status) { return Display::statusLabel(status, strings()); }

QString ChatText::priorityLabel(const QVariant& priority) {
  return Display::priorityLabel(textOf(priority), strings());
}

QString ChatText::stamp(const QVariant& date, const QDateTime& now) {
  const QDateTime at = date.toDateTime();
  if (!at.isValid())
    return {};
  return Display::listStamp(at, now.isValid() ? now : Clock::shared().now(), strings());
}

QString ChatText::firstSeen(const QVariant& date) {
  const QDateTime at = date.toDateTime();
  if (!at.isValid())
    return QStringLiteral("\u2014");
  const Language language = strings().language();
  // The clock text gets its digits localized here, while shortDate is given the language itself.
  return Display::shortDate(at, language) + u' ' + Digits::localize(Display::clock(at), language);
}

QString ChatText::flag(const QVariant& countryCode) { return AvatarArt::flag(textOf(countryCode)).value_or(QString()); }

QString ChatText::place(const QVariant& city, const QVariant& country) {
  QStringList parts;
  for (const QVariant& v : {city, country})
    if (auto t = textOf(v); t && !t->isEmpty())
      parts << *t;
  return parts.join(strings().language() == Language::fa ? QStringLiteral("\u060C ") : QStringLiteral(", "));
}

// Parts that are not strings are dropped too: "Open", "", 5, "High" gives "Open · High".
QString ChatText::joinDot(const QVariantList& parts) {
  QStringList kept;
  for (const QVariant& v : parts)
    if (auto t = textOf(v); t && !t->isEmpty())
      kept << *t;
  return kept.join(QStringLiteral(" \u00B7 "));
}

QString ChatText::recordingTime(double seconds) {
  // Negative and NaN lengths fail the comparison and count as 0. Fractions are cut and minutes do
  // not roll over into hours: 65.9 gives "1:05", 3725 gives "62:05".
  const qint64 s = seconds > 0 ? qint64(seconds) : 0;
  return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString ChatText::unreadBadge(qint64 count) {
  return localize(count >= 100 ? QStringLiteral("99+") : QString::number(count));
}
