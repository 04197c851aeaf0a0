/*
 * Counts running deliveries per client id: after two begins the first end leaves 1 and stays
 * silent, the second reaches 0 and emits ended().
 */
#include "TeamDeliveries.h"

TeamDeliveries& TeamDeliveries::shared() {
  static TeamDeliveries deliveries;
  return deliveries;
}

void TeamDeliveries::begin(const QString& clientId) { ++running_[clientId]; }

void TeamDeliveries::end(const QString& clientId, bool delivered) {
  const auto it = running_.find(clientId);
  if (it == running_.end())
    return;
  if (delivered)
    delivered_.insert(clientId);
  if (--*it > 0)
    return;
  running_.erase(it);
  emit ended(clientId, delivered);
}
