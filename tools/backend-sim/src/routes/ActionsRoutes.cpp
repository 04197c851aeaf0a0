/*
 * Registers the HTTP routes that read and change conversations, their notes and the saved replies.
 * Conversation routes start with findConversation and return its refusal if there is one; those
 * that edit the conversation then change f.conversation and pass it to saveConversation, so an
 * early return leaves the edit unsaved. Notes of all conversations sit in one object keyed by
 * conversation id, so adding or deleting a note reads that object, replaces one list and stores
 * the whole object again. The saved-reply routes check the caller with member instead and work on
 * the canned_responses array.
 */
#include "BackendSim.h"
#include "routes/OperatorSupport.h"
#include "routes/Routes.h"

#include <QJsonArray>
#include <QJsonObject>

// Conversation actions: take-over, claim, spam, status/priority/assignee/tags, notes and saved replies.
namespace sim {
namespace {

using namespace ops;

// Serves both take-over paths. The new state is written twice, inside metadata and at the top
// level of the conversation, and the two must stay equal for readers of either place.
Response takeOver(BackendSim& sim, Request& r) {
  FoundConversation f = findConversation(sim, r, r.params.value(QStringLiteral("id")));
  if (f.refusal)
    return *f.refusal;
  const QJsonObject body = r.object();
  // The comparison needs the stored conversation, so it comes after the lookup. A missing or
  // non-string workspaceId reads as an empty string and is refused for a conversation that names a
  // workspace.
  if (body.value(QStringLiteral("workspaceId")).toString() !=
      f.conversation.value(QStringLiteral("workspace_id")).toString())
    return Response::error(400, QStringLiteral("workspaceId does not match the conversation"));
  // toObject returns a copy, so the changed metadata has to be assigned back below. Its other keys
  // survive, and absent metadata starts as an empty object.
  QJsonObject meta = f.conversation.value(QStringLiteral("metadata")).toObject();
  meta[QStringLiteral("ai_state")] = QStringLiteral("human_active");
  f.conversation[QStringLiteral("metadata")] = meta;
  f.conversation[QStringLiteral("ai_state")] = QStringLiteral("human_active");
  f.conversation[QStringLiteral("_needs_human")] = false;
  // toBool gives false for anything but a JSON true, so a missing flag, 1 or "true" leaves the
  // present assignee in place.
  if (body.value(QStringLiteral("assign_to_me")).toBool())
    f.conversation[QStringLiteral("assigned_to")] = signedIn(sim, r).id;
  saveConversation(sim, f);
  return Response::json(
      QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("conversation"), wire(f.conversation)}});
}

// Both spam routes come here and differ only in the flag. The conversation id is taken from the
// body, as their paths have no id part.
Response setSpam(BackendSim& sim, Request& r, bool spam) {
  const QJsonObject body = r.object();
  FoundConversation f = findConversation(sim, r, body.value(QStringLiteral("conversation_id")).toString());
  if (f.refusal)
    return *f.refusal;
  f.conversation[QStringLiteral("is_spam")] = spam;
  saveConversation(sim, f);
  return ok();
}

} // namespace

void registerActionsRoutes(BackendSim& sim) {
  // The handlers copy this pointer, so the simulator must outlive every call to them.
  BackendSim* s = &sim;
  sim.route(QStringLiteral("POST"), QStringLiteral("/api/conversations/:id/take-over"),
            [s](Request& r) { return takeOver(*s, r); });
  sim.route(QStringLiteral("POST"), QStringLiteral("/api/ai-agent/conversations/:id/take-over"),
            [s](Request& r) { return takeOver(*s, r); });

  sim.route(QStringLiteral("POST"), QStringLiteral("/api/conversations/:id/claim"), [s](Request& r) {
    FoundConversation f = findConversation(*s, r, r.params.value(QStringLiteral("id")));
    if (f.refusal)
      return *f.refusal;
    f.conversation[QStringLiteral("assigned_to")] = signedIn(*s, r).id;
    saveConversation(*s, f);
    return ok();
  });

  sim.route(QStringLiteral("POST"), QStringLiteral("/api/conversations/spam"),
            [s](Request& r) { return setSpam(*s, r, true); });
  sim.route(QStringLiteral("POST"), QStringLiteral("/api/conversations/not-spam"),
            [s](Request& r) { return setSpam(*s, r, false); });

  // A partial update: a key absent from the body keeps its stored value, and keys other than tags
  // and the three listed below are ignored.
  sim.route(QStringLiteral("PATCH"), QStringLiteral("/api/conversations/:id"), [s](Request& r) {
    FoundConversation f = findConversation(*s, r, r.params.value(QStringLiteral("id")));
    if (f.refusal)
      return *f.refusal;
    const QJsonObject body = r.object();
    // Absent tags are left alone, while tags sent as null or as a string are refused. As the
    // refusal returns before the save, a valid status in the same body is not stored either.
    if (body.contains(QStringLiteral("tags"))) {
      if (!body.value(QStringLiteral("tags")).isArray())
        return Response::error(422, QStringLiteral("tags must be a list"));
      f.conversation[QStringLiteral("tags")] = body.value(QStringLiteral("tags"));
    }
    // contains is also true for a key sent as null, so {"assigned_to": null} stores null as the
    // assignee, whereas leaving the key out keeps the old one.
    for (const QString& key : {QStringLiteral("status"), QStringLiteral("priority"), QStringLiteral("assigned_to")})
      if (body.contains(key))
        f.conversation[key] = body.value(key);
    saveConversation(*s, f);
    return Response::json(QJsonObject{{QStringLiteral("conversation"), wire(f.conversation)}});
  });

  // Notes
  sim.route(QStringLiteral("GET"), QStringLiteral("/api/conversations/:id/notes"), [s](Request& r) {
    const QString id = r.params.value(QStringLiteral("id"));
    FoundConversation f = findConversation(*s, r, id);
    if (f.refusal)
      return *f.refusal;
    // A conversation without notes has no entry under its id; toArray turns that into an empty
    // list, so the answer is [] and not an error.
    return Response::json(QJsonObject{
        {QStringLiteral("notes"), objectData(*s, QStringLiteral("conversation_notes")).value(id).toArray()}});
  });
  sim.route(QStringLiteral("POST"), QStringLiteral("/api/conversations/:id/notes"), [s](Request& r) {
    const QString id = r.params.value(QStringLiteral("id"));
    FoundConversation f = findConversation(*s, r, id);
    if (f.refusal)
      return *f.refusal;
    // A body that is missing or not a string becomes empty and gets the 422. Trimming serves the
    // test only: "  hi " is stored with its spaces.
    const QString body = r.object().value(QStringLiteral("body")).toString();
    if (body.trimmed().isEmpty())
      return Response::error(422, QStringLiteral("body is required"));
    const QString me = signedIn(*s, r).id;
    QJsonObject all = objectData(*s, QStringLiteral("conversation_notes"));
    QJsonArray notes = all.value(id).toArray();
    // The author's profile is stored in the note as it was at creation. author_id is the field the
    // delete route compares with the caller.
    const QJsonObject note{{QStringLiteral("id"), newId(QStringLiteral("note-"))},
                           {QStringLiteral("body"), body},
                           {QStringLiteral("author_id"), me},
                           {QStringLiteral("author"), profileOf(*s, me)},
                           {QStringLiteral("created_at"), nowIso()}};
    notes.append(note);
    // Only this conversation's list is replaced; the other lists in the object must go back with
    // it, since the call below stores the object as a whole.
    all[id] = notes;
    setObjectData(*s, QStringLiteral("conversation_notes"), all);
    return Response::json(QJsonObject{{QStringLiteral("note"), note}}, 201);
  });
  sim.route(QStringLiteral("DELETE"), QStringLiteral("/api/conversations/:id/notes/:noteId"), [s](Request& r) {
    const QString id = r.params.value(QStringLiteral("id"));
    FoundConversation f = findConversation(*s, r, id);
    if (f.refusal)
      return *f.refusal;
    QJsonObject all = objectData(*s, QStringLiteral("conversation_notes"));
    QJsonArray notes = all.value(id).toArray();
    // The search covers this conversation's notes alone, so the id of a note under another
    // conversation gives 404.
    const qsizetype i = indexOf(notes, r.params.value(QStringLiteral("noteId")));
    if (i < 0)
      return Response::error(404, QStringLiteral("note not found"));
    // Only a note's author may delete it; a note that names nobody belongs to everyone.
    const QJsonValue author = notes.at(i).toObject().value(QStringLiteral("author_id"));
    if (author.isString() && author.toString() != signedIn(*s, r).id)
      return Response::error(403, QStringLiteral("only the author can delete this note"));
    notes.removeAt(i);
    all[id] = notes;
    setObjectData(*s, QStringLiteral("conversation_notes"), all);
    return Response::empty(204);
  });

  // Saved replies
  sim.route(QStringLiteral("GET"), QStringLiteral("/api/canned-responses"), [s](Request& r) {
    Caller c = member(*s, r, r.queryValue(QStringLiteral("workspace_id")));
    if (!c)
      return *c.refusal;
    const QString locale = r.queryValue(QStringLiteral("locale"));
    // The search text is lowered once here and each field when compared, so "HELLO" finds "hello".
    // The locale must match exactly.
    const QString q = r.queryValue(QStringLiteral("q")).toLower();
    const int limit = r.hasQuery(QStringLiteral("limit")) ? r.queryValue(QStringLiteral("limit")).toInt() : 50;
    QJsonArray out;
    for (const QJsonValue& v : s->array(QStringLiteral("canned_responses"))) {
      const QJsonObject o = v.toObject();
      if (!locale.isEmpty() && o.value(QStringLiteral("locale")).toString() != locale)
        continue;
      if (!q.isEmpty() && !(o.value(QStringLiteral("shortcut")).toString().toLower().contains(q) ||
                            o.value(QStringLiteral("title")).toString().toLower().contains(q) ||
                            o.value(QStringLiteral("body")).toString().toLower().contains(q)))
        continue;
      // Tested after the filters, so only matching replies count towards the limit. With limit=0
      // the first match ends the loop and the list stays empty.
      if (out.size() >= limit)
        break;
      out.append(o);
    }
    return Response::json(QJsonObject{{QStringLiteral("items"), out}});
  });
  sim.route(QStringLiteral("POST"), QStringLiteral("/api/canned-responses/:id/track-use"), [s](Request& r) {
    Caller c = member(*s, r, r.object().value(QStringLiteral("workspace_id")).toString());
    if (!c)
      return *c.refusal;
    QJsonArray all = s->array(QStringLiteral("canned_responses"));
    const qsizetype i = indexOf(all, r.params.value(QStringLiteral("id")));
    if (i < 0)
      return Response::error(404, QStringLiteral("saved reply not found"));
    QJsonObject o = all.at(i).toObject();
    // A reply without a usage_count counts as 0, so its first use stores 1.
    o[QStringLiteral("usage_count")] = o.value(QStringLiteral("usage_count")).toInt() + 1;
    // The object is a copy of the array element: it has to go back into the array, and the array
    // back into the simulator's data, for the count to last.
    all[i] = o;
    s->data(QStringLiteral("canned_responses")) = all;
    return Response::empty(204);
  });
}

} // namespace sim
