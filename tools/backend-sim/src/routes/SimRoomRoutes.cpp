/*
 * Lets a test play the other side of a media call over HTTP. The handlers share one SimRoomServer
 * and translate path parameters and JSON bodies into calls on it: people join and leave, tracks
 * appear, change and vanish, and connections break or recover. Joining and publishing return a
 * "sid"; the room, participant and track in later paths say what to act on. Two further routes
 * outside the rooms path prepare publish failures and control how joins are answered.
 */
#include "BackendSim.h"
#include "routes/Routes.h"
#include "simroom/SimRoomServer.h"

#include <QJsonArray>
#include <QJsonObject>

// The simulated media room on the listener's WebSocket endpoint "/__sim/room" and its
// control surface under /__sim/rooms/: the other participants, their tracks and the
// clients' connection, driven by tests and scripts.
namespace sim {
namespace {
Response ok() { return Response::json(QJsonObject{{QStringLiteral("ok"), true}}); }
// Turns the server's yes or no into 200 or 404, so a test that names a wrong participant or track
// fails visibly.
Response found(bool yes) { return yes ? ok() : Response::error(404, QStringLiteral("no such participant or track")); }
} // namespace

void registerSimRoomRoutes(BackendSim& sim) {
  // The handlers below capture this pointer by value, so the server must outlive the routes.
  auto* rooms = new SimRoomServer(sim);
  const QString base = QStringLiteral("/__sim/rooms");

  sim.route(QStringLiteral("GET"), base, [rooms](Request&) {
    QJsonArray out;
    for (const QString& room : rooms->rooms())
      out.append(rooms->state(room));
    return Response::json(QJsonObject{{QStringLiteral("rooms"), out}});
  });
  sim.route(QStringLiteral("GET"), base + QStringLiteral("/:room"),
            [rooms](Request& r) { return Response::json(rooms->state(r.params.value(QStringLiteral("room")))); });

  // {"identity": text or null, "name": text} -> {"sid"}
  sim.route(QStringLiteral("POST"), base + QStringLiteral("/:room/participants"), [rooms](Request& r) {
    const QJsonObject o = r.object();
    // A missing, null or non-string identity becomes "no identity", which is distinct from an
    // empty string: {"identity": ""} still passes a present but empty value.
    const QJsonValue identity = o.value(QStringLiteral("identity"));
    const QString sid = rooms->join(r.params.value(QStringLiteral("room")),
                                    identity.isString() ? std::optional<QString>(identity.toString()) : std::nullopt,
                                    o.value(QStringLiteral("name")).toString());
    return Response::json(QJsonObject{{QStringLiteral("sid"), sid}});
  });
  sim.route(QStringLiteral("POST"), base + QStringLiteral("/:room/participants/:participant/leave"),
            [rooms](Request& r) {
              return found(
                  rooms->leave(r.params.value(QStringLiteral("room")), r.params.value(QStringLiteral("participant"))));
            });
  // {"kind": "audio"|"video", "muted", "subscribed", "has_track"} -> {"sid"}
  sim.route(QStringLiteral("POST"), base + QStringLiteral("/:room/participants/:participant/tracks"),
            [rooms](Request& r) {
              const QJsonObject o = r.object();
              // An empty body describes the ordinary case: an audio track that is unmuted,
              // subscribed and has its media track.
              SimRoomServer::TrackOptions options;
              options.muted = o.value(QStringLiteral("muted")).toBool(false);
              options.subscribed = o.value(QStringLiteral("subscribed")).toBool(true);
              options.hasTrack = o.value(QStringLiteral("has_track")).toBool(true);
              const QString sid =
                  rooms->publish(r.params.value(QStringLiteral("room")), r.params.value(QStringLiteral("participant")),
                                 o.value(QStringLiteral("kind")).toString(QStringLiteral("audio")), options);
              // An empty sid means that publishing failed, which is answered with the same 404 as
              // the other routes.
              if (sid.isEmpty())
                return found(false);
              return Response::json(QJsonObject{{QStringLiteral("sid"), sid}});
            });
  // {"muted"} and/or {"subscribed", "has_track"}
  sim.route(QStringLiteral("POST"), base + QStringLiteral("/:room/tracks/:track"), [rooms](Request& r) {
    const QJsonObject o = r.object();
    const QString room = r.params.value(QStringLiteral("room"));
    const QString track = r.params.value(QStringLiteral("track"));
    // Starts true, so a body that asks for no change is answered with ok.
    bool done = true;
    // The call stands before "&& done" so that it runs whatever happened earlier. In the
    // subscribed step below this matters: a failed mute does not skip it, yet the answer is still
    // 404.
    if (o.contains(QStringLiteral("muted")))
      done = rooms->setMuted(room, track, o.value(QStringLiteral("muted")).toBool()) && done;
    // "has_track" counts only together with "subscribed"; alone it changes nothing.
    if (o.contains(QStringLiteral("subscribed")))
      done = rooms->setSubscribed(room, track, o.value(QStringLiteral("subscribed")).toBool(),
                                  o.value(QStringLiteral("has_track")).toBool(true)) &&
             done;
    return found(done);
  });
  sim.route(QStringLiteral("POST"), base + QStringLiteral("/:room/tracks/:track/unpublish"), [rooms](Request& r) {
    return found(rooms->unpublish(r.params.value(QStringLiteral("room")), r.params.value(QStringLiteral("track"))));
  });
  // {"state": "reconnecting"|"connected"|"lost", "participant": optional}
  sim.route(QStringLiteral("POST"), base + QStringLiteral("/:room/connection"), [rooms](Request& r) {
    const QJsonObject o = r.object();
    const QString room = r.params.value(QStringLiteral("room"));
    // Empty when the body names no participant, and passed on like that.
    const QString who = o.value(QStringLiteral("participant")).toString();
    const QString state = o.value(QStringLiteral("state")).toString();
    // Each state maps to one call: reconnecting interrupts, connected resumes and lost drops. Any
    // other text, including a missing state, gets 422 and changes nothing.
    if (state == QLatin1String("reconnecting"))
      rooms->interrupt(room, who);
    else if (state == QLatin1String("connected"))
      rooms->resume(room, who);
    else if (state == QLatin1String("lost"))
      rooms->drop(room, who);
    else
      return Response::error(422, QStringLiteral("state must be reconnecting, connected or lost"));
    return ok();
  });
  // {"source": "microphone"|"camera", "message", "times"}; {"clear": true} forgets them.
  sim.route(QStringLiteral("POST"), QStringLiteral("/__sim/room-devices"), [rooms](Request& r) {
    const QJsonObject o = r.object();
    // Clearing ends the request, so a failure described in the same body is not added.
    if (o.value(QStringLiteral("clear")).toBool()) {
      rooms->clearPublishFailures();
      return ok();
    }
    rooms->failPublish(o.value(QStringLiteral("source")).toString(), o.value(QStringLiteral("message")).toString(),
                       o.value(QStringLiteral("times")).toInt(-1));
    return ok();
  });
  // {"refuse": message or null, "hold": bool, "release": bool}
  sim.route(QStringLiteral("POST"), QStringLiteral("/__sim/room-joins"), [rooms](Request& r) {
    const QJsonObject o = r.object();
    // Presence of the key matters, not just its value: without "refuse" the current setting stays,
    // while null passes "no message" to refuseJoins().
    if (o.contains(QStringLiteral("refuse"))) {
      const QJsonValue refuse = o.value(QStringLiteral("refuse"));
      rooms->refuseJoins(refuse.isString() ? std::optional<QString>(refuse.toString()) : std::nullopt);
    }
    // The three steps run in a fixed order, so {"hold": false, "release": true} first changes the
    // hold and then releases the waiting joins in one request.
    if (o.contains(QStringLiteral("hold")))
      rooms->holdJoins(o.value(QStringLiteral("hold")).toBool());
    // Stays 0 when no release was asked for, so the reply has the same shape either way.
    int released = 0;
    if (o.value(QStringLiteral("release")).toBool())
      released = rooms->releaseJoins();
    return Response::json(QJsonObject{{QStringLiteral("released"), released}});
  });
}
} // namespace sim
