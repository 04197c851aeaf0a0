/*
 * Turns the analytics model's sections and ranges into plain strings, numbers and colours, with
 * sections passed by raw value and looked up again on each call.
 */
#include "AnalyticsLook.h"

#include "DesignSystem/Palette.h"
#include "Model/Analytics/AnalyticsRange.h"
#include "Model/Analytics/AnalyticsSection.h"

QStringList AnalyticsLook::sections() {
  QStringList out;
  for (AnalyticsSection s : AnalyticsSection::all())
    out.append(s.rawValue());
  return out;
}

QVariantList AnalyticsLook::ranges() {
  QVariantList out;
  for (AnalyticsRange r : AnalyticsRange::all())
    out.append(r.days());
  return out;
}

// A raw value that names no section gives an empty string, as in the two key lookups below.
QString AnalyticsLook::icon(const QString& section) {
  const auto s = AnalyticsSection::fromRaw(section);
  return s ? s->icon() : QString();
}

QString AnalyticsLook::titleKey(const QString& section) {
  const auto s = AnalyticsSection::fromRaw(section);
  return s ? s->titleKey() : QString();
}

QString AnalyticsLook::hintKey(const QString& section) {
  const auto s = AnalyticsSection::fromRaw(section);
  return s ? s->hintKey() : QString();
}

// Builds the key from the number alone, without checking it against ranges(): 7 gives "waRange7".
QString AnalyticsLook::rangeKey(int days) { return QStringLiteral("waRange") + QString::number(days); }

// An unknown section is treated as the overview, which leaves the switch for the brand colour.
// Only that colour depends on `dark`; the others are the same in both themes.
QColor AnalyticsLook::tint(const QString& section, bool dark) {
  switch (AnalyticsSection::fromRaw(section).value_or(AnalyticsSection::overview)) {
  case AnalyticsSection::overview:
    break;
  case AnalyticsSection::sources:
    return QColor(110, 86, 207);
  case AnalyticsSection::pages:
    return QColor(14, 165, 164);
  case AnalyticsSection::geography:
    return QColor(48, 164, 108);
  case AnalyticsSection::technology:
    return QColor(247, 107, 21);
  case AnalyticsSection::events:
    return QColor(214, 64, 159);
  }
  return Palette::color(Palette::Brand, dark ? Palette::Dark : Palette::Light);
}
