/*
 * Binds HTTP requests to one shared MediaServer, created when the routes are registered and
 * captured by pointer in the handlers that need it. The control handlers read fields from the JSON
 * body, hand them to the server and turn its answer into a status: false from drop, remove or
 * quality becomes 404, and an empty sid from the test participant becomes 500. The validation
 * routes answer with the server's own join check, so a client learns there why its token was
 * refused.
 */
#include "BackendSim.h"
#include "media/MediaServer.h"
#include "media/Participant.h"
#include "media/Room.h"
#include "routes/Routes.h"

#include <QJsonArray>
#include <QJsonObject>

// The media room server and its control surface under /__sim/media/, plus the token check
// LiveKit clients call when a join is refused.
namespace sim {
namespace {
Response ok() { return Response::json(QJsonObject{{QStringLiteral("ok"), true}}); }
Response notFound() { return Response::error(404, QStringLiteral("no such participant")); }
} // namespace

void registerMediaRoutes(BackendSim& sim) {
  // The handlers copy this raw pointer, so the server must live as long as the routes can be
  // called.
  auto* media = new media::MediaServer(sim);
  BackendSim* s = &sim;

  // Browsers call the validation endpoint from a page of another origin and must be able to
  // read its answer (the SDK falls back to the two-connection join on a 404).
  const auto cors = [](Response r) {
    // Refusals need this header as much as successes do: without it a browser hides the answer
    // from the calling page.
    r.headers.append(qMakePair(QByteArray("Access-Control-Allow-Origin"), QByteArray("*")));
    return r;
  };
  for (const QString& path : {QStringLiteral("/rtc/validate"), QStringLiteral("/rtc/v1/validate")}) {
    sim.route(QStringLiteral("GET"), path, [media, cors](Request& r) {
      // checkJoin returns a response only when it refuses the join. An empty optional means the
      // join is acceptable and becomes the plain text "success".
      const std::optional<Response> refused = media->checkJoin(r);
      return cors(refused ? *refused : Response::raw("success", "text/plain"));
    });
    // A cross-origin GET that carries an Authorization header makes the browser ask permission
    // with OPTIONS first; the GET is not sent unless this answer allows that header.
    sim.route(QStringLiteral("OPTIONS"), path, [cors](Request&) {
      Response r = cors(Response::empty(204));
      r.headers.append(qMakePair(QByteArray("Access-Control-Allow-Methods"), QByteArray("GET")));
      r.headers.append(qMakePair(QByteArray("Access-Control-Allow-Headers"), QByteArray("Authorization")));
      // Seconds for which the browser may reuse this permission, so 600 saves repeated OPTIONS
      // requests for ten minutes.
      r.headers.append(qMakePair(QByteArray("Access-Control-Max-Age"), QByteArray("600")));
      return r;
    });
  }

  const QString base = QStringLiteral("/__sim/media/");
  sim.route(QStringLiteral("GET"), base + QStringLiteral("rooms"),
            [media](Request&) { return Response::json(media->describe()); });
  sim.route(QStringLiteral("GET"), base + QStringLiteral("tracks"), [media](Request&) {
    // Flattens rooms, participants and tracks into one list. A room or participant without tracks
    // adds no entry. Packet counts go out as doubles, which hold whole numbers exactly up to 2^53.
    QJsonArray out;
    for (media::Room* room : media->rooms())
      for (media::Participant* p : room->participants())
        for (const auto& t : p->tracks)
          out.append(
              QJsonObject{{QStringLiteral("room"), room->name},
                          {QStringLiteral("participant"), p->identity},
                          {QStringLiteral("sid"), t->sid},
                          {QStringLiteral("kind"), t->isAudio() ? QStringLiteral("audio") : QStringLiteral("video")},
                          {QStringLiteral("muted"), t->muted},
                          {QStringLiteral("received_packets"), double(t->forwarder->received())},
                          {QStringLiteral("forwarded_packets"), double(t->forwarder->forwarded())},
                          {QStringLiteral("subscribers"), t->forwarder->sinkCount()}});
    return Response::json(QJsonObject{{QStringLiteral("tracks"), out}});
  });
  sim.route(QStringLiteral("POST"), base + QStringLiteral("token"), [media, s](Request& r) {
    const QJsonObject o = r.object();
    const QString room = o.value(QStringLiteral("room")).toString();
    const QString identity = o.value(QStringLiteral("identity")).toString();
    // toString gives an empty string for a missing or non-string value, so this test covers those
    // cases too.
    if (room.isEmpty() || identity.isEmpty())
      return Response::error(422, QStringLiteral("room and identity are required"));
    // The default of 3600 applies when the field is missing or not a number. A fraction is cut
    // off: 90.7 becomes 90.
    const qint64 ttl = qint64(o.value(QStringLiteral("ttl_seconds")).toDouble(3600));
    QUrl ws = s->origin();
    // The client needs a WebSocket address on the simulator's own origin, so https becomes wss and
    // any other scheme becomes ws.
    ws.setScheme(ws.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    return Response::json(QJsonObject{
        {QStringLiteral("token"), media->mintToken(room, identity, o.value(QStringLiteral("name")).toString(), ttl)},
        {QStringLiteral("url"), ws.toString()},
        {QStringLiteral("api_key"), media->apiKey()}});
  });
  sim.route(QStringLiteral("POST"), base + QStringLiteral("drop"), [media](Request& r) {
    const QJsonObject o = r.object();
    return media->dropSignalling(o.value(QStringLiteral("room")).toString(),
                                 o.value(QStringLiteral("participant")).toString())
               ? ok()
               : notFound();
  });
  sim.route(QStringLiteral("POST"), base + QStringLiteral("remove"), [media](Request& r) {
    const QJsonObject o = r.object();
    return media->removeParticipant(o.value(QStringLiteral("room")).toString(),
                                    o.value(QStringLiteral("participant")).toString())
               ? ok()
               : notFound();
  });
  sim.route(QStringLiteral("POST"), base + QStringLiteral("quality"), [media](Request& r) {
    const QJsonObject o = r.object();
    // A missing or non-boolean "enabled" reads as false, so a request has to send true explicitly
    // to enable.
    return media->sendSubscribedQuality(
               o.value(QStringLiteral("room")).toString(), o.value(QStringLiteral("participant")).toString(),
               o.value(QStringLiteral("track")).toString(), o.value(QStringLiteral("enabled")).toBool())
               ? ok()
               : notFound();
  });
  sim.route(QStringLiteral("POST"), base + QStringLiteral("test-participant"), [media](Request& r) {
    const QJsonObject o = r.object();
    const QString room = o.value(QStringLiteral("room")).toString();
    if (room.isEmpty())
      return Response::error(422, QStringLiteral("room is required"));
    // Only the room is mandatory. toInt also falls back to its default for a number that is not
    // whole, so a width of 1280.5 gives 640.
    const QString sid = media->publishTestParticipant(
        room, o.value(QStringLiteral("identity")).toString(QStringLiteral("visitor-test")),
        o.value(QStringLiteral("tone_hz")).toDouble(440), o.value(QStringLiteral("width")).toInt(640),
        o.value(QStringLiteral("height")).toInt(360));
    if (sid.isEmpty())
      return Response::error(500, QStringLiteral("the test media could not start"));
    return Response::json(QJsonObject{{QStringLiteral("sid"), sid}}, 201);
  });
  sim.route(QStringLiteral("POST"), base + QStringLiteral("settings"), [media](Request& r) {
    // A partial update: a key that is absent leaves its setting as it was, so a body with just
    // ping_timeout_seconds changes nothing else.
    const QJsonObject o = r.object();
    if (o.contains(QStringLiteral("departure_timeout_ms")))
      media->departureTimeoutMs = o.value(QStringLiteral("departure_timeout_ms")).toInt();
    if (o.contains(QStringLiteral("ping_interval_seconds")))
      media->pingIntervalSecs = o.value(QStringLiteral("ping_interval_seconds")).toInt();
    if (o.contains(QStringLiteral("ping_timeout_seconds")))
      media->pingTimeoutSecs = o.value(QStringLiteral("ping_timeout_seconds")).toInt();
    if (o.contains(QStringLiteral("local_addresses"))) {
      QStringList list;
      for (const QJsonValue& v : o.value(QStringLiteral("local_addresses")).toArray())
        list << v.toString();
      // The server is handed the complete list from the request, not additions to an earlier one;
      // an empty array passes an empty list.
      media->setLocalAddresses(list);
    }
    return ok();
  });
}
} // namespace sim
