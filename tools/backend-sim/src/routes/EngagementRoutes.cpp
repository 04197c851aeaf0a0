/*
 * Serves campaigns filtered by locale and platform, and keeps one record per desktop session as
 * heartbeats and goodbyes arrive. Campaigns, broadcasts and the heartbeat interval are read from
 * one stored object, while session records are written through touchSession. Campaigns require
 * workspace membership; heartbeat and goodbye require only a signed-in caller. A client that sends
 * the latest_seq of one heartbeat as after_seq in the next receives only newer broadcasts.
 */
#include "BackendSim.h"
#include "routes/OperatorSupport.h"
#include "routes/Routes.h"

#include <QJsonArray>
#include <QJsonObject>

// What the service tells the desktop application itself: campaign cards and banners,
// the desktop heartbeat with service-wide broadcasts, and the goodbye of a session.
namespace sim {
namespace {

using namespace ops;

const QString kCampaigns = QStringLiteral("campaigns");

// Merges the given fields into the session's record, creating it if the id is new. Keys not named
// keep their values, which is how a goodbye preserves the os and platform of earlier heartbeats.
void touchSession(BackendSim& sim, const QString& id, const QJsonObject& fields) {
  QJsonObject all = objectData(sim, QStringLiteral("desktop_sessions"));
  QJsonObject o = all.value(id).toObject();
  for (auto it = fields.begin(); it != fields.end(); ++it)
    o[it.key()] = it.value();
  all[id] = o;
  setObjectData(sim, QStringLiteral("desktop_sessions"), all);
}

} // namespace

void registerEngagementRoutes(BackendSim& sim) {
  BackendSim* s = &sim;

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/desktop-app/campaigns"), [s](Request& r) {
    Caller c = member(*s, r, r.queryValue(QStringLiteral("workspace_id")));
    if (!c)
      return *c.refusal;
    const QString locale = r.queryValue(QStringLiteral("locale"));
    const QString platform = r.queryValue(QStringLiteral("platform"));
    QJsonArray out;
    for (const QJsonValue& v : objectData(*s, kCampaigns).value(QStringLiteral("campaigns")).toArray()) {
      const QJsonObject o = v.toObject();
      const QJsonArray locales = o.value(QStringLiteral("_locales")).toArray();
      const QJsonArray platforms = o.value(QStringLiteral("_platforms")).toArray();
      // The filter applies only when both sides name something. A campaign for "de" is dropped for
      // locale "en" but kept when the request has no locale, and a campaign without _locales suits
      // every locale. Matching is exact, so "en-US" does not match "en".
      if (!locale.isEmpty() && !locales.isEmpty() && !locales.contains(locale))
        continue;
      if (!platform.isEmpty() && !platforms.isEmpty() && !platforms.contains(platform))
        continue;
      out.append(wire(o));
    }
    return Response::json(QJsonObject{{QStringLiteral("campaigns"), out}});
  });

  sim.route(QStringLiteral("POST"), QStringLiteral("/api/desktop-app/heartbeat"), [s](Request& r) {
    Caller c = signedIn(*s, r);
    if (!c)
      return *c.refusal;
    const QJsonObject body = r.object();
    const QString session = body.value(QStringLiteral("session_id")).toString();
    if (session.isEmpty() || !body.value(QStringLiteral("os")).isString() ||
        !body.value(QStringLiteral("platform")).isString())
      return Response::error(422, QStringLiteral("session_id, os and platform are required"));
    if (body.contains(QStringLiteral("after_seq")) && !body.value(QStringLiteral("after_seq")).isDouble())
      return Response::error(422, QStringLiteral("after_seq must be a number"));
    // The default of -1 makes a first heartbeat receive broadcasts from seq 0 up. A number that is
    // not whole, such as 2.5, also falls back to -1.
    const qint64 after = body.value(QStringLiteral("after_seq")).toInteger(-1);
    QJsonArray fresh;
    qint64 latest = 0;
    for (const QJsonValue& v : objectData(*s, kCampaigns).value(QStringLiteral("broadcasts")).toArray()) {
      const qint64 seq = v.toObject().value(QStringLiteral("seq")).toInteger();
      // The maximum covers old broadcasts too, so a client that is up to date still learns the
      // current number. With seqs 1, 2, 3 and after_seq 2, only 3 is sent; with after_seq 3 the
      // list is empty and latest_seq is still 3.
      latest = std::max(latest, seq);
      if (seq > after)
        fresh.append(v);
    }
    // Setting ended to false reopens a session that had said goodbye. A version or workspace_id
    // missing from the body is undefined, so it is left out of the fields and the stored value
    // stays.
    touchSession(*s, session,
                 QJsonObject{{QStringLiteral("user_id"), c.id},
                             {QStringLiteral("os"), body.value(QStringLiteral("os"))},
                             {QStringLiteral("platform"), body.value(QStringLiteral("platform"))},
                             {QStringLiteral("version"), body.value(QStringLiteral("version"))},
                             {QStringLiteral("workspace_id"), body.value(QStringLiteral("workspace_id"))},
                             {QStringLiteral("last_heartbeat_at"), nowIso()},
                             {QStringLiteral("ended"), false}});
    // Tests choose the interval the server asks for with "_heartbeat_interval".
    const QJsonValue interval = objectData(*s, kCampaigns).value(QStringLiteral("_heartbeat_interval"));
    // Only an absent setting gives 45; a stored null or other value is passed on as it is.
    return Response::json(
        QJsonObject{{QStringLiteral("interval_seconds"), interval.isUndefined() ? QJsonValue(45) : interval},
                    {QStringLiteral("latest_seq"), double(latest)},
                    {QStringLiteral("broadcasts"), fresh}});
  });

  sim.route(QStringLiteral("POST"), QStringLiteral("/api/desktop-app/goodbye"), [s](Request& r) {
    Caller c = signedIn(*s, r);
    if (!c)
      return *c.refusal;
    const QString session = r.object().value(QStringLiteral("session_id")).toString();
    if (session.isEmpty())
      return Response::error(422, QStringLiteral("session_id is required"));
    // A session that never sent a heartbeat gets a record with just these two fields, and the
    // reply is still 204.
    touchSession(*s, session, QJsonObject{{QStringLiteral("ended"), true}, {QStringLiteral("ended_at"), nowIso()}});
    return Response::empty(204);
  });
}

} // namespace sim
