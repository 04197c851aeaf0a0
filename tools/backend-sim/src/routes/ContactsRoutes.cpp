/*
 * Answers read requests about contacts and builds the replies from the stored collections without
 * changing them. Routes that name a workspace check membership of it directly, while routes that
 * name just a contact go through contactRef, which takes the workspace from the contact itself.
 * The conversation history joins conversations with their message threads and works out on each
 * request who handled them; the call history does the same from the stored calls.
 */
#include "BackendSim.h"
#include "routes/OperatorSupport.h"
#include "routes/Routes.h"

#include <QJsonArray>
#include <QJsonObject>

// Contacts with their conversation and call histories.
namespace sim {
namespace {

using namespace ops;

// Result of looking up a contact for a caller. Test `refusal` before using `contact`: the contact
// is empty when the lookup stopped early, but it is filled when the membership check is what
// failed.
struct ContactRef {
  QJsonObject contact;
  Caller caller;
  std::optional<Response> refusal;
};

// Checks sign-in, then existence, then membership, and stops at the first failure. The contact has
// to be read before the membership check, because its workspace_id says which workspace to check.
// A caller outside that workspace gets the same 404 as for an unknown id.
ContactRef contactRef(BackendSim& sim, const Request& r, const QString& id) {
  ContactRef c;
  c.caller = signedIn(sim, r);
  if (!c.caller) {
    c.refusal = c.caller.refusal;
    return c;
  }
  const QJsonArray all = sim.array(QStringLiteral("contacts"));
  const qsizetype i = indexOf(all, id);
  if (i < 0) {
    c.refusal = Response::error(404, QStringLiteral("contact not found"));
    return c;
  }
  c.contact = all.at(i).toObject();
  if (!isMember(sim, c.caller.id, c.contact.value(QStringLiteral("workspace_id")).toString()))
    c.refusal = Response::error(404, QStringLiteral("contact not found"));
  return c;
}

} // namespace

void registerContactsRoutes(BackendSim& sim) {
  BackendSim* s = &sim;

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/contacts"), [s](Request& r) {
    const QString ws = r.queryValue(QStringLiteral("workspace_id"));
    Caller c = member(*s, r, ws);
    if (!c)
      return *c.refusal;
    QJsonArray out;
    for (const QJsonValue& v : s->array(QStringLiteral("contacts")))
      if (v.toObject().value(QStringLiteral("workspace_id")).toString() == ws)
        out.append(wire(v.toObject()));
    return Response::json(QJsonObject{{QStringLiteral("contacts"), out}});
  });

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/contacts/:id"), [s](Request& r) {
    ContactRef c = contactRef(*s, r, r.params.value(QStringLiteral("id")));
    if (c.refusal)
      return *c.refusal;
    return Response::json(QJsonObject{{QStringLiteral("contact"), wire(c.contact)}});
  });

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/contacts/:id/conversations"), [s](Request& r) {
    const QString id = r.params.value(QStringLiteral("id"));
    ContactRef c = contactRef(*s, r, id);
    if (c.refusal)
      return *c.refusal;
    // Threads are keyed by conversation id. A conversation without an entry gives an empty thread,
    // so its message count is 0 and both handled_by flags are false.
    const QJsonObject threads = objectData(*s, QStringLiteral("messages"));
    QJsonArray out;
    for (const QJsonValue& v : s->array(QStringLiteral("conversations"))) {
      const QJsonObject o = v.toObject();
      if (o.value(QStringLiteral("contact_id")).toString() != id)
        continue;
      const QJsonArray thread = threads.value(o.value(QStringLiteral("id")).toString()).toArray();
      bool byAi = false, byOperator = false;
      QString operatorId;
      for (const QJsonValue& m : thread) {
        const QString type = m.toObject().value(QStringLiteral("sender_type")).toString();
        // The two flags are independent: a thread with an "ai" message followed by an "agent"
        // message is reported as handled by both.
        byAi |= type == QLatin1String("ai") || type == QLatin1String("bot");
        if (type == QLatin1String("agent")) {
          byOperator = true;
          // Each agent message overwrites the id, so the last one in the thread decides: messages
          // from u1 and then u2 name u2 as the operator.
          operatorId = m.toObject().value(QStringLiteral("sender_id")).toString();
        }
      }
      // A field the stored conversation lacks reads as undefined, and QJsonObject leaves out a key
      // whose value is undefined, so a row can have fewer keys than are listed here.
      QJsonObject row{{QStringLiteral("id"), o.value(QStringLiteral("id"))},
                      {QStringLiteral("status"), o.value(QStringLiteral("status"))},
                      {QStringLiteral("subject"), o.value(QStringLiteral("subject"))},
                      {QStringLiteral("ai_state"), o.value(QStringLiteral("ai_state"))},
                      {QStringLiteral("created_at"), o.value(QStringLiteral("created_at"))},
                      {QStringLiteral("updated_at"), o.value(QStringLiteral("updated_at"))},
                      {QStringLiteral("handled_by_ai"), byAi},
                      {QStringLiteral("handled_by_operator"), byOperator},
                      {QStringLiteral("last_message_body"),
                       o.value(QStringLiteral("last_message")).toObject().value(QStringLiteral("body"))},
                      {QStringLiteral("message_count"), thread.size()}};
      // The operator keys are left out rather than sent empty. That can happen with
      // handled_by_operator true, when the last agent message carries no sender_id.
      if (!operatorId.isEmpty()) {
        row[QStringLiteral("operator_name")] = userName(*s, operatorId);
        row[QStringLiteral("operator_avatar")] = QJsonValue::Null;
      }
      out.append(row);
    }
    return Response::json(QJsonObject{{QStringLiteral("conversations"), out}});
  });

  // The contact itself is not looked up here, so an unknown contact id in a workspace the caller
  // belongs to gives an empty list, not a 404.
  sim.route(
      QStringLiteral("GET"), QStringLiteral("/api/workspace-integrations/:ws/contacts/:id/calls"), [s](Request& r) {
        const QString ws = r.params.value(QStringLiteral("ws"));
        Caller c = member(*s, r, ws);
        if (!c)
          return *c.refusal;
        const QString id = r.params.value(QStringLiteral("id"));
        QJsonArray out;
        for (const QJsonValue& v : s->array(QStringLiteral("calls"))) {
          const QJsonObject o = v.toObject();
          if (o.value(QStringLiteral("contact_id")).toString() != id ||
              o.value(QStringLiteral("workspace_id")).toString() != ws)
            continue;
          const QString state = o.value(QStringLiteral("state")).toString();
          // Calls still waiting or in progress are not history yet, so they are left out until
          // their state changes.
          if (state == QLatin1String("queued") || state == QLatin1String("active"))
            continue;
          const QString agent = o.value(QStringLiteral("assigned_agent_id")).toString();
          // wait_seconds is made up from the last character of the call id, so it differs between
          // calls but stays the same on each request. An id ending in 7 gives 12 + 7 * 3 = 33; one
          // ending in a letter counts as 0 and gives 12. The range is 12 to 39.
          QJsonObject row{
              {QStringLiteral("id"), o.value(QStringLiteral("id"))},
              {QStringLiteral("call_type"), o.value(QStringLiteral("call_type"))},
              {QStringLiteral("direction"), QStringLiteral("inbound")},
              {QStringLiteral("state"), state},
              {QStringLiteral("duration_seconds"), o.value(QStringLiteral("duration_seconds"))},
              {QStringLiteral("wait_seconds"), 12 + o.value(QStringLiteral("id")).toString().right(1).toInt() * 3},
              {QStringLiteral("created_at"), o.value(QStringLiteral("created_at"))},
              {QStringLiteral("recording_available"), o.value(QStringLiteral("recording_available")).toBool(false)}};
          // A null or missing conversation_id leaves the key out, so a client sees it just for
          // calls tied to a conversation.
          if (o.value(QStringLiteral("conversation_id")).isString())
            row[QStringLiteral("conversation_id")] = o.value(QStringLiteral("conversation_id"));
          if (!agent.isEmpty()) {
            row[QStringLiteral("agent_name")] = userName(*s, agent);
            row[QStringLiteral("agent_avatar")] = QJsonValue::Null;
          }
          out.append(row);
        }
        return Response::json(QJsonObject{{QStringLiteral("calls"), out}});
      });
}

} // namespace sim
