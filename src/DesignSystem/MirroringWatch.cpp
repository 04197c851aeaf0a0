#include "DesignSystem/MirroringWatch.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

MirroringWatch::MirroringWatch(QQuickItem* item) : QObject(item), item_(item) {}

void MirroringWatch::start() {
  QQmlContext* context = qmlContext(item_);
  if (!context)
    return; // made from C++: never mirrored
  // The attached object reports the effective value, inherited or set on the item itself.
  enabled_ = QQmlProperty(item_, QStringLiteral("LayoutMirroring.enabled"), context);
  if (enabled_.isValid())
    enabled_.connectNotifySignal(this, SLOT(relay()));
}

bool MirroringWatch::mirrored() const { return enabled_.isValid() && enabled_.read().toBool(); }
