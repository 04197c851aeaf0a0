/*
 * Flattens call records into QVariantMaps for QML. Both of() overloads pass their optional fields
 * through put(), which leaves out the key of an empty one, and then add flags worked out from the
 * record. The keys are what the views read by name, so renaming one here breaks its readers
 * without a compile error.
 */
#include "Model/CallDesk/CallDeskVariant.h"

namespace CallDeskVariant {
namespace {
// A present value is stored even when it is 0, false or an empty string; only an empty optional
// drops the key.
template <class T> void put(QVariantMap& m, const char* key, const std::optional<T>& v) {
  if (v)
    m.insert(QString::fromLatin1(key), QVariant::fromValue(*v));
}
} // namespace

QVariantMap of(const CallSession& c) {
  QVariantMap m;
  m.insert(QStringLiteral("id"), c.id);
  put(m, "workspaceId", c.workspaceId);
  put(m, "state", c.state);
  put(m, "callType", c.callType);
  put(m, "visitorName", c.visitorName);
  put(m, "visitorEmail", c.visitorEmail);
  put(m, "visitorPhone", c.visitorPhone);
  put(m, "subject", c.subject);
  put(m, "pageUrl", c.pageUrl);
  put(m, "pageTitle", c.pageTitle);
  put(m, "createdAt", c.createdAt);
  put(m, "endedAt", c.endedAt);
  put(m, "durationSeconds", c.durationSeconds);
  put(m, "endReason", c.endReason);
  put(m, "visitorSessionId", c.visitorSessionId);
  put(m, "contactId", c.contactId);
  put(m, "assignedAgentId", c.assignedAgentId);
  put(m, "transferFromAgentId", c.transferFromAgentId);
  put(m, "transferReason", c.transferReason);
  // The JSON is unpacked into plain variants, so QML can read its members directly.
  if (c.metadata)
    m.insert(QStringLiteral("metadata"), c.metadata->json().toVariant());
  m.insert(QStringLiteral("isSpam"), c.isSpam());
  // A missing call type compares unequal, so the flag is false rather than absent.
  m.insert(QStringLiteral("isVideo"), c.callType == QStringLiteral("video"));
  return m;
}

QVariantMap of(const CallCenterOverview& o) {
  QVariantMap m;
  put(m, "todayCalls", o.todayCalls);
  put(m, "waitingCalls", o.waitingCalls);
  put(m, "activeCalls", o.activeCalls);
  put(m, "missedToday", o.missedToday);
  put(m, "callbacksPending", o.callbacksPending);
  // Without a provider the nested map is left out whole, and serviceDown below is false.
  if (o.provider) {
    QVariantMap p;
    put(p, "provider", o.provider->provider);
    put(p, "ready", o.provider->ready);
    put(p, "error", o.provider->error);
    m.insert(QStringLiteral("provider"), p);
  }
  // Down exactly when the provider says it is not ready.
  m.insert(QStringLiteral("serviceDown"), o.provider && o.provider->ready == false);
  return m;
}
} // namespace CallDeskVariant
