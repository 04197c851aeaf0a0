#pragma once

#include "Core/Api/Records/CallCenter.h"
#include "Core/Api/Records/CallSession.h"

#include <QVariant>
#include <QVariantMap>

#include <optional>

// Call records as the views read them: camel-case keys, dates as dates, absent fields
// left out (so QML reads them as undefined), and the derived isSpam and isVideo flags.
namespace CallDeskVariant {
QVariantMap of(const CallSession& call);
QVariantMap of(const CallCenterOverview& overview);
template <class T> QVariant orNull(const std::optional<T>& value) { return value ? QVariant(of(*value)) : QVariant(); }
} // namespace CallDeskVariant
