/*
 * Defines the page history records and builds a page view's id from its number, address and time.
 */
#include "Core/Api/Records/PageHistory.h"

#include "Core/Api/JSON.h"
#include "Core/Api/NumberText.h"

VANTIK_DEFINE_RECORD(PageView)
VANTIK_DEFINE_RECORD(PageEntry)
VANTIK_DEFINE_RECORD_CODING(PageHistory)

QString PageView::id() const {
  // Dividing by 1000.0 keeps the milliseconds: 90250 becomes 90.25.
  const double seconds = viewedAt ? double(viewedAt->toMSecsSinceEpoch()) / 1000.0 : 0.0;
  QString time = NumberText::plainDecimal(seconds);
  // Always with a fraction: 90 seconds read "90.0".
  if (!time.contains(u'.'))
    time += QStringLiteral(".0");
  return QString::number(rawId.value_or(0)) + u'-' + url.value_or(QString()) + u'-' + time;
}
