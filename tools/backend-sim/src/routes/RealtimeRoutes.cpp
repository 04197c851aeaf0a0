/*
 * Issues the tokens an operator's client needs to open the socket and join channels. Each route
 * first checks that the caller belongs to the workspace, then makes a token, records it through
 * issue() and returns it with its expiry. The connect route adds the socket URL, while the four
 * subscribe routes share subscribeRoute() and differ only in path and channel name.
 */
#include "BackendSim.h"
#include "routes/OperatorSupport.h"
#include "routes/Routes.h"

#include <QDateTime>
#include <QJsonObject>

// Credentials for the realtime server: a connection token with the socket URL and one
// subscription token per channel. Every token issued is kept in the collection
// "realtime_tokens" (token -> kind, user, workspace, channel, expiry in ms) so the
// realtime server can check what a client presents.
namespace sim {
namespace {

using namespace ops;

// 15 minutes, which is 900,000 ms.
constexpr qint64 kLifetimeMs = 15 * 60 * 1000;

// Records the token and returns its expiry, so the client is told the same moment that is stored.
// Existing entries are kept, so earlier tokens of the same user stay on record.
qint64 issue(BackendSim& sim, const QString& token, const QString& kind, const QString& user, const QString& ws,
             const QString& channel) {
  const qint64 expires = QDateTime::currentMSecsSinceEpoch() + kLifetimeMs;
  QJsonObject all = objectData(sim, QStringLiteral("realtime_tokens"));
  // The expiry is stored as a double; current millisecond timestamps are far below 2^53, so no
  // precision is lost.
  all[token] = QJsonObject{{QStringLiteral("kind"), kind},
                           {QStringLiteral("user_id"), user},
                           {QStringLiteral("workspace_id"), ws},
                           {QStringLiteral("channel"), channel},
                           {QStringLiteral("expires_at"), double(expires)}};
  setObjectData(sim, QStringLiteral("realtime_tokens"), all);
  return expires;
}

// Derives the socket address from the simulator's own origin: https becomes wss, any other scheme
// becomes ws, and the path is replaced.
QString socketUrl(BackendSim& sim) {
  QUrl u = sim.origin();
  u.setScheme(u.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
  u.setPath(QStringLiteral("/connection/websocket"));
  return u.toString();
}

void subscribeRoute(BackendSim& sim, const QString& path,
                    std::function<QString(const QString& ws, const QString& user)> channel) {
  BackendSim* s = &sim;
  // The handler runs long after this function has returned, so it holds copies of the pointer and
  // the callback; a reference to channel would dangle.
  sim.route(QStringLiteral("POST"), path, [s, channel](Request& r) {
    const QString ws = r.object().value(QStringLiteral("workspace_id")).toString();
    Caller c = member(*s, r, ws);
    if (!c)
      return *c.refusal;
    // The channel name is built from the checked workspace and the signed-in user, and the token
    // is bound to exactly that name.
    const QString name = channel(ws, c.id);
    const QString token = QStringLiteral("rt-sub-") + newId(QString());
    const qint64 expires = issue(*s, token, QStringLiteral("subscribe"), c.id, ws, name);
    return Response::json(QJsonObject{{QStringLiteral("vendor"), QStringLiteral("centrifugo")},
                                      {QStringLiteral("channel"), name},
                                      {QStringLiteral("token"), token},
                                      {QStringLiteral("expires_at"), double(expires)}});
  });
}

} // namespace

void registerRealtimeRoutes(BackendSim& sim) {
  BackendSim* s = &sim;
  sim.route(QStringLiteral("POST"), QStringLiteral("/api/realtime/operator-connect"), [s](Request& r) {
    const QJsonObject body = r.object();
    const QString ws = body.value(QStringLiteral("workspace_id")).toString();
    Caller c = member(*s, r, ws);
    if (!c)
      return *c.refusal;
    const QString token = QStringLiteral("rt-conn-") + newId(QString());
    // A connection token belongs to no channel, so that field is stored empty.
    const qint64 expires = issue(*s, token, QStringLiteral("connect"), c.id, ws, QString());
    return Response::json(QJsonObject{{QStringLiteral("vendor"), QStringLiteral("centrifugo")},
                                      {QStringLiteral("ws_url"), socketUrl(*s)},
                                      {QStringLiteral("token"), token},
                                      {QStringLiteral("expires_at"), double(expires)}});
  });
  // For workspace "w1" this gives "ws:w1:inbox".
  subscribeRoute(sim, QStringLiteral("/api/realtime/operator-inbox-subscribe"),
                 [](const QString& ws, const QString&) { return QStringLiteral("ws:%1:inbox").arg(ws); });
  subscribeRoute(sim, QStringLiteral("/api/realtime/operator-presence-subscribe"),
                 [](const QString& ws, const QString&) { return QStringLiteral("ws:%1:presence").arg(ws); });
  // The user id comes from the session, not from the body, so callers get a token only for their
  // own channel. For "w1" and "u2" the name is "ws:w1:user:u2".
  subscribeRoute(sim, QStringLiteral("/api/realtime/operator-user-subscribe"),
                 [](const QString& ws, const QString& user) { return QStringLiteral("ws:%1:user:%2").arg(ws, user); });
  subscribeRoute(sim, QStringLiteral("/api/realtime/operator-visitors-subscribe"),
                 [](const QString& ws, const QString&) { return QStringLiteral("ws:%1:visitors").arg(ws); });
}

} // namespace sim
