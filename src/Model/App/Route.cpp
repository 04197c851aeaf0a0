/*
 * Maps page names to routes and hashes routes, so that a route can serve as a key in Qt's hash
 * containers.
 */
#include "Model/App/Route.h"

#include <QHash>

Route Route::forPage(const std::optional<QString>& page) {
  if (!page)
    return fallback();
  static const QHash<QString, Kind> pages{
      {QStringLiteral("contacts"), Kind::Contacts}, {QStringLiteral("visitors"), Kind::Visitors},
      {QStringLiteral("calls"), Kind::Calls},       {QStringLiteral("colleagues"), Kind::Colleagues},
      {QStringLiteral("email"), Kind::Email},       {QStringLiteral("analytics"), Kind::Analytics}};
  const auto it = pages.constFind(*page);
  return it == pages.constEnd() ? fallback() : section(*it);
}

size_t qHash(const Route& route, size_t seed) noexcept {
  seed = ::qHash(int(route.kind()), seed);
  // Must match operator==: mixes in the filter or channel only where equality compares it, so
  // equal routes hash alike.
  if (route.kind() == Route::Kind::Inbox)
    return ::qHash(route.filterRaw(), seed);
  if (route.kind() == Route::Kind::Channel)
    return ::qHash(route.channel(), seed);
  return seed;
}
