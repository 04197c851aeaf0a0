/*
 * Creates the realtime server and lets tests steer it over plain HTTP. Each route reads its JSON
 * body, fills in defaults for what is missing and makes a call on the one RealtimeServer that the
 * handlers share. Some routes act on connected clients at once, others set rules or settings for
 * later traffic. The frames and clients routes read back what the server recorded, so a test can
 * provoke something and then check the result.
 */
#include "BackendSim.h"
#include "realtime/RealtimeServer.h"
#include "routes/Routes.h"

#include <QJsonArray>
#include <QJsonObject>

// The realtime server on the listener's WebSocket endpoint and its control surface under
// /__sim/realtime/. The credentials it checks come from the realtime token routes.
namespace sim {
namespace {
Response ok() { return Response::json(QJsonObject{{QStringLiteral("ok"), true}}); }
} // namespace

void registerRealtimeControlRoutes(BackendSim& sim) {
  // The handlers below capture this pointer by value, so the server must live for as long as a
  // route can still be called.
  auto* rt = new RealtimeServer(sim);

  // Control surface.
  const QString base = QStringLiteral("/__sim/realtime/");
  sim.route(QStringLiteral("POST"), base + QStringLiteral("publish"), [rt](Request& r) {
    const QJsonObject o = r.object();
    // The count returned by publish() goes back to the test as "delivered".
    const int n = rt->publish(o.value(QStringLiteral("channel")).toString(), o.value(QStringLiteral("data")));
    return Response::json(QJsonObject{{QStringLiteral("delivered"), n}});
  });
  sim.route(QStringLiteral("POST"), base + QStringLiteral("piggyback"), [rt](Request& r) {
    const QJsonObject o = r.object();
    rt->piggyback(o.value(QStringLiteral("channel")).toString(), o.value(QStringLiteral("data")));
    return ok();
  });
  sim.route(QStringLiteral("POST"), base + QStringLiteral("ping"), [rt](Request&) {
    rt->sendPings();
    return ok();
  });
  sim.route(QStringLiteral("POST"), base + QStringLiteral("raw"), [rt](Request& r) {
    rt->sendRaw(r.object().value(QStringLiteral("text")).toString());
    return ok();
  });
  sim.route(QStringLiteral("POST"), base + QStringLiteral("drop"), [rt](Request&) {
    rt->dropAll();
    return ok();
  });
  sim.route(QStringLiteral("POST"), base + QStringLiteral("stall"), [rt](Request& r) {
    // An empty body turns stalling on; {"stalled": false} is needed to turn it off.
    rt->setStalled(r.object().value(QStringLiteral("stalled")).toBool(true));
    return ok();
  });
  sim.route(QStringLiteral("POST"), base + QStringLiteral("disconnect"), [rt](Request& r) {
    const QJsonObject o = r.object();
    // Missing fields, or fields of the wrong type, fall back to code 3001 and reason "shutdown".
    rt->disconnectAll(o.value(QStringLiteral("code")).toInt(3001),
                      o.value(QStringLiteral("reason")).toString(QStringLiteral("shutdown")));
    return ok();
  });
  sim.route(QStringLiteral("POST"), base + QStringLiteral("reject"), [rt](Request& r) {
    const QJsonObject o = r.object();
    // A body with "token" rejects that token and ends here; command, channel and the other rule
    // fields are then ignored.
    if (o.contains(QStringLiteral("token"))) {
      rt->rejectToken(o.value(QStringLiteral("token")).toString());
      return ok();
    }
    // Without "command" the rule applies to "subscribe", and without "channel" the channel is
    // empty.
    RealtimeServer::Rejection rule;
    rule.command = o.value(QStringLiteral("command")).toString(QStringLiteral("subscribe"));
    rule.channel = o.value(QStringLiteral("channel")).toString();
    // The rule's own initial code and message serve as the fallback, so their defaults are kept in
    // RealtimeServer::Rejection alone.
    rule.code = o.value(QStringLiteral("code")).toInt(rule.code);
    rule.message = o.value(QStringLiteral("message")).toString(rule.message);
    rule.times = o.value(QStringLiteral("times")).toInt(-1);
    rt->reject(rule);
    return ok();
  });
  sim.route(QStringLiteral("POST"), base + QStringLiteral("reject/clear"), [rt](Request&) {
    rt->clearRejections();
    return ok();
  });
  sim.route(QStringLiteral("POST"), base + QStringLiteral("expire-tokens"), [rt](Request&) {
    rt->expireTokens();
    return ok();
  });
  sim.route(QStringLiteral("POST"), base + QStringLiteral("settings"), [rt](Request& r) {
    const QJsonObject o = r.object();
    // Only settings named in the body are touched: {"ping_interval_seconds": 5} leaves the
    // outgoing frame size as it was. A named value that is not a number is read as 0.
    if (o.contains(QStringLiteral("ping_interval_seconds")))
      rt->setPingInterval(o.value(QStringLiteral("ping_interval_seconds")).toInt());
    if (o.contains(QStringLiteral("outgoing_frame_bytes")))
      rt->setOutgoingFrameSize(quint64(o.value(QStringLiteral("outgoing_frame_bytes")).toInteger()));
    return ok();
  });
  sim.route(QStringLiteral("GET"), base + QStringLiteral("frames"), [rt](Request&) {
    QJsonArray out;
    // Each frame is listed with its client and direction. Calling frames/clear before a step keeps
    // earlier traffic out of the next listing.
    for (const RealtimeServer::Frame& f : rt->frames())
      out.append(QJsonObject{{QStringLiteral("client"), f.client},
                             {QStringLiteral("direction"), f.direction},
                             {QStringLiteral("text"), f.text}});
    return Response::json(QJsonObject{{QStringLiteral("frames"), out}});
  });
  sim.route(QStringLiteral("POST"), base + QStringLiteral("frames/clear"), [rt](Request&) {
    rt->clearFrames();
    return ok();
  });
  sim.route(QStringLiteral("GET"), base + QStringLiteral("clients"), [rt](Request&) {
    return Response::json(
        QJsonObject{{QStringLiteral("count"), rt->clientCount()},
                    {QStringLiteral("subscriptions"), QJsonArray::fromStringList(rt->subscriptions())}});
  });
}
} // namespace sim
