#pragma once

#include "BarItem.h"
#include "Core/Api/Records/WebAnalytics.h"
#include "Core/Localization/Strings.h"

#include <QList>
#include <QString>

// How report lines become bar-list rows: names translated, countries with flags, languages
// named, devices and systems with their symbols, and rows without a usable name shown as
// "unknown". Missing numbers count 0.
namespace AnalyticsRows {

// A name that is empty or "(unknown)" becomes the text of "waUnknown".
QString named(const QString& name, const Strings& strings);

// The overview's leaderboards.
QList<BarItem> topChannels(const QList<WebAnalyticsRow>& rows, const Strings& strings);
QList<BarItem> topPages(const QList<WebAnalyticsPage>& rows);

// The breakdowns, by the dimension the report was asked for.
QList<BarItem> sources(const QList<WebAnalyticsRow>& rows, const QString& dimension, const Strings& strings);
QList<BarItem> pages(const QList<WebAnalyticsPage>& rows);
QList<BarItem> geography(const QList<WebAnalyticsRow>& rows, const QString& dimension, const Strings& strings);
// "device", "os" or "browser".
QList<BarItem> technology(const QList<WebAnalyticsRow>& rows, const QString& dimension, const Strings& strings);

// The text of "waDevice_<key in lower case>", or the key as it came when no table has one.
QString deviceName(const QString& key, const Strings& strings);
QString deviceSymbol(const QString& key);
QString systemSymbol(const QString& key);
// A language id ("fa-IR") in the interface language, looked up with "_" for "-"; the name as
// it came when the locale data cannot name it.
QString languageName(const QString& identifier, const Strings& strings);

} // namespace AnalyticsRows
