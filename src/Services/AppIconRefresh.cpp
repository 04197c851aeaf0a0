#include "Services/AppIconRefresh.h"

namespace AppIconRefresh {

bool afterUpdate(QSettings& defaults, const QString& buildVersion, const std::function<void()>& setIcon) {
  if (buildVersion.isEmpty())
    return false;
  const QVariant stored = defaults.value(QLatin1String(storedKey));
  if (stored.typeId() == QMetaType::QString && stored.toString() == buildVersion)
    return false;
  if (setIcon)
    setIcon();
  // Stored after the attempt, so a failed refresh is not retried for the same version.
  defaults.setValue(QLatin1String(storedKey), buildVersion);
  return true;
}

} // namespace AppIconRefresh
