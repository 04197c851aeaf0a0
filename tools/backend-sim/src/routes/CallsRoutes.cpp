/*
 * Serves the call endpoints of the simulator from one stored object that maps invitation ids to
 * invitations. A handler checks the caller first, then loads the whole object, and those that
 * change an invitation put it back and store the whole object again, since they work on copies. A
 * call session has no record of its own: it exists as the call_session_id of an invitation, so the
 * token and hangup routes find it by searching the invitations. Joining and hanging up also add
 * and remove the visitor in the media server, under a room and name derived from the session id.
 */
#include "BackendSim.h"
#include "media/MediaServer.h"
#include "routes/OperatorSupport.h"
#include "routes/Routes.h"
#include "simroom/SimRoomServer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

// Call invitations sent from a conversation, the media-room token of a call session and
// hanging up. An invitation is staged: it stays "pending" for its first two reads, the
// visitor "joins" on the third (a call session appears), and it is "ended" once hung up.
// Tests may script an invitation instead: each new invitation takes the next entry of the
// collection "call_invitation_scripts" (a list of reads, each an object of the keys it
// sets, such as {"status": "joined", "call_session_id": null}); its reads then follow that
// list, and the last one stays.
namespace sim {
namespace {

using namespace ops;

const QString kInvitations = QStringLiteral("call_invitations");
constexpr int kPendingReads = 2;

QJsonObject wireInvitation(const QJsonObject& o) { return wire(o); }

QString wsOrigin(BackendSim& sim) {
  QUrl u = sim.origin();
  u.setScheme(u.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
  return u.toString(QUrl::RemovePath);
}

// The visitor who answers an invitation in the demo.
QString visitorIn(const QString& sessionId) { return QStringLiteral("visitor:") + sessionId; }

// Finds the invitation whose call session is `sessionId`; empty key when none.
QString invitationForSession(const QJsonObject& all, const QString& sessionId) {
  // Sessions are not keys of the object, so the invitations are scanned and the first match wins.
  // A null session id reads as an empty string, so an invitation nobody has joined does not match
  // a real session id.
  for (auto it = all.begin(); it != all.end(); ++it)
    if (it.value().toObject().value(QStringLiteral("call_session_id")).toString() == sessionId)
      return it.key();
  return {};
}

} // namespace

// The handlers keep a copy of the pointer, not of the simulator, so the simulator must outlive the
// routes registered here.
void registerCallsRoutes(BackendSim& sim) {
  BackendSim* s = &sim;

  sim.route(QStringLiteral("POST"), QStringLiteral("/api/call-invitations"), [s](Request& r) {
    const QJsonObject body = r.object();
    const QString ws = body.value(QStringLiteral("workspace_id")).toString();
    Caller c = member(*s, r, ws);
    if (!c)
      return *c.refusal;
    const QString conversationId = body.value(QStringLiteral("conversation_id")).toString();
    const QJsonArray conversations = s->array(QStringLiteral("conversations"));
    const qsizetype ci = indexOf(conversations, conversationId);
    // The membership check above covered the workspace named in the body, so the conversation must
    // belong to that same workspace. Without this test a member of one workspace could invite from
    // a conversation of another.
    if (ci < 0 || conversations.at(ci).toObject().value(QStringLiteral("workspace_id")).toString() != ws)
      return Response::error(404, QStringLiteral("conversation not found"));
    const QString channel = body.value(QStringLiteral("channel")).toString();
    if (channel != QLatin1String("audio") && channel != QLatin1String("video"))
      return Response::error(422, QStringLiteral("channel must be audio or video"));
    const QString id = newId(QStringLiteral("inv-"));
    const QJsonObject inv{
        {QStringLiteral("id"), id},
        {QStringLiteral("status"), QStringLiteral("pending")},
        {QStringLiteral("channel"), channel},
        {QStringLiteral("call_session_id"), QJsonValue::Null},
        {QStringLiteral("conversation_id"), conversationId},
        {QStringLiteral("expires_at"), QDateTime::currentDateTimeUtc().addSecs(120).toString(Qt::ISODate)},
        {QStringLiteral("_workspace_id"), ws},
        {QStringLiteral("_created_by"), c.id},
        {QStringLiteral("_reads"), 0}};
    // The script goes into the stored copy alone. The reply below is built from `inv`, so creating
    // an invitation answers "pending" whether or not it is scripted.
    QJsonObject stored = inv;
    QJsonArray scripts = s->array(QStringLiteral("call_invitation_scripts"));
    if (!scripts.isEmpty()) {
      stored[QStringLiteral("_script")] = scripts.takeAt(0);
      // takeAt shortened a local copy, so the list has to be written back, or the next invitation
      // would take the same script again.
      s->data(QStringLiteral("call_invitation_scripts")) = scripts;
    }
    QJsonObject all = objectData(*s, kInvitations);
    all[id] = stored;
    setObjectData(*s, kInvitations, all);
    return Response::json(QJsonObject{{QStringLiteral("invitation"), wireInvitation(inv)}}, 201);
  });

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/call-invitations/:id"), [s](Request& r) {
    Caller c = signedIn(*s, r);
    if (!c)
      return *c.refusal;
    const QString id = r.params.value(QStringLiteral("id"));
    QJsonObject all = objectData(*s, kInvitations);
    QJsonObject inv = all.value(id).toObject();
    // An unknown id and an invitation of a workspace the caller is not in get the same 404, so the
    // answer does not reveal that the invitation exists.
    if (inv.isEmpty() || !isMember(*s, c.id, inv.value(QStringLiteral("_workspace_id")).toString()))
      return Response::error(404, QStringLiteral("invitation not found"));
    // The count includes the read being served: reads 1 and 2 do not exceed kPendingReads, and
    // read 3 does. The GET therefore changes state, and polling is what moves an invitation
    // forward.
    const int reads = inv.value(QStringLiteral("_reads")).toInt() + 1;
    inv[QStringLiteral("_reads")] = reads;
    if (inv.contains(QStringLiteral("_script"))) {
      QJsonArray script = inv.value(QStringLiteral("_script")).toArray();
      // An empty script gives an empty step, which sets nothing and leaves the invitation as it
      // was apart from its read count.
      const QJsonObject step = script.isEmpty() ? QJsonObject() : script.takeAt(0).toObject();
      for (auto it = step.begin(); it != step.end(); ++it)
        inv[it.key()] = it.value();
      // Keeps what is left of the script, or puts the last step back so that it repeats. With
      // steps A and B, the first read applies A and stores [B]; the second applies B, finds
      // nothing left and stores [B] again. A last step without keys is not put back, and later
      // reads then change nothing.
      if (!script.isEmpty() || step.isEmpty())
        inv[QStringLiteral("_script")] = script;
      else
        inv[QStringLiteral("_script")] = QJsonArray{step};
    } else if (inv.value(QStringLiteral("status")).toString() == QLatin1String("pending") && reads > kPendingReads) {
      // Swaps the four characters of "inv-" for "cs-", so inv-ab12 gets the session cs-ab12. The 4
      // must follow the length of the prefix given to newId when the invitation is created.
      const QString session = QStringLiteral("cs-") + id.mid(4);
      inv[QStringLiteral("status")] = QStringLiteral("joined");
      inv[QStringLiteral("call_session_id")] = session;
      // The invitation becomes joined even when there is no media server or it does not answer
      // calls; just the visitor's media is left out then. Hanging up removes the participant by
      // the same room and name, so both places must build them alike.
      auto* media = media::MediaServer::of(*s);
      if (media && media->answerCalls)
        media->publishTestParticipant(SimRoomServer::roomOf(session), visitorIn(session), 440, 640, 360);
    }
    // Stored on each successful read, even if the status stayed the same, because the read count
    // has moved.
    all[id] = inv;
    setObjectData(*s, kInvitations, all);
    return Response::json(QJsonObject{{QStringLiteral("invitation"), wireInvitation(inv)}});
  });

  sim.route(QStringLiteral("POST"), QStringLiteral("/api/call-invitations/:id/cancel"), [s](Request& r) {
    Caller c = signedIn(*s, r);
    if (!c)
      return *c.refusal;
    const QString id = r.params.value(QStringLiteral("id"));
    QJsonObject all = objectData(*s, kInvitations);
    QJsonObject inv = all.value(id).toObject();
    if (inv.isEmpty() || !isMember(*s, c.id, inv.value(QStringLiteral("_workspace_id")).toString()))
      return Response::error(404, QStringLiteral("invitation not found"));
    // Cancelling affects a pending invitation alone. One that is joined, ended or already
    // cancelled keeps its status, and the caller still gets 204.
    if (inv.value(QStringLiteral("status")).toString() == QLatin1String("pending"))
      inv[QStringLiteral("status")] = QStringLiteral("cancelled");
    all[id] = inv;
    setObjectData(*s, kInvitations, all);
    return Response::empty(204);
  });

  sim.route(QStringLiteral("POST"), QStringLiteral("/api/calls/:id/token"), [s](Request& r) {
    Caller c = signedIn(*s, r);
    if (!c)
      return *c.refusal;
    const QString sessionId = r.params.value(QStringLiteral("id"));
    const QJsonObject all = objectData(*s, kInvitations);
    const QString inv = invitationForSession(all, sessionId);
    // Hanging up leaves the session id on the invitation, so finding it is not enough: the status
    // test is what refuses a token once the call has ended.
    if (inv.isEmpty() ||
        all.value(inv).toObject().value(QStringLiteral("status")).toString() != QLatin1String("joined"))
      return Response::error(404, QStringLiteral("call session not found"));
    const QJsonObject body = r.object();
    if (body.value(QStringLiteral("participant_type")).toString() != QLatin1String("operator"))
      return Response::error(422, QStringLiteral("participant_type must be operator"));
    const QString base = wsOrigin(*s);
    // A LiveKit access token for the session's room; operators' identities start with "operator:".
    const QString name = body.value(QStringLiteral("display_name")).toString(userName(*s, c.id));
    const QString token = media::MediaServer::of(*s)->mintToken(QStringLiteral("room-") + sessionId,
                                                                QStringLiteral("operator:") + c.id, name, 6 * 3600);
    // The room server receives the same token, identity and name that were just minted, so these
    // arguments have to change together with those of mintToken.
    SimRoomServer::of(*s)->admit(token, SimRoomServer::roomOf(sessionId), QStringLiteral("operator:") + c.id, name);
    return Response::json(QJsonObject{
        {QStringLiteral("token"), token},
        {QStringLiteral("provider"), QStringLiteral("livekit")},
        {QStringLiteral("ws_url"), base + QStringLiteral("/rtc")},
        {QStringLiteral("rtc_url"), base + QStringLiteral("/rtc")},
        {QStringLiteral("turn"),
         QJsonObject{{QStringLiteral("urls"), QJsonArray{QStringLiteral("turn:127.0.0.1:3478?transport=udp")}},
                     {QStringLiteral("username"), QStringLiteral("demo-") + c.id},
                     {QStringLiteral("credential"), newId(QString())}}},
        {QStringLiteral("ice_policy"), QStringLiteral("all")},
        {QStringLiteral("warnings"), QJsonArray()}});
  });

  sim.route(QStringLiteral("POST"), QStringLiteral("/api/calls/:id/hangup"), [s](Request& r) {
    Caller c = signedIn(*s, r);
    if (!c)
      return *c.refusal;
    QJsonObject all = objectData(*s, kInvitations);
    const QString inv = invitationForSession(all, r.params.value(QStringLiteral("id")));
    if (inv.isEmpty())
      return Response::error(404, QStringLiteral("call session not found"));
    QJsonObject o = all.value(inv).toObject();
    // Set whatever the status was before. The session id stays in place, so a repeated hangup
    // finds the invitation again and also answers 204.
    o[QStringLiteral("status")] = QStringLiteral("ended");
    if (auto* media = media::MediaServer::of(*s)) {
      const QString session = r.params.value(QStringLiteral("id"));
      media->removeParticipant(SimRoomServer::roomOf(session), visitorIn(session));
    }
    all[inv] = o;
    setObjectData(*s, kInvitations, all);
    return Response::empty(204);
  });
}

} // namespace sim
