#pragma once

#include "Core/Localization/Language.h"
#include "Core/Localization/Strings.h"

#include <QString>

#include <optional>

// The labels, colours and time texts of calls and their events that the call-desk views
// share. Colours are the names of palette colours ("success", "brandSoft", ...), which the
// views look up in the design system's palette.
namespace CallDeskText {

struct Colors {
  QString strong; // text and icons
  QString soft;   // the fill behind them
  friend bool operator==(const Colors&, const Colors&) = default;
};

// The event type with which the backend reports a call entering the queue.
inline constexpr auto kQueuedEvent = "call_queued";

QString state(const std::optional<QString>& state, const Strings& strings);
Colors stateColors(const std::optional<QString>& state);
QString event(const std::optional<QString>& type, const Strings& strings);
QString eventColor(const std::optional<QString>& type);
// Whole minutes (uncapped), a colon, two-digit seconds; under a second (or negative) 0:00.
QString wait(double seconds, Language language);
// "—" for none or under a second; otherwise as wait().
QString duration(const std::optional<qint64>& seconds, Language language);
// The host followed by the decoded path and query; the decoded text itself when it is not
// an address with a scheme and a host; empty for none or blanks. Only the first 2,000 units
// are read.
QString shortUrl(const std::optional<QString>& url);

} // namespace CallDeskText
