/*
 * Stateless helpers that turn the desk's raw values into display text, text keys, colour names and
 * symbols. The language comes in as an argument on each call that writes digits, so a QML binding
 * that passes it is evaluated again when it changes.
 */
#include "CallDeskLook.h"

#include "Core/Localization/Digits.h"
#include "Core/Localization/Language.h"
#include "Model/CallDesk/CallDeskText.h"

#include <QVariantMap>

namespace {
// A language code that isn't recognised falls back to English digits and texts.
Language languageOf(const QString& raw) { return Language::fromRaw(raw).value_or(Language::en); }
} // namespace

QString CallDeskLook::count(double value, const QString& language) {
  // The cast drops the fraction without rounding: 3.9 is written as 3.
  return Digits::localize(QString::number(qint64(value)), languageOf(language));
}

QString CallDeskLook::wait(double seconds, const QString& language) {
  return CallDeskText::wait(seconds, languageOf(language));
}

QString CallDeskLook::overviewCount(const QVariant& overview, const QString& field, const QString& language) {
  if (!overview.isValid() || overview.isNull())
    return QStringLiteral("\u2014");
  const QVariant value = overview.toMap().value(field);
  bool ok = false;
  const double n = value.toDouble(&ok);
  // A field that is missing or isn't a number counts as 0; the dash above is only for an absent
  // overview.
  return count(ok ? n : 0, language);
}

QString CallDeskLook::availabilityKey(const QString& status) {
  if (status == QLatin1String("available"))
    return QStringLiteral("ccAvailable");
  if (status == QLatin1String("away"))
    return QStringLiteral("ccAway");
  return QStringLiteral("ccSetAvailable");
}

// Branches on the same statuses as availabilityKey(), so a new status has to be added to both.
QString CallDeskLook::availabilityColor(const QString& status) {
  if (status == QLatin1String("available"))
    return QStringLiteral("success");
  if (status == QLatin1String("away"))
    return QStringLiteral("warning");
  return QStringLiteral("text3");
}

QString CallDeskLook::rank(int rank, const QString& language) {
  return QLatin1Char('#') + Digits::localize(QString::number(rank), languageOf(language));
}

// Text that reads as a number is accepted too: "2" gives P2, while 0, a negative value or other
// text gives an empty string.
QString CallDeskLook::priority(const QVariant& priority, const QString& language) {
  bool ok = false;
  const qint64 p = priority.toLongLong(&ok);
  if (!priority.isValid() || priority.isNull() || !ok || p <= 0)
    return {};
  return QLatin1Char('P') + Digits::localize(QString::number(p), languageOf(language));
}

// The mark before the isolate gives a value without letters (a phone number) a left-to-right
// line of its own; the isolate keeps it whole inside right-to-left text.
QString CallDeskLook::leftToRight(const QString& value) {
  // The result carries three invisible characters, so it no longer equals the value passed in.
  return QStringLiteral("\u200e\u2066") + value + QStringLiteral("\u2069");
}

QString CallDeskLook::channelSymbol(const QVariant& callType) {
  return callType.toString() == QLatin1String("video") ? QStringLiteral("video.fill") : QStringLiteral("phone.fill");
}
