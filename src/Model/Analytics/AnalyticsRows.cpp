/*
 * Turns the lines of a web-analytics report into bar-list rows, one row per line and in the same
 * order. Each builder keeps the line's key or path as the row id and puts a display label beside
 * it. Most labels pass through named() as their last step, so an unusable name ends up as the same
 * translated text whichever lookup came before. The functions hold no state: all wording comes
 * from the Strings passed in, so rows must be built again when the language changes.
 */
#include "AnalyticsRows.h"

#include "Core/Inbox/AvatarArt.h"
#include "Core/Localization/AnalyticsFormat.h"

namespace AnalyticsRows {

namespace {
// A label that is present but empty is still used here instead of the key; named() then turns it
// into the unknown text.
QString nameOf(const WebAnalyticsRow& row) { return row.label.value_or(row.key); }

BarItem item(const QString& id, const QString& label, qint64 value, bool ltr) {
  BarItem out;
  out.id = id;
  out.label = label;
  out.value = value;
  out.ltr = ltr;
  return out;
}
} // namespace

QString named(const QString& name, const Strings& strings) {
  if (name.isEmpty() || name == QLatin1String("(unknown)"))
    return strings.get(QStringLiteral("waUnknown"));
  return name;
}

QList<BarItem> topChannels(const QList<WebAnalyticsRow>& rows, const Strings& strings) {
  QList<BarItem> items;
  for (const WebAnalyticsRow& row : rows)
    items.append(item(row.key, AnalyticsFormat::channel(row.key, strings), row.sessions.value_or(0), false));
  return items;
}

// The overview's page leaderboard uses the same rows as the full page list.
QList<BarItem> topPages(const QList<WebAnalyticsPage>& rows) { return pages(rows); }

QList<BarItem> sources(const QList<WebAnalyticsRow>& rows, const QString& dimension, const Strings& strings) {
  const bool channel = dimension == QLatin1String("channel");
  QList<BarItem> items;
  for (const WebAnalyticsRow& row : rows) {
    BarItem item;
    item.id = row.key;
    // Channels are translated from their key and ignore the row's label; other dimensions show the
    // label, or the key when there is none.
    item.label = channel ? AnalyticsFormat::channel(row.key, strings) : named(nameOf(row), strings);
    item.value = row.sessions.value_or(0);
    // Only a missing count leaves the small text out; a count of 0 is still written.
    if (row.pageviews)
      item.secondary =
          AnalyticsFormat::count(*row.pageviews, strings) + QLatin1Char(' ') + strings.get(QStringLiteral("waViews"));
    item.ltr = !channel;
    items.append(item);
  }
  return items;
}

QList<BarItem> pages(const QList<WebAnalyticsPage>& rows) {
  QList<BarItem> items;
  for (const WebAnalyticsPage& row : rows) {
    // The path serves as both id and label and runs left to right, even in a right-to-left
    // interface.
    items.append(item(row.path, row.path, row.views.value_or(0), true));
  }
  return items;
}

QList<BarItem> geography(const QList<WebAnalyticsRow>& rows, const QString& dimension, const Strings& strings) {
  QList<BarItem> items;
  for (const WebAnalyticsRow& row : rows) {
    BarItem item;
    item.id = row.key;
    // The lookups below start from the label when the report has one, otherwise from the key.
    const QString start = nameOf(row);
    if (dimension == QLatin1String("country")) {
      const AnalyticsFormat::Country country = AnalyticsFormat::country(start, strings);
      item.leading = country.flag;
      // The name is checked after the country lookup, so a lookup that yields an empty name still
      // gets a readable label.
      item.label = named(country.name, strings);
    } else if (dimension == QLatin1String("language")) {
      item.label = named(languageName(start, strings), strings);
    } else {
      item.label = named(start, strings);
    }
    item.value = row.sessions.value_or(0);
    items.append(item);
  }
  return items;
}

QList<BarItem> technology(const QList<WebAnalyticsRow>& rows, const QString& dimension, const Strings& strings) {
  QList<BarItem> items;
  for (const WebAnalyticsRow& row : rows) {
    BarItem item;
    item.id = row.key;
    if (dimension == QLatin1String("device")) {
      // Both the name and the symbol come from the key; the row's label is not used for devices.
      item.label = named(deviceName(row.key, strings), strings);
      item.symbol = deviceSymbol(row.key);
    } else {
      item.label = named(nameOf(row), strings);
      // Browser rows get no symbol.
      if (dimension == QLatin1String("os"))
        item.symbol = systemSymbol(row.key);
    }
    item.value = row.sessions.value_or(0);
    items.append(item);
  }
  return items;
}

QString deviceName(const QString& key, const Strings& strings) {
  const QString lookup = QStringLiteral("waDevice_") + key.toLower();
  const QString text = strings.get(lookup);
  // A text equal to the lookup key means that no translation was found. For a key "Watch" the
  // lookup is "waDevice_watch"; without an entry the row shows "Watch" in its original case.
  return text == lookup ? key : text;
}

QString deviceSymbol(const QString& key) {
  const QString k = key.toLower();
  // The phone test comes first, so a key containing both "mobile" and "tablet" gets the phone
  // symbol. Keys matching neither test get the desktop one.
  if (k.contains(QLatin1String("mobile")) || k.contains(QLatin1String("phone")))
    return QStringLiteral("iphone");
  if (k.contains(QLatin1String("tablet")) || k.contains(QLatin1String("ipad")))
    return QStringLiteral("ipad");
  return QStringLiteral("desktopcomputer");
}

QString systemSymbol(const QString& key) {
  switch (AvatarArt::osOf(key)) {
  case AvatarArt::Os::mac:
    return QStringLiteral("apple.logo");
  case AvatarArt::Os::windows:
    return QStringLiteral("pc");
  case AvatarArt::Os::linux:
    return QStringLiteral("terminal");
  case AvatarArt::Os::android:
    return QStringLiteral("iphone.gen2");
  // Leaves the switch for the question mark below.
  case AvatarArt::Os::other:
    break;
  }
  return QStringLiteral("questionmark.circle");
}

QString languageName(const QString& identifier, const Strings& strings) {
  QString id = identifier;
  id.replace(QLatin1Char('-'), QLatin1Char('_'));
  // The fallback is the untouched identifier, with its hyphen, not the rewritten copy.
  return AnalyticsFormat::languageName(id, strings).value_or(identifier);
}

} // namespace AnalyticsRows
