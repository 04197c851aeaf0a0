/*
 * Builds the overview's key figure tiles from a current and a previous report. A static table says
 * for each figure how to read its raw number, how to format it and whether a rise is good;
 * tilesOf() walks that table, and apply() stores the result through applyRows(). Changes are
 * computed on raw numbers, before formatting. The chip's symbol and colour are derived from the
 * stored change each time data() is called.
 */
#include "KpiListModel.h"

#include "Core/Localization/AnalyticsFormat.h"

#include <cmath>
#include <functional>

std::optional<double> changeOf(std::optional<double> current, std::optional<double> previous) {
  // Written as a negated comparison so that a NaN previous value is refused along with 0 and
  // negatives; the division below then has a positive divisor. For 120 against 100 the result is
  // 0.2, for 80 it is -0.2.
  if (!current || !previous || !(*previous > 0))
    return std::nullopt;
  return (*current - *previous) / *previous;
}

ChangeChip ChangeChip::of(double change, bool higherIsBetter) {
  // The limit itself is not neutral: 0.004 gives the equal sign, while exactly 0.005 already gets
  // an arrow.
  if (std::abs(change) < 0.005)
    return {QStringLiteral("equal"), QStringLiteral("text2")};
  const bool up = change > 0;
  // Good when the direction matches the wanted one. A bounce rate that falls has up false and
  // higherIsBetter false, so it gets a down arrow in success; falling visitors get the same arrow
  // in danger.
  const bool good = up == higherIsBetter;
  return {up ? QStringLiteral("arrow.up.right") : QStringLiteral("arrow.down.right"),
          good ? QStringLiteral("success") : QStringLiteral("danger")};
}

namespace {
using Overview = WebAnalyticsOverview;

// One row of the table: raw picks the number out of a report and may find none, and format turns
// that same unscaled number into text. Any scaling for display belongs in format, so that
// changeOf() sees both periods as received.
struct Figure {
  const char* labelKey;
  const char* icon;
  const char* tint;
  bool higherIsBetter;
  std::function<std::optional<double>(const Overview&)> raw;
  std::function<QString(double, const Strings&)> format;
};

// Widens a count to the double that the table works in and keeps a missing count missing, so that
// no change is computed from it.
std::optional<double> real(std::optional<qint64> v) { return v ? std::optional<double>(double(*v)) : std::nullopt; }

// Built on the first call and shared afterwards. The order of the entries is the order of the
// tiles, and each labelKey must stay unique because apply() uses it as the row key.
const QList<Figure>& figures() {
  static const QList<Figure> table{
      {"waVisitors", "person.2.fill", "overview", true, [](const Overview& o) { return real(o.uniqueVisitors); },
       [](double v, const Strings& s) { return AnalyticsFormat::count(qint64(v), s); }},
      {"waSessions", "rectangle.stack.fill", "sources", true, [](const Overview& o) { return real(o.sessions); },
       [](double v, const Strings& s) { return AnalyticsFormat::count(qint64(v), s); }},
      {"waPageviews", "eye.fill", "pages", true, [](const Overview& o) { return real(o.pageviews); },
       [](double v, const Strings& s) { return AnalyticsFormat::count(qint64(v), s); }},
      {"waPagesPerSession", "doc.on.doc.fill", "geography", true,
       [](const Overview& o) { return o.avgPagesPerSession; },
       [](double v, const Strings& s) { return AnalyticsFormat::decimal(v, s); }},
      // Compared as received; shown as a fraction of 1.
      {"waBounceRate", "arrow.uturn.backward", "technology", false, [](const Overview& o) { return o.bounceRate; },
       [](double v, const Strings& s) { return AnalyticsFormat::percent(v / 100, s); }},
      {"waAvgDuration", "clock.fill", "events", true, [](const Overview& o) { return o.avgVisitDurationSeconds; },
       [](double v, const Strings& s) { return AnalyticsFormat::duration(v, s); }},
  };
  return table;
}
} // namespace

KpiListModel::KpiListModel(QObject* parent) : KeyedListModel(parent) {}

QList<KpiListModel::Tile> KpiListModel::tilesOf(const std::optional<Overview>& current,
                                                const std::optional<Overview>& previous, const Strings& strings) {
  QList<Tile> tiles;
  for (const Figure& f : figures()) {
    Tile tile;
    tile.labelKey = QString::fromLatin1(f.labelKey);
    tile.icon = QString::fromLatin1(f.icon);
    tile.tint = QString::fromLatin1(f.tint);
    tile.higherIsBetter = f.higherIsBetter;
    // Without a current report the tile still exists, with its label and icon but no value, so the
    // number of rows does not depend on the data.
    if (current) {
      const std::optional<double> now = f.raw(*current);
      // A figure missing from a report that did arrive is shown as 0, but now itself stays empty,
      // so the tile gets no change.
      tile.value = f.format(now.value_or(0), strings);
      if (previous)
        tile.change = changeOf(now, f.raw(*previous));
    }
    // The sign is dropped because the arrow carries the direction: a bounce rate going from 50 to
    // 40 stores -0.2 and prints the percentage of 0.2.
    if (tile.change)
      tile.chipText = AnalyticsFormat::percent(std::abs(*tile.change), strings);
    tiles.append(tile);
  }
  return tiles;
}

void KpiListModel::apply(const std::optional<Overview>& current, const std::optional<Overview>& previous,
                         const Strings& strings) {
  applyRows(rows_, tilesOf(current, previous, strings), [](const Tile& t) { return t.labelKey; });
}

int KpiListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

QHash<int, QByteArray> KpiListModel::roleNames() const {
  return {{LabelKeyRole, "labelKey"},
          {IconRole, "icon"},
          {TintRole, "tint"},
          {HasValueRole, "hasValue"},
          {ValueTextRole, "valueText"},
          {HasChangeRole, "hasChange"},
          {ChangeRole, "change"},
          {HigherIsBetterRole, "higherIsBetter"},
          {ChipSymbolRole, "chipSymbol"},
          {ChipColorRole, "chipColor"},
          {ChipTextRole, "chipText"}};
}

QVariant KpiListModel::data(const QModelIndex& index, int role) const {
  // Anything but a top-level index within the current rows is turned away here, which keeps the
  // at() below in range.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const Tile& t = rows_.at(index.row());
  // A tile without a change has no chip; the roles below then answer with an empty symbol and the
  // neutral colour.
  const std::optional<ChangeChip> chip =
      t.change ? std::optional<ChangeChip>(ChangeChip::of(*t.change, t.higherIsBetter)) : std::nullopt;
  switch (role) {
  case LabelKeyRole:
    return t.labelKey;
  case IconRole:
    return t.icon;
  case TintRole:
    return t.tint;
  case HasValueRole:
    return t.value.has_value();
  case ValueTextRole:
    return t.value.value_or(QString());
  case HasChangeRole:
    return t.change.has_value();
  case ChangeRole:
    return t.change.value_or(0);
  case HigherIsBetterRole:
    return t.higherIsBetter;
  case ChipSymbolRole:
    return chip ? chip->symbol : QString();
  case ChipColorRole:
    return chip ? chip->colorName : QStringLiteral("text2");
  case ChipTextRole:
    return t.chipText;
  }
  return {};
}
