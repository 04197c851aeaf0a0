/*
 * Turns raw visit values into the short texts and chip colour names the views show. Each function
 * works from its arguments alone, and given() makes absent values empty strings before they are
 * tested or joined.
 */
#include "VisitorsLook.h"

#include "Core/Localization/Digits.h"
#include "Core/Localization/Language.h"

namespace {
QString given(const QVariant& v) { return v.isValid() && !v.isNull() ? v.toString() : QString(); }
// True for an empty string too, which is how device() leaves out a missing part without a dangling
// separator.
bool blank(const QString& s) {
  for (QChar c : s)
    if (c != u' ' && c != u'\t')
      return false;
  return true;
}
} // namespace

QString VisitorsLook::count(int n, const QString& language) {
  // A language that is not recognised gets English digits.
  return Digits::localize(QString::number(n), Language::fromRaw(language).value_or(Language::en));
}

bool VisitorsLook::rightToLeft(const QString& value) {
  if (value.isEmpty())
    return false;
  // constFirst() needs the empty test above. A value such as "+98" starts with 0x2B, outside both
  // ranges, so it reads left to right.
  const char32_t first = value.toUcs4().constFirst();
  return (first >= 0x0590 && first <= 0x08FF) || (first >= 0xFB1D && first <= 0xFEFC);
}

QString VisitorsLook::device(const QVariant& browser, const QVariant& os) {
  QStringList parts;
  for (const QString& part : {given(browser), given(os)})
    if (!blank(part))
      parts << part;
  return parts.join(QStringLiteral(" \u00B7 "));
}

QVariantMap VisitorsLook::statusChip(const QString& status) {
  if (status == QLatin1String("online"))
    return {{"key", "visitorOnline"}, {"foreground", "success"}, {"background", "successSoft"}};
  if (status == QLatin1String("idle"))
    return {{"key", "visitorIdle"}, {"foreground", "warning"}, {"background", "warningSoft"}};
  return {{"key", "visitorOffline"}, {"foreground", "text2"}, {"background", "elevated"}};
}

QString VisitorsLook::whereLine(const QVariant& location, const QString& unknown, const QVariant& ago) {
  const QString place = given(location).isEmpty() ? unknown : given(location);
  const QString age = given(ago);
  return age.isEmpty() ? place : place + QStringLiteral(" \u00B7 ") + age;
}
