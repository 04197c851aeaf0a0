/*
 * Reads both values afresh on each call from process-wide state, keeping no copy.
 */
#include "AppInfo.h"

#include "Core/Config/AppBrand.h"

#include <QCoreApplication>

QString AppInfo::apiOrigin() const { return AppBrand::apiOrigin().toString(); }

QString AppInfo::version() const { return QCoreApplication::applicationVersion(); }
