/*
 * Keeps the direct messages between two members of a workspace and reports who has unread ones.
 * All messages live in one flat collection, and a conversation is whatever between() matches for
 * two users, so there is no thread object to maintain. Sending and marking as read first store the
 * change and then use tell() to push a small event to both people. Fetching a thread leaves
 * messages unread; that needs the separate read call. The last route lists the presence entries of
 * a workspace's members.
 */
#include "BackendSim.h"
#include "realtime/RealtimeServer.h"
#include "routes/OperatorSupport.h"
#include "routes/Routes.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

// One-to-one chat between colleagues of a workspace.
namespace sim {
namespace {

using namespace ops;

// One array for all workspaces and pairs, which is why the readers filter by workspace_id as well
// as by the two users.
const QString kTeam = QStringLiteral("team_messages");

// Direction does not matter: a message from "u1" to "u2" matches both (u1, u2) and (u2, u1).
bool between(const QJsonObject& m, const QString& a, const QString& b) {
  const QString from = m.value(QStringLiteral("sender_id")).toString();
  const QString to = m.value(QStringLiteral("recipient_id")).toString();
  return (from == a && to == b) || (from == b && to == a);
}

// What the backend pushes on each member's own channel after a team message or a read.
void tell(BackendSim& sim, const QString& ws, const QString& userId, const QJsonObject& payload) {
  // Without a realtime server the push is skipped; the stored change stands and clients see it on
  // their next fetch.
  if (RealtimeServer* rt = RealtimeServer::of(sim))
    rt->publish(RealtimeServer::userChannel(ws, userId), QJsonObject{{QStringLiteral("payload"), payload}});
}

} // namespace

void registerTeamChatRoutes(BackendSim& sim) {
  BackendSim* s = &sim;

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/team-chat/colleagues"), [s](Request& r) {
    const QString ws = r.queryValue(QStringLiteral("workspace_id"));
    Caller c = member(*s, r, ws);
    if (!c)
      return *c.refusal;
    const QJsonArray all = s->array(kTeam);
    QJsonArray colleagues;
    int total = 0;
    for (const QString& uid : memberIds(*s, ws)) {
      if (uid == c.id)
        continue;
      // Each colleague gets a full pass over the messages, so the unread count and the latest
      // message belong to this pair only.
      int unread = 0;
      QJsonObject last;
      for (const QJsonValue& v : all) {
        const QJsonObject m = v.toObject();
        if (m.value(QStringLiteral("workspace_id")).toString() != ws || !between(m, c.id, uid))
          continue;
        const bool outgoing = m.value(QStringLiteral("sender_id")).toString() == c.id;
        // Only incoming messages count. read_at must be an explicit null: a message without the
        // key yields an undefined value, which isNull() does not match.
        if (!outgoing && m.value(QStringLiteral("read_at")).isNull())
          ++unread;
        // The timestamps are compared as text, which gives time order only while they share one
        // ISO format. With equal times the message stored later wins because of ">=".
        if (last.isEmpty() ||
            m.value(QStringLiteral("created_at")).toString() >= last.value(QStringLiteral("created_at")).toString()) {
          last = QJsonObject{{QStringLiteral("body"), m.value(QStringLiteral("body"))},
                             {QStringLiteral("created_at"), m.value(QStringLiteral("created_at"))},
                             {QStringLiteral("outgoing"), outgoing}};
          // The list row gets only the kind of an attachment, enough for a preview when the body
          // is null.
          const QJsonObject att = m.value(QStringLiteral("attachment")).toObject();
          if (!att.isEmpty())
            last[QStringLiteral("attachment_kind")] = att.value(QStringLiteral("kind"));
        }
      }
      total += unread;
      const QJsonObject u = userById(*s, uid);
      QJsonObject row{{QStringLiteral("user_id"), uid},
                      {QStringLiteral("role"), u.value(QStringLiteral("role"))},
                      {QStringLiteral("full_name"), userName(*s, uid)},
                      {QStringLiteral("email"), u.value(QStringLiteral("email"))},
                      {QStringLiteral("avatar_url"), QJsonValue::Null},
                      {QStringLiteral("unread"), unread}};
      // A colleague without any messages still gets a row, just without "last_message".
      if (!last.isEmpty())
        row[QStringLiteral("last_message")] = last;
      colleagues.append(row);
    }
    return Response::json(QJsonObject{{QStringLiteral("colleagues"), colleagues},
                                      {QStringLiteral("total_unread"), total},
                                      {QStringLiteral("me"), c.id}});
  });

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/team-chat/thread"), [s](Request& r) {
    const QString ws = r.queryValue(QStringLiteral("workspace_id"));
    Caller c = member(*s, r, ws);
    if (!c)
      return *c.refusal;
    const QString peer = r.queryValue(QStringLiteral("peer_id"));
    if (!isMember(*s, peer, ws))
      return Response::error(404, QStringLiteral("colleague not found"));
    // Messages keep their stored order, which for sent ones is the order of sending.
    QJsonArray out;
    for (const QJsonValue& v : s->array(kTeam)) {
      const QJsonObject m = v.toObject();
      if (m.value(QStringLiteral("workspace_id")).toString() == ws && between(m, c.id, peer))
        out.append(wire(m));
    }
    return Response::json(QJsonObject{{QStringLiteral("messages"), out}, {QStringLiteral("me"), c.id}});
  });

  sim.route(QStringLiteral("POST"), QStringLiteral("/api/team-chat/read"), [s](Request& r) {
    const QJsonObject body = r.object();
    const QString ws = body.value(QStringLiteral("workspace_id")).toString();
    Caller c = member(*s, r, ws);
    if (!c)
      return *c.refusal;
    const QString peer = body.value(QStringLiteral("peer_id")).toString();
    if (!isMember(*s, peer, ws))
      return Response::error(404, QStringLiteral("colleague not found"));
    QJsonArray all = s->array(kTeam);
    const QString now = nowIso();
    for (qsizetype i = 0; i < all.size(); ++i) {
      QJsonObject m = all.at(i).toObject();
      // Only messages from the peer to the caller are marked; the caller's own messages wait for
      // the peer to read them. Those already read keep their first read_at.
      if (m.value(QStringLiteral("workspace_id")).toString() == ws &&
          m.value(QStringLiteral("sender_id")).toString() == peer &&
          m.value(QStringLiteral("recipient_id")).toString() == c.id && m.value(QStringLiteral("read_at")).isNull()) {
        m[QStringLiteral("read_at")] = now;
        all[i] = m;
      }
    }
    // Compares with the stored array, so this has to happen before the line that overwrites it.
    const bool changed = all != s->array(kTeam);
    s->data(kTeam) = all;
    // A repeated read call changes nothing and therefore pushes nothing, which keeps clients that
    // react to the event from setting off further ones.
    if (changed) {
      const QString kind = QStringLiteral("team_read");
      // Each side is told the id of the other: the caller receives the peer's id and the peer
      // receives the caller's.
      tell(*s, ws, c.id, QJsonObject{{QStringLiteral("kind"), kind}, {QStringLiteral("peer_id"), peer}});
      tell(*s, ws, peer, QJsonObject{{QStringLiteral("kind"), kind}, {QStringLiteral("peer_id"), c.id}});
    }
    return Response::empty(204);
  });

  sim.route(QStringLiteral("POST"), QStringLiteral("/api/team-chat/messages"), [s](Request& r) {
    const QJsonObject body = r.object();
    const QString ws = body.value(QStringLiteral("workspace_id")).toString();
    Caller c = member(*s, r, ws);
    if (!c)
      return *c.refusal;
    const QString to = body.value(QStringLiteral("recipient_id")).toString();
    // Users cannot write to themselves. This check precedes the refusal counter, so an invalid
    // recipient does not use up a prepared refusal.
    if (!isMember(*s, to, ws) || to == c.id)
      return Response::error(422, QStringLiteral("unknown recipient"));
    // Tests make the backend refuse the next team sends outright, storing nothing.
    if (const int refusals = s->data(QStringLiteral("refused_team_sends")).toInt(); refusals > 0) {
      // Counts down per refused send: with 2, two sends get 503 and the third goes through.
      s->data(QStringLiteral("refused_team_sends")) = refusals - 1;
      return Response::error(503, QStringLiteral("sending is unavailable"));
    }
    QJsonValue attachment = QJsonValue::Null;
    const QString attachmentId = body.value(QStringLiteral("attachment_id")).toString();
    if (!attachmentId.isEmpty()) {
      const QJsonObject stored = objectData(*s, QStringLiteral("attachments")).value(attachmentId).toObject();
      // A record can exist before its content does; the "data" key marks a finished upload.
      if (stored.isEmpty() || !stored.contains(QStringLiteral("data")))
        return Response::error(422, QStringLiteral("attachment not uploaded"));
      // Copies the description but not the content, so the message stays small and keeps these
      // values even if the attachment record changes later.
      attachment = QJsonObject{{QStringLiteral("id"), attachmentId},
                               {QStringLiteral("file_name"), stored.value(QStringLiteral("file_name"))},
                               {QStringLiteral("mime_type"), stored.value(QStringLiteral("mime_type"))},
                               {QStringLiteral("size_bytes"), stored.value(QStringLiteral("size_bytes"))},
                               {QStringLiteral("kind"), stored.value(QStringLiteral("kind"))}};
    }
    // A message needs text or an attachment. With an attachment alone the body is stored as null
    // rather than as empty text.
    const QString text = body.value(QStringLiteral("body")).toString();
    if (text.isEmpty() && attachment.isNull())
      return Response::error(422, QStringLiteral("empty message"));
    QJsonArray all = s->array(kTeam);
    const QJsonObject m{{QStringLiteral("id"), newId(QStringLiteral("tm-"))},
                        {QStringLiteral("workspace_id"), ws},
                        {QStringLiteral("sender_id"), c.id},
                        {QStringLiteral("recipient_id"), to},
                        {QStringLiteral("body"), text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text)},
                        {QStringLiteral("attachment"), attachment},
                        {QStringLiteral("read_at"), QJsonValue::Null},
                        {QStringLiteral("created_at"), nowIso()}};
    all.append(m);
    // Stored before the events go out, so a client that fetches the thread on the event finds the
    // message.
    s->data(kTeam) = all;
    // Carries ids only; the text has to be fetched from the thread.
    const QJsonObject event{{QStringLiteral("kind"), QStringLiteral("team_message")},
                            {QStringLiteral("message_id"), m.value(QStringLiteral("id"))},
                            {QStringLiteral("sender_id"), c.id},
                            {QStringLiteral("recipient_id"), to}};
    // The sender is told too, so the sender's other open clients can catch up.
    tell(*s, ws, c.id, event);
    tell(*s, ws, to, event);
    return Response::json(QJsonObject{{QStringLiteral("message"), m}}, 201);
  });

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/availability/team/:ws"), [s](Request& r) {
    const QString ws = r.params.value(QStringLiteral("ws"));
    Caller c = member(*s, r, ws);
    if (!c)
      return *c.refusal;
    const QStringList members = memberIds(*s, ws);
    QJsonArray out;
    // Built from presence entries, not from the member list, so a member without an entry yet is
    // missing from the reply.
    for (const QJsonValue& v : s->array(QStringLiteral("presence"))) {
      QJsonObject p = v.toObject();
      const QString uid = p.value(QStringLiteral("user_id")).toString();
      if (!members.contains(uid))
        continue;
      // Names and mail addresses are added to a copy for the reply and are not written back to the
      // collection.
      p[QStringLiteral("full_name")] = userName(*s, uid);
      p[QStringLiteral("email")] = userById(*s, uid).value(QStringLiteral("email"));
      p[QStringLiteral("avatar_url")] = QJsonValue::Null;
      out.append(wire(p));
    }
    return Response::json(QJsonObject{{QStringLiteral("presence"), out}});
  });
}

} // namespace sim
