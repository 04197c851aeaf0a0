/*
 * Stores what each operator chose about being reachable and turns it into the presence record that
 * others see. GET and PATCH on availability work on one object per user, and a change passes
 * through derive(), which computes the status, before it is stored. Both PATCH and the heartbeat
 * then hand that status to updatePresence(), which keeps one entry per user in the "presence"
 * collection. Notification preferences are only read here, straight from their own collection.
 */
#include "BackendSim.h"
#include "routes/OperatorSupport.h"
#include "routes/Routes.h"

#include <QJsonArray>
#include <QJsonObject>

// The operator's availability, the activity heartbeat and notification preferences.
namespace sim {
namespace {

using namespace ops;

// A JSON object keyed by user id; each value holds the "prefs" the user set and the "status"
// derived from them.
const QString kAvailability = QStringLiteral("availability");

// Stands in for a user without a stored record. GET returns it without saving it, and the first
// PATCH builds on it, so "timezone" ends up in the stored record although PATCH does not accept
// that key.
QJsonObject defaultAvailability() {
  return QJsonObject{{QStringLiteral("prefs"), QJsonObject{{QStringLiteral("force_offline"), false},
                                                           {QStringLiteral("available_when_using_app"), true},
                                                           {QStringLiteral("schedule_enabled"), false},
                                                           {QStringLiteral("timezone"), QStringLiteral("UTC")}}},
                     {QStringLiteral("status"), QJsonObject{{QStringLiteral("state"), QStringLiteral("online")},
                                                            {QStringLiteral("reason"), QJsonValue::Null}}}};
}

// The derived state: invisible wins, then the schedule (the demo schedule is "outside
// working hours" only for users who start that way), else online.
QJsonObject derive(QJsonObject a, const QJsonObject& before) {
  const QJsonObject prefs = a.value(QStringLiteral("prefs")).toObject();
  QJsonObject status{{QStringLiteral("state"), QStringLiteral("online")}, {QStringLiteral("reason"), QJsonValue::Null}};
  if (prefs.value(QStringLiteral("force_offline")).toBool()) {
    status = {{QStringLiteral("state"), QStringLiteral("offline")},
              {QStringLiteral("reason"), QStringLiteral("force_offline")}};
  } else if (prefs.value(QStringLiteral("schedule_enabled")).toBool() &&
             before.value(QStringLiteral("status")).toObject().value(QStringLiteral("reason")).toString() ==
                 QLatin1String("outside_schedule")) {
    // Needs the old status as well as the preference. With schedule_enabled true and an old reason
    // of "outside_schedule" the user stays offline; with an old reason of null or "force_offline"
    // the same preference gives online.
    status = {{QStringLiteral("state"), QStringLiteral("offline")},
              {QStringLiteral("reason"), QStringLiteral("outside_schedule")}};
  }
  a[QStringLiteral("status")] = status;
  return a;
}

// Updates the user's entry or appends a new one, then writes the whole array back.
void updatePresence(BackendSim& sim, const QString& userId, const QJsonObject& availability, bool interacted) {
  QJsonArray all = sim.array(QStringLiteral("presence"));
  qsizetype i = indexOf(all, userId, QStringLiteral("user_id"));
  // Starting from the existing entry keeps the fields not set below, such as last_activity_at when
  // this call is no interaction.
  QJsonObject p = i >= 0 ? all.at(i).toObject() : QJsonObject{{QStringLiteral("user_id"), userId}};
  const QString now = nowIso();
  const QJsonObject status = availability.value(QStringLiteral("status")).toObject();
  const bool online = status.value(QStringLiteral("state")).toString() == QLatin1String("online");
  // One status feeds three fields with different vocabularies: online gives "online", "active" and
  // "available", while any other state gives "offline", "offline" and "unavailable".
  p[QStringLiteral("state")] = online ? QStringLiteral("online") : QStringLiteral("offline");
  p[QStringLiteral("presence_state")] = online ? QStringLiteral("active") : QStringLiteral("offline");
  p[QStringLiteral("customer_availability")] = online ? QStringLiteral("available") : QStringLiteral("unavailable");
  p[QStringLiteral("reason")] = status.value(QStringLiteral("reason"));
  p[QStringLiteral("connected")] = true;
  p[QStringLiteral("last_seen_at")] = now;
  // last_seen_at moves on every call, last_activity_at only for a real interaction.
  if (interacted)
    p[QStringLiteral("last_activity_at")] = now;
  if (i >= 0)
    all[i] = p;
  else
    all.append(p);
  sim.data(QStringLiteral("presence")) = all;
}

} // namespace

void registerPresenceRoutes(BackendSim& sim) {
  BackendSim* s = &sim;

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/availability"), [s](Request& r) {
    Caller c = signedIn(*s, r);
    if (!c)
      return *c.refusal;
    const QJsonObject all = objectData(*s, kAvailability);
    return Response::json(all.contains(c.id) ? all.value(c.id).toObject() : defaultAvailability());
  });

  sim.route(QStringLiteral("PATCH"), QStringLiteral("/api/availability"), [s](Request& r) {
    Caller c = signedIn(*s, r);
    if (!c)
      return *c.refusal;
    const QJsonObject body = r.object();
    QJsonObject all = objectData(*s, kAvailability);
    const QJsonObject before = all.contains(c.id) ? all.value(c.id).toObject() : defaultAvailability();
    QJsonObject prefs = before.value(QStringLiteral("prefs")).toObject();
    bool changed = false;
    // prefs is a local copy, so a bad value in a later key returns 422 without storing the keys
    // accepted before it.
    for (const QString& key : {QStringLiteral("force_offline"), QStringLiteral("schedule_enabled"),
                               QStringLiteral("available_when_using_app")}) {
      if (!body.contains(key))
        continue;
      if (!body.value(key).isBool())
        return Response::error(422, key + QStringLiteral(" must be a boolean"));
      prefs[key] = body.value(key);
      changed = true;
    }
    // Sending a key with its current value still counts as a change; only a body with none of the
    // three keys is refused.
    if (!changed)
      return Response::error(422, QStringLiteral("nothing to change"));
    QJsonObject next = before;
    next[QStringLiteral("prefs")] = prefs;
    // before still carries the previous status, which derive() needs for the schedule case.
    next = derive(next, before);
    all[c.id] = next;
    setObjectData(*s, kAvailability, all);
    // Changing a preference is not activity, hence false.
    updatePresence(*s, c.id, next, false);
    return Response::json(next);
  });

  sim.route(QStringLiteral("POST"), QStringLiteral("/api/operator-activity/heartbeat"), [s](Request& r) {
    const QJsonObject body = r.object();
    Caller c = member(*s, r, body.value(QStringLiteral("workspace_id")).toString());
    if (!c)
      return *c.refusal;
    // A missing key is refused too, since an undefined value is not a boolean.
    if (!body.value(QStringLiteral("interacted")).isBool())
      return Response::error(422, QStringLiteral("interacted must be a boolean"));
    const QJsonObject all = objectData(*s, kAvailability);
    // The heartbeat reuses the stored status, so a user who forced offline stays offline while
    // heartbeats arrive.
    updatePresence(*s, c.id, all.contains(c.id) ? all.value(c.id).toObject() : defaultAvailability(),
                   body.value(QStringLiteral("interacted")).toBool());
    return Response::empty(204);
  });

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/notifications/prefs"), [s](Request& r) {
    Caller c = signedIn(*s, r);
    if (!c)
      return *c.refusal;
    // A user without an entry yields an undefined value, which is answered as an explicit null so
    // that "prefs" is present in the reply.
    const QJsonValue prefs = objectData(*s, QStringLiteral("notification_prefs")).value(c.id);
    return Response::json(
        QJsonObject{{QStringLiteral("prefs"), prefs.isObject() ? prefs : QJsonValue(QJsonValue::Null)}});
  });
}

} // namespace sim
