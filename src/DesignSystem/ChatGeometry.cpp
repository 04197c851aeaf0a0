/*
 * Computes sizes for the conversation view purely from its arguments: how many rows to build
 * first, a photo's box and the column's split between thread and details. The column rules live in
 * one function, and the QML variant only repackages its result as a map.
 */
#include "ChatGeometry.h"

#include <QVariantMap>

#include <cmath>

// A height of 100 gives 100 / 32 = 3.125, rounded up to 4, and so 6 rows.
int ChatGeometry::firstRows(double listHeight) {
  // One more row for a partly shown one at each end.
  return listHeight > 0 ? int(std::ceil(listHeight / kSmallestRow)) + 2 : 0;
}

QSizeF ChatGeometry::fit(double width, double height) {
  // Written as a negated comparison so that NaN is caught as well as zero and negative sizes.
  if (!(width > 0) || !(height > 0))
    return {240, 180};
  // One factor for both sides keeps the proportions: 1600 x 1200 is scaled by 0.2 to 320 x 240.
  // The minimums apply afterwards and may break them: 3200 x 200 becomes 320 x 20 and then 320 x
  // 90.
  const double s = std::min({320 / width, 320 / height, 1.0});
  // std::round takes halves away from zero.
  return {std::max(std::round(width * s), 120.0), std::max(std::round(height * s), 90.0)};
}

ChatGeometry::Column ChatGeometry::column(double columnWidth, bool detailsOpen, bool detailsFloating) {
  Column c;
  c.wide = columnWidth >= kWide;
  c.detailsShown = c.wide ? detailsOpen : detailsFloating;
  c.sidePanel = c.wide && c.detailsShown;
  c.floatingPanel = !c.wide && c.detailsShown;
  c.sidePanelWidth = columnWidth >= kRoomy ? 300 : 280;
  // Only a side panel takes room from the thread: 800 wide with details open leaves 520, while a
  // floating panel leaves the full width.
  c.threadWidth = c.sidePanel ? columnWidth - c.sidePanelWidth : columnWidth;
  c.floatingWidth = std::min(columnWidth - 40, 300.0);
  return c;
}

QVariantMap ChatGeometry::columnLayout(double columnWidth, bool detailsOpen, bool detailsFloating) {
  const Column c = column(columnWidth, detailsOpen, detailsFloating);
  return {{QStringLiteral("wide"), c.wide},
          {QStringLiteral("detailsShown"), c.detailsShown},
          {QStringLiteral("sidePanel"), c.sidePanel},
          {QStringLiteral("floatingPanel"), c.floatingPanel},
          {QStringLiteral("sidePanelWidth"), c.sidePanelWidth},
          {QStringLiteral("threadWidth"), c.threadWidth},
          {QStringLiteral("floatingWidth"), c.floatingWidth}};
}
