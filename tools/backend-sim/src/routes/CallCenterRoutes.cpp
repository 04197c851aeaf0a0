/*
 * Runs the desk on three stores: the call records, the queue entries that point at them, and one
 * object with agent status, departments, events and notes. Desk requests enter through
 * deskCaller(), and those naming a call through callRef(), which hands over an editable copy of
 * the record. JSON values are copies, so a change takes effect only when the whole array or object
 * is written back. A call typically goes from ring to accept, perhaps transfer, then end, and the
 * steps add to its timeline.
 */
#include "BackendSim.h"
#include "media/MediaServer.h"
#include "routes/OperatorSupport.h"
#include "routes/Routes.h"
#include "simroom/SimRoomServer.h"
#include "traffic/Traffic.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

// The call-center desk: queue, calls, counters, agent availability, departments,
// details with timeline and notes, and the actions on a call.
namespace sim {
namespace {

using namespace ops;

// A queue entry refers to its call through call_session_id and has no workspace of its own; the
// workspace is always looked up on the call.
const QString kCalls = QStringLiteral("calls");
const QString kQueue = QStringLiteral("call_queue");
const QString kCenter = QStringLiteral("call_center");

// catchUp() has to run before a handler copies a store. Handlers write whole arrays back, so a
// copy taken earlier would overwrite whatever catchUp() changed. The workspace comes from the
// query here, since the desk paths do not carry it.
Caller deskCaller(BackendSim& sim, const Request& r) {
  Traffic::of(sim)->catchUp();
  return member(sim, r, r.queryValue(QStringLiteral("workspaceId")));
}

// The result is a filtered copy whose positions differ from those in the store, so its indexes
// must not be used to write a call back.
QJsonArray callsOf(BackendSim& sim, const QString& ws) {
  QJsonArray out;
  for (const QJsonValue& v : sim.array(kCalls))
    if (v.toObject().value(QStringLiteral("workspace_id")).toString() == ws)
      out.append(v);
  return out;
}

// Each level is a copy, so the new entry is put back step by step: list into events, events into
// center, center into the store. Leaving out one step loses the event. Missing levels start out
// empty, and appending keeps the timeline oldest first.
void addEvent(BackendSim& sim, const QString& callId, const QString& type, const QString& actor) {
  QJsonObject center = objectData(sim, kCenter);
  QJsonObject events = center.value(QStringLiteral("events")).toObject();
  QJsonArray list = events.value(callId).toArray();
  list.append(QJsonObject{{QStringLiteral("id"), newId(QStringLiteral("ev-"))},
                          {QStringLiteral("event_type"), type},
                          {QStringLiteral("actor_type"), actor},
                          {QStringLiteral("created_at"), nowIso()}});
  events[callId] = list;
  center[QStringLiteral("events")] = events;
  setObjectData(sim, kCenter, center);
}

void removeFromQueue(BackendSim& sim, const QString& callId) {
  QJsonArray q = sim.array(kQueue);
  const qsizetype i = indexOf(q, callId, QStringLiteral("call_session_id"));
  // A call without a queue entry leaves the store untouched, so accept and end can call this
  // without checking first.
  if (i >= 0) {
    q.removeAt(i);
    sim.data(kQueue) = q;
  }
}

// The call named in the path, if the caller may act on it.
struct CallRef {
  // Snapshot of the whole calls store, across workspaces, taken when the call was looked up.
  QJsonArray all;
  qsizetype index = -1;
  // Working copy of the record; edits to it stay local until save().
  QJsonObject call;
  Caller caller;
  // Must be checked before anything else is used: when it is set, the call was not loaded.
  std::optional<Response> refusal;
  // Valid only when refusal is empty, as index is -1 for an unknown call. The whole snapshot is
  // written back, so any change made to the calls store between callRef() and this point would be
  // undone. The queue and event helpers write to other stores and do not conflict with it.
  void save(BackendSim& sim) {
    all[index] = call;
    sim.data(kCalls) = all;
  }
};

CallRef callRef(BackendSim& sim, const Request& r) {
  CallRef c;
  c.caller = deskCaller(sim, r);
  if (!c.caller) {
    c.refusal = c.caller.refusal;
    return c;
  }
  c.all = sim.array(kCalls);
  c.index = indexOf(c.all, r.params.value(QStringLiteral("id")));
  // A call of another workspace gets the same 404 as an unknown id, so the answer does not reveal
  // that it exists.
  if (c.index < 0 || c.all.at(c.index).toObject().value(QStringLiteral("workspace_id")).toString() !=
                         r.queryValue(QStringLiteral("workspaceId"))) {
    c.refusal = Response::error(404, QStringLiteral("call not found"));
    return c;
  }
  c.call = c.all.at(c.index).toObject();
  return c;
}

// The workspace in the body must repeat the one in the query, against which the caller was
// checked. With workspaceId=ws-demo in the query and none in the body, the empty string differs
// and the answer is 400. Notes and spam marks do not ask for this.
std::optional<Response> bodyWorkspaceMismatch(const Request& r) {
  if (r.object().value(QStringLiteral("workspaceId")).toString() != r.queryValue(QStringLiteral("workspaceId")))
    return Response::error(400, QStringLiteral("workspaceId is required in the body"));
  return std::nullopt;
}

QString wsOrigin(BackendSim& sim) {
  QUrl u = sim.origin();
  // Secure stays secure: https becomes wss, anything else ws. Host and port are kept and the path
  // is dropped, so that accept can append its own.
  u.setScheme(u.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
  return u.toString(QUrl::RemovePath);
}

} // namespace

void registerCallCenterRoutes(BackendSim& sim) {
  BackendSim* s = &sim;

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/call-center/queue"), [s](Request& r) {
    Caller c = deskCaller(*s, r);
    if (!c)
      return *c.refusal;
    const QJsonArray calls = s->array(kCalls);
    QJsonArray out;
    for (const QJsonValue& v : s->array(kQueue)) {
      QJsonObject e = v.toObject();
      const qsizetype i = indexOf(calls, e.value(QStringLiteral("call_session_id")).toString());
      // The index is tested first, so an entry whose call no longer exists is skipped instead of
      // being read out of range.
      if (i < 0 || calls.at(i).toObject().value(QStringLiteral("workspace_id")).toString() !=
                       r.queryValue(QStringLiteral("workspaceId")))
        continue;
      // The call is embedded in the answer's copy only; the stored entry keeps just the id.
      e[QStringLiteral("call_session")] = wire(calls.at(i).toObject());
      out.append(e);
    }
    return Response::json(QJsonObject{{QStringLiteral("queue"), out}});
  });

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/call-center/calls"), [s](Request& r) {
    Caller c = deskCaller(*s, r);
    if (!c)
      return *c.refusal;
    const QString status = r.queryValue(QStringLiteral("status"));
    // The default of 50 applies only when the parameter is absent. Text that is not a number
    // converts to 0 and gives an empty list.
    const int limit = r.hasQuery(QStringLiteral("limit")) ? r.queryValue(QStringLiteral("limit")).toInt() : 50;
    QList<QJsonObject> rows;
    for (const QJsonValue& v : callsOf(*s, r.queryValue(QStringLiteral("workspaceId")))) {
      const QJsonObject o = v.toObject();
      const QString state = o.value(QStringLiteral("state")).toString();
      // A given status must match exactly. Without one, everything except queued calls is listed,
      // as the queue route shows those; status=queued still brings them up here.
      if (!status.isEmpty() ? state != status : state == QLatin1String("queued"))
        continue;
      rows.append(o);
    }
    // Newest first. The times are compared as text, which matches time order as long as they share
    // one ISO format and zone. Calls with equal times keep their stored order.
    std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject& a, const QJsonObject& b) {
      return a.value(QStringLiteral("created_at")).toString() > b.value(QStringLiteral("created_at")).toString();
    });
    QJsonArray out;
    for (const QJsonObject& o : rows)
      if (out.size() < limit)
        out.append(wire(o));
    return Response::json(QJsonObject{{QStringLiteral("calls"), out}});
  });

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/call-center/overview"), [s](Request& r) {
    Caller c = deskCaller(*s, r);
    if (!c)
      return *c.refusal;
    const QJsonArray calls = callsOf(*s, r.queryValue(QStringLiteral("workspaceId")));
    // "Today" is the day of the newest call, so the fixed demo data keeps its counters.
    QString today;
    // The first ten characters are the day, and ISO days sort correctly as text. With no calls the
    // day stays empty, but then there is nothing to count either.
    for (const QJsonValue& v : calls)
      today = std::max(today, v.toObject().value(QStringLiteral("created_at")).toString().left(10));
    int todayCalls = 0, active = 0, missed = 0;
    for (const QJsonValue& v : calls) {
      const QJsonObject o = v.toObject();
      const bool isToday = o.value(QStringLiteral("created_at")).toString().startsWith(today);
      const QString state = o.value(QStringLiteral("state")).toString();
      // The comparisons add 0 or 1. Active calls count whatever their day, missed ones only on the
      // newest day. One missed and one active call on that day plus one active the day before give
      // today 2, active 2, missed 1.
      todayCalls += isToday;
      active += state == QLatin1String("active");
      missed += isToday && state == QLatin1String("missed");
    }
    const QJsonObject center = objectData(*s, kCenter);
    return Response::json(
        QJsonObject{{QStringLiteral("today_calls"), todayCalls},
                    {QStringLiteral("waiting_calls"), s->array(kQueue).size()},
                    {QStringLiteral("active_calls"), active},
                    {QStringLiteral("missed_today"), missed},
                    {QStringLiteral("callbacks_pending"), center.value(QStringLiteral("callbacks_pending"))},
                    {QStringLiteral("provider"), center.value(QStringLiteral("provider"))}});
  });

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/call-center/agent-status"), [s](Request& r) {
    Caller c = deskCaller(*s, r);
    if (!c)
      return *c.refusal;
    return Response::json(
        QJsonObject{{QStringLiteral("agents"), objectData(*s, kCenter).value(QStringLiteral("agent_status"))}});
  });

  sim.route(QStringLiteral("POST"), QStringLiteral("/api/call-center/agent-status"), [s](Request& r) {
    Caller c = deskCaller(*s, r);
    if (!c)
      return *c.refusal;
    if (auto bad = bodyWorkspaceMismatch(r))
      return *bad;
    const QString status = r.object().value(QStringLiteral("status")).toString();
    // Any non-empty text is accepted, but transfer to a department picks only agents whose status
    // is exactly "available".
    if (status.isEmpty())
      return Response::error(422, QStringLiteral("status is required"));
    QJsonObject center = objectData(*s, kCenter);
    QJsonArray agents = center.value(QStringLiteral("agent_status")).toArray();
    // The entry is always the caller's own, so nobody sets the status of someone else. A first
    // status is appended and later ones replace it, which keeps one entry per user.
    const qsizetype i = indexOf(agents, c.id, QStringLiteral("user_id"));
    const QJsonObject entry{{QStringLiteral("user_id"), c.id}, {QStringLiteral("status"), status}};
    if (i < 0)
      agents.append(entry);
    else
      agents[i] = entry;
    center[QStringLiteral("agent_status")] = agents;
    setObjectData(*s, kCenter, center);
    return Response::empty(204);
  });

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/call-center/agents/presence"), [s](Request& r) {
    Caller c = deskCaller(*s, r);
    if (!c)
      return *c.refusal;
    const QString ws = r.queryValue(QStringLiteral("workspaceId"));
    const QJsonArray agents = objectData(*s, kCenter).value(QStringLiteral("agent_status")).toArray();
    const QJsonArray calls = callsOf(*s, ws);
    QJsonArray out;
    // Lists every member, including those who never set a status; for them the status key is left
    // out rather than guessed.
    for (const QString& uid : memberIds(*s, ws)) {
      int activeCount = 0;
      // Adds 1 for each call that is both active and assigned to this member. Two active calls and
      // one ended call of theirs give 2.
      for (const QJsonValue& v : calls)
        activeCount += v.toObject().value(QStringLiteral("state")).toString() == QLatin1String("active") &&
                       v.toObject().value(QStringLiteral("assigned_agent_id")).toString() == uid;
      const qsizetype i = indexOf(agents, uid, QStringLiteral("user_id"));
      QJsonObject o{{QStringLiteral("user_id"), uid},
                    {QStringLiteral("active_call_count"), activeCount},
                    {QStringLiteral("full_name"), userName(*s, uid)},
                    {QStringLiteral("email"), userById(*s, uid).value(QStringLiteral("email"))}};
      if (i >= 0)
        o[QStringLiteral("status")] = agents.at(i).toObject().value(QStringLiteral("status"));
      out.append(o);
    }
    return Response::json(QJsonObject{{QStringLiteral("presence"), out}});
  });

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/call-center/departments"), [s](Request& r) {
    Caller c = deskCaller(*s, r);
    if (!c)
      return *c.refusal;
    return Response::json(
        QJsonObject{{QStringLiteral("departments"), objectData(*s, kCenter).value(QStringLiteral("departments"))}});
  });

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/call-center/calls/:id"), [s](Request& r) {
    CallRef c = callRef(*s, r);
    if (c.refusal)
      return *c.refusal;
    // Undefined when nothing has been recorded for the call. The isArray() test below then
    // supplies an empty list; without it QJsonObject would drop the key from the answer.
    const QJsonValue events = objectData(*s, kCenter)
                                  .value(QStringLiteral("events"))
                                  .toObject()
                                  .value(c.call.value(QStringLiteral("id")).toString());
    return Response::json(QJsonObject{{QStringLiteral("call"), wire(c.call)},
                                      {QStringLiteral("events"), events.isArray() ? events : QJsonArray()}});
  });

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/call-center/calls/:id/notes"), [s](Request& r) {
    CallRef c = callRef(*s, r);
    if (c.refusal)
      return *c.refusal;
    const QJsonValue notes = objectData(*s, kCenter)
                                 .value(QStringLiteral("notes"))
                                 .toObject()
                                 .value(c.call.value(QStringLiteral("id")).toString());
    return Response::json(QJsonObject{{QStringLiteral("notes"), notes.isArray() ? notes : QJsonArray()}});
  });

  sim.route(QStringLiteral("POST"), QStringLiteral("/api/call-center/calls/:id/notes"), [s](Request& r) {
    CallRef c = callRef(*s, r);
    if (c.refusal)
      return *c.refusal;
    const QString note = r.object().value(QStringLiteral("note")).toString();
    // Trimming serves only this test, so a note of blanks is refused while a real note is stored
    // with its spacing intact.
    if (note.trimmed().isEmpty())
      return Response::error(422, QStringLiteral("note is required"));
    QJsonObject center = objectData(*s, kCenter);
    QJsonObject notes = center.value(QStringLiteral("notes")).toObject();
    const QString id = c.call.value(QStringLiteral("id")).toString();
    QJsonArray list = notes.value(id).toArray();
    // The same entry is stored and returned, so the client gets the id and time under which the
    // note will appear in later loads.
    const QJsonObject entry{{QStringLiteral("id"), newId(QStringLiteral("cn-"))},
                            {QStringLiteral("note"), note},
                            {QStringLiteral("author_name"), userName(*s, c.caller.id)},
                            {QStringLiteral("created_at"), nowIso()}};
    list.append(entry);
    notes[id] = list;
    center[QStringLiteral("notes")] = notes;
    setObjectData(*s, kCenter, center);
    return Response::json(QJsonObject{{QStringLiteral("note"), entry}}, 201);
  });

  sim.route(QStringLiteral("POST"), QStringLiteral("/api/call-center/calls/:id/accept"), [s](Request& r) {
    CallRef c = callRef(*s, r);
    if (c.refusal)
      return *c.refusal;
    if (auto bad = bodyWorkspaceMismatch(r))
      return *bad;
    const QString state = c.call.value(QStringLiteral("state")).toString();
    const QString assigned = c.call.value(QStringLiteral("assigned_agent_id")).toString();
    // Transfer leaves a call active and only changes its assigned agent, so the new agent accepts
    // a call that is already active. After A transfers to B, B passes here with takeover true,
    // while A, no longer assigned, gets the 409. An agent who accepts their own active call again
    // also passes.
    const bool handedOver = state == QLatin1String("active") && assigned == c.caller.id;
    if (state != QLatin1String("queued") && state != QLatin1String("offered") && !handedOver)
      return Response::error(409, QStringLiteral("call is no longer waiting"));
    const QString id = c.call.value(QStringLiteral("id")).toString();
    c.call[QStringLiteral("state")] = QStringLiteral("active");
    c.call[QStringLiteral("assigned_agent_id")] = c.caller.id;
    // Saved before the helpers and the token, so nothing is issued for a call whose new state is
    // not yet stored. From here on, another agent's accept meets an active call and is refused.
    c.save(*s);
    removeFromQueue(*s, id);
    addEvent(*s, id, QStringLiteral("call_accepted"), QStringLiteral("operator"));
    // The room name depends on the call alone, so both sides of a handover and the ring control's
    // answer name the same room. The identity depends on the agent, which keeps two agents in that
    // room distinct.
    const QString room = QStringLiteral("room-") + id;
    const QString identity = QStringLiteral("operator:") + c.caller.id;
    const QString token = media::MediaServer::of(*s)->mintToken(room, identity, userName(*s, c.caller.id), 6 * 3600);
    // The same token also admits the holder to the media-less room of the call-model tests.
    SimRoomServer::of(*s)->admit(token, room, identity, userName(*s, c.caller.id));
    return Response::json(QJsonObject{
        {QStringLiteral("ok"), true},
        {QStringLiteral("provider"), QStringLiteral("livekit")},
        {QStringLiteral("provider_room_id"), room},
        {QStringLiteral("token"), token},
        {QStringLiteral("takeover"), handedOver},
        {QStringLiteral("connect"), QJsonObject{{QStringLiteral("supported"), true},
                                                {QStringLiteral("provider"), QStringLiteral("livekit")},
                                                {QStringLiteral("server_url"), wsOrigin(*s) + QStringLiteral("/rtc")},
                                                {QStringLiteral("room_id"), room},
                                                {QStringLiteral("identity"), identity}}}});
  });

  sim.route(QStringLiteral("POST"), QStringLiteral("/api/call-center/calls/:id/reject"), [s](Request& r) {
    CallRef c = callRef(*s, r);
    if (c.refusal)
      return *c.refusal;
    if (auto bad = bodyWorkspaceMismatch(r))
      return *bad;
    // Rejecting passes the call on: it stays queued, offered to nobody.
    const QString id = c.call.value(QStringLiteral("id")).toString();
    // Only the queue entry changes; the call record is read but not saved. A call that has no
    // entry still gets its event and the 204.
    QJsonArray q = s->array(kQueue);
    const qsizetype i = indexOf(q, id, QStringLiteral("call_session_id"));
    if (i >= 0) {
      QJsonObject e = q.at(i).toObject();
      e[QStringLiteral("state")] = QStringLiteral("queued");
      // An explicit null keeps the key in the entry, the same form in which the ring control
      // creates it.
      e[QStringLiteral("offered_to_user_id")] = QJsonValue::Null;
      q[i] = e;
      s->data(kQueue) = q;
    }
    addEvent(*s, id, QStringLiteral("call_rejected"), QStringLiteral("operator"));
    return Response::empty(204);
  });

  sim.route(QStringLiteral("POST"), QStringLiteral("/api/call-center/calls/:id/end"), [s](Request& r) {
    CallRef c = callRef(*s, r);
    if (c.refusal)
      return *c.refusal;
    if (auto bad = bodyWorkspaceMismatch(r))
      return *bad;
    const QString id = c.call.value(QStringLiteral("id")).toString();
    // Ending twice is harmless to the record: the second request also gets 204, but the first end
    // time and duration stay and no second event is added.
    if (c.call.value(QStringLiteral("state")).toString() != QLatin1String("ended")) {
      const QDateTime started =
          QDateTime::fromString(c.call.value(QStringLiteral("created_at")).toString(), Qt::ISODate);
      c.call[QStringLiteral("state")] = QStringLiteral("ended");
      c.call[QStringLiteral("ended_at")] = nowIso();
      c.call[QStringLiteral("end_reason")] = QStringLiteral("hangup");
      // Measured from created_at, so time spent waiting in the queue is included: a call created
      // 90 seconds ago gets 90. An unreadable start gives 0, and so does one in the future, which
      // would otherwise come out negative.
      c.call[QStringLiteral("duration_seconds")] =
          started.isValid() ? qMax<qint64>(0, started.secsTo(QDateTime::currentDateTimeUtc())) : 0;
      c.save(*s);
      removeFromQueue(*s, id);
      addEvent(*s, id, QStringLiteral("call_ended"), QStringLiteral("operator"));
    }
    return Response::empty(204);
  });

  // Registers the two opposite routes with one handler; each keeps its own copy of the flag.
  for (const bool spam : {true, false}) {
    sim.route(QStringLiteral("POST"),
              spam ? QStringLiteral("/api/call-center/calls/:id/spam")
                   : QStringLiteral("/api/call-center/calls/:id/not-spam"),
              [s, spam](Request& r) {
                CallRef c = callRef(*s, r);
                if (c.refusal)
                  return *c.refusal;
                // The existing metadata is edited rather than replaced, so its other keys survive.
                // Marking twice overwrites the marker, and unmarking an unmarked call changes
                // nothing.
                QJsonObject meta = c.call.value(QStringLiteral("metadata")).toObject();
                // The mark records who set it, as the desk shows it before the next load.
                if (spam)
                  meta[QStringLiteral("spam")] = QJsonObject{{QStringLiteral("marked_by"), c.caller.id}};
                else
                  meta.remove(QStringLiteral("spam"));
                // The edited metadata is itself a copy and must go back into the call before
                // save() writes the call out.
                c.call[QStringLiteral("metadata")] = meta;
                c.save(*s);
                return Response::empty(204);
              });
  }

  // Control: a visitor calls the workspace now. The call waits in the queue (the desk's
  // watcher rings for it on its next round); its media room is "room-<id>".
  sim.route(QStringLiteral("POST"), QStringLiteral("/__sim/calls/ring"), [s](Request& r) {
    const QJsonObject body = r.object();
    // The defaults apply whenever the field is missing or not a string, so an empty body rings a
    // voice call for ws-demo from "Visitor". No session is asked for, as this is a control and not
    // a desk route.
    const QString ws = body.value(QStringLiteral("workspace_id")).toString(QStringLiteral("ws-demo"));
    const QString type = body.value(QStringLiteral("call_type")).toString(QStringLiteral("voice"));
    if (type != QLatin1String("voice") && type != QLatin1String("video"))
      return Response::error(422, QStringLiteral("call_type is voice or video"));
    const QString id = newId(QStringLiteral("call-r"));
    // One timestamp serves both records, so the call and its queue entry agree on when the waiting
    // began.
    const QString at = nowIso();
    QJsonArray calls = s->array(kCalls);
    // Contact fields missing from the body are undefined and therefore left out of the record.
    calls.append(QJsonObject{{QStringLiteral("id"), id},
                             {QStringLiteral("workspace_id"), ws},
                             {QStringLiteral("state"), QStringLiteral("queued")},
                             {QStringLiteral("call_type"), type},
                             {QStringLiteral("visitor_name"),
                              body.value(QStringLiteral("visitor_name")).toString(QStringLiteral("Visitor"))},
                             {QStringLiteral("visitor_email"), body.value(QStringLiteral("visitor_email"))},
                             {QStringLiteral("visitor_phone"), body.value(QStringLiteral("visitor_phone"))},
                             {QStringLiteral("subject"), body.value(QStringLiteral("subject"))},
                             {QStringLiteral("created_at"), at},
                             {QStringLiteral("metadata"), QJsonObject()}});
    s->data(kCalls) = calls;
    QJsonArray queue = s->array(kQueue);
    // Both records are needed: the queue route finds the call through call_session_id, while
    // accept decides on the state of the call itself.
    queue.append(QJsonObject{{QStringLiteral("id"), newId(QStringLiteral("q-"))},
                             {QStringLiteral("call_session_id"), id},
                             {QStringLiteral("state"), QStringLiteral("queued")},
                             {QStringLiteral("channel"), type},
                             {QStringLiteral("priority"), 0},
                             {QStringLiteral("created_at"), at},
                             {QStringLiteral("offered_to_user_id"), QJsonValue::Null},
                             {QStringLiteral("assigned_agent_id"), QJsonValue::Null}});
    s->data(kQueue) = queue;
    // The order of these two calls is the order shown in the timeline: requested, then queued.
    addEvent(*s, id, QStringLiteral("call_requested"), QStringLiteral("visitor"));
    addEvent(*s, id, QStringLiteral("call_queued"), QStringLiteral("system"));
    return Response::json(
        QJsonObject{{QStringLiteral("call_session_id"), id}, {QStringLiteral("room"), QStringLiteral("room-") + id}},
        201);
  });

  sim.route(QStringLiteral("POST"), QStringLiteral("/api/call-center/calls/:id/transfer"), [s](Request& r) {
    CallRef c = callRef(*s, r);
    if (c.refusal)
      return *c.refusal;
    if (auto bad = bodyWorkspaceMismatch(r))
      return *bad;
    const QJsonObject body = r.object();
    // A named agent takes precedence; the department is consulted only when no agent is given.
    QString target = body.value(QStringLiteral("to_agent_id")).toString();
    const QString dept = body.value(QStringLiteral("to_department_id")).toString();
    const QString ws = r.queryValue(QStringLiteral("workspaceId"));
    // This isMember() takes the user first and the workspace second. The check keeps a call from
    // being assigned to someone outside the workspace.
    if (!target.isEmpty() && !isMember(*s, target, ws))
      return Response::error(422, QStringLiteral("unknown agent"));
    if (target.isEmpty() && dept.isEmpty())
      return Response::error(422, QStringLiteral("a target is required"));
    if (target.isEmpty()) {
      // The first available member of the department other than the caller, if any.
      const QJsonObject center = objectData(*s, kCenter);
      const QJsonArray agents = center.value(QStringLiteral("agent_status")).toArray();
      // The stored member order decides who gets the call. Members without a status entry are
      // passed over. With the caller, B away and C available, C is chosen. An unknown department
      // has no members and leaves the target empty.
      for (const QJsonValue& m : center.value(QStringLiteral("department_members")).toObject().value(dept).toArray()) {
        const qsizetype i = indexOf(agents, m.toString(), QStringLiteral("user_id"));
        if (m.toString() != c.caller.id && i >= 0 &&
            agents.at(i).toObject().value(QStringLiteral("status")).toString() == QLatin1String("available")) {
          target = m.toString();
          break;
        }
      }
    }
    // The state is left as it is, which is what lets the new agent's accept recognize a handover.
    c.call[QStringLiteral("transfer_from_agent_id")] = c.caller.id;
    c.call[QStringLiteral("transfer_reason")] = body.value(QStringLiteral("reason"));
    // With nobody available the assignment is cleared to null instead of staying with the caller.
    // Both branches are spelled as QJsonValue because the conditional needs one common type.
    c.call[QStringLiteral("assigned_agent_id")] = target.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(target);
    c.save(*s);
    addEvent(*s, c.call.value(QStringLiteral("id")).toString(), QStringLiteral("call_transferred"),
             QStringLiteral("operator"));
    QJsonObject out{{QStringLiteral("ok"), true}};
    // The key is present only when an agent was found, so a client can tell a transfer to a person
    // from one that reached a department with nobody free.
    if (!target.isEmpty())
      out[QStringLiteral("assignedAgentId")] = target;
    return Response::json(out);
  });
}

} // namespace sim
