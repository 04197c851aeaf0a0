/*
 * Runs the operator inbox on the stored conversations. Routes for one conversation start with
 * findConversation, which checks the caller and returns copies; the handler edits the conversation
 * copy, and nothing is stored until save writes it back. Lists and counters check workspace
 * membership and then scan the collection. A conversation's queue is not stored but worked out by
 * queueOf, so the list filter and the counters agree. Notes live in a separate object keyed by
 * conversation id, and saved replies in a collection of their own.
 */
#include "BackendSim.h"
#include "routes/OperatorSupport.h"
#include "routes/Routes.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

// Inbox lists and counters, conversation actions, notes, tags and saved replies.
namespace sim {
namespace {

using namespace ops;

const QString kConversations = QStringLiteral("conversations");

// The ai_state inside metadata wins, and the top-level one is used when metadata has no such
// string. With "human_active" in metadata and "ai_managed" at the top level, the conversation is
// not automated.
bool isAutomated(const QJsonObject& c) {
  return c.value(QStringLiteral("metadata"))
             .toObject()
             .value(QStringLiteral("ai_state"))
             .toString(c.value(QStringLiteral("ai_state")).toString()) == QLatin1String("ai_managed");
}

// Puts a conversation in exactly one queue. Spam is tested first, so an AI-managed conversation
// marked as spam counts as spam and returns to "automated" once the mark is removed.
QString queueOf(const QJsonObject& c) {
  if (c.value(QStringLiteral("is_spam")).toBool())
    return QStringLiteral("spam");
  return isAutomated(c) ? QStringLiteral("automated") : QStringLiteral("main");
}

// Sort key of the inbox: the time of the last message, else updated_at, else created_at. Because
// the message time comes first, changing a tag or an assignee does not move a conversation that
// has messages, although save renews updated_at. The times are compared as text, so they must
// share one ISO format and time zone.
QString activity(const QJsonObject& c) {
  const QString last =
      c.value(QStringLiteral("last_message")).toObject().value(QStringLiteral("created_at")).toString();
  if (!last.isEmpty())
    return last;
  const QString updated = c.value(QStringLiteral("updated_at")).toString();
  return updated.isEmpty() ? c.value(QStringLiteral("created_at")).toString() : updated;
}

// Finds a conversation of a workspace the caller belongs to; fills `refusal` otherwise.
struct Found {
  // Copy of the whole collection, kept so that save can replace one element and store the list in
  // one go.
  QJsonArray all;
  // Position of the conversation in `all`; it stays negative when the lookup fails, and save must
  // not be called then.
  qsizetype index = -1;
  // Working copy: edits made here do not reach `all` until save puts them there.
  QJsonObject conversation;
  std::optional<Response> refusal;
};

// Sign-in is checked first, then existence (404), then membership (403). A refused non-member
// still leaves the conversation filled in, so callers have to test `refusal` before anything else.
Found findConversation(BackendSim& sim, const Request& r, const QString& id) {
  Found f;
  Caller c = signedIn(sim, r);
  if (!c) {
    f.refusal = c.refusal;
    return f;
  }
  f.all = sim.array(kConversations);
  f.index = indexOf(f.all, id);
  if (f.index < 0) {
    f.refusal = Response::error(404, QStringLiteral("conversation not found"));
    return f;
  }
  f.conversation = f.all.at(f.index).toObject();
  if (!isMember(sim, c.id, f.conversation.value(QStringLiteral("workspace_id")).toString()))
    f.refusal = Response::error(403, QStringLiteral("not a member of this workspace"));
  return f;
}

// Needs a Found without a refusal, since the index is used unchecked. The whole collection is
// replaced by the copy taken in findConversation, so a change made to the collection in between,
// by other means than `f`, would be overwritten.
void save(BackendSim& sim, Found& f) {
  f.conversation[QStringLiteral("updated_at")] = nowIso();
  f.all[f.index] = f.conversation;
  sim.data(kConversations) = f.all;
}

// Shared by the member list and the note authors, so a person has the same shape in both.
QJsonObject profileOf(BackendSim& sim, const QString& userId) {
  const QJsonObject u = userById(sim, userId);
  return QJsonObject{{QStringLiteral("id"), userId},
                     {QStringLiteral("full_name"), userName(sim, userId)},
                     {QStringLiteral("email"), u.value(QStringLiteral("email"))},
                     {QStringLiteral("avatar_url"), QJsonValue::Null}};
}

// Hands a conversation from the AI to a human; two paths lead here. The workspaceId in the body
// must equal the conversation's own, otherwise the request ends with 400 before anything is
// changed.
Response takeOver(BackendSim& sim, Request& r) {
  Found f = findConversation(sim, r, r.params.value(QStringLiteral("id")));
  if (f.refusal)
    return *f.refusal;
  const QJsonObject body = r.object();
  if (body.value(QStringLiteral("workspaceId")).toString() !=
      f.conversation.value(QStringLiteral("workspace_id")).toString())
    return Response::error(400, QStringLiteral("workspaceId does not match the conversation"));
  // Both copies of ai_state are set. isAutomated prefers the one in metadata, so changing the
  // top-level one alone could leave the conversation in the automated queue. toObject returns a
  // copy, which is why `meta` is put back afterwards.
  QJsonObject meta = f.conversation.value(QStringLiteral("metadata")).toObject();
  meta[QStringLiteral("ai_state")] = QStringLiteral("human_active");
  f.conversation[QStringLiteral("metadata")] = meta;
  f.conversation[QStringLiteral("ai_state")] = QStringLiteral("human_active");
  // A human has now taken it, so it drops out of the needs_human filter and counter.
  f.conversation[QStringLiteral("_needs_human")] = false;
  // Without assign_to_me the present assignee stays. The caller is looked up again because Found
  // does not carry it.
  if (body.value(QStringLiteral("assign_to_me")).toBool())
    f.conversation[QStringLiteral("assigned_to")] = signedIn(sim, r).id;
  save(sim, f);
  return Response::json(
      QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("conversation"), wire(f.conversation)}});
}

// Shared by the spam and not-spam routes, which name the conversation in the body instead of the
// path. Just the mark changes; status, assignee and AI state are kept, so queueOf can place the
// conversation again when the mark is removed.
Response setSpam(BackendSim& sim, Request& r, bool spam) {
  const QJsonObject body = r.object();
  Found f = findConversation(sim, r, body.value(QStringLiteral("conversation_id")).toString());
  if (f.refusal)
    return *f.refusal;
  f.conversation[QStringLiteral("is_spam")] = spam;
  save(sim, f);
  return ok();
}

} // namespace

void registerConversationRoutes(BackendSim& sim) {
  BackendSim* s = &sim;

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/conversations"), [s](Request& r) {
    const QString ws = r.queryValue(QStringLiteral("workspace_id"));
    Caller c = member(*s, r, ws);
    if (!c)
      return *c.refusal;
    const QString queue = r.queryValue(QStringLiteral("queue"));
    // A comma-separated list: "open,closed" accepts either status. A missing or empty parameter
    // gives an empty list, which means no filter.
    const QStringList statuses = r.queryValue(QStringLiteral("status")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // The exact text "true" turns the filter on; other values, such as "1" or "false", leave the
    // list unfiltered.
    const bool needsHuman = r.queryValue(QStringLiteral("needs_human")) == QLatin1String("true");
    QList<QJsonObject> rows;
    for (const QJsonValue& v : s->array(kConversations)) {
      const QJsonObject o = v.toObject();
      if (o.value(QStringLiteral("workspace_id")).toString() != ws)
        continue;
      if (!queue.isEmpty() && queueOf(o) != queue)
        continue;
      if (!statuses.isEmpty() && !statuses.contains(o.value(QStringLiteral("status")).toString()))
        continue;
      if (needsHuman && !o.value(QStringLiteral("_needs_human")).toBool())
        continue;
      rows.append(o);
    }
    // Newest activity first. The sort is stable, so conversations with equal times keep their
    // stored order and repeated requests give the same sequence, which the ETag below relies on.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const QJsonObject& a, const QJsonObject& b) { return activity(a) > activity(b); });
    QJsonArray out;
    for (const QJsonObject& o : rows)
      out.append(wire(o));
    Response resp = Response::json(QJsonObject{{QStringLiteral("conversations"), out}});
    // The tag is the first 20 hex digits of a SHA-1 over the finished body, in quotes. It
    // therefore covers the filters and each visible field: a change in one row gives another tag.
    // QJsonObject keeps its keys sorted, so equal rows give equal bytes. The list is built even
    // when the answer is 304; what is saved is the transfer.
    const QByteArray etag = '"' + QCryptographicHash::hash(resp.body, QCryptographicHash::Sha1).toHex().left(20) + '"';
    // The whole header must equal the tag. A list of tags or a weak one with the W/ prefix does
    // not match and gets the full reply.
    if (r.header("If-None-Match") == etag) {
      Response same = Response::empty(304);
      same.headers.append({"ETag", etag});
      return same;
    }
    resp.headers.append({"ETag", etag});
    return resp;
  });

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/conversations/inbox-counts"), [s](Request& r) {
    const QString ws = r.queryValue(QStringLiteral("workspace_id"));
    Caller c = member(*s, r, ws);
    if (!c)
      return *c.refusal;
    // The scope narrows the "main" counter alone: "mine" counts open conversations that are
    // assigned to the caller or to nobody. The other three counters cover the whole workspace in
    // either scope.
    const bool mine = r.queryValue(QStringLiteral("scope")) == QLatin1String("mine");
    int main = 0, automated = 0, needsHuman = 0, spam = 0;
    for (const QJsonValue& v : s->array(kConversations)) {
      const QJsonObject o = v.toObject();
      if (o.value(QStringLiteral("workspace_id")).toString() != ws)
        continue;
      const QString q = queueOf(o);
      const QString status = o.value(QStringLiteral("status")).toString();
      const QString assignee = o.value(QStringLiteral("assigned_to")).toString();
      // Spam and automated conversations count whatever their status, closed ones included, while
      // the main counter takes open ones only.
      if (q == QLatin1String("spam"))
        ++spam;
      else if (q == QLatin1String("automated"))
        ++automated;
      else if (status == QLatin1String("open") && (!mine || assignee.isEmpty() || assignee == c.id))
        ++main;
      // Counted separately from the chain above, so needs_human is not a part of "main". With
      // scope=mine, a flagged open conversation assigned to a colleague adds 1 here and 0 to
      // "main".
      if (q == QLatin1String("main") && o.value(QStringLiteral("_needs_human")).toBool() &&
          status != QLatin1String("closed"))
        ++needsHuman;
    }
    return Response::json(QJsonObject{{QStringLiteral("main"), main},
                                      {QStringLiteral("automated"), automated},
                                      {QStringLiteral("needs_human"), needsHuman},
                                      {QStringLiteral("spam"), spam}});
  });

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/plugins/catalog"), [s](Request& r) {
    Caller c = member(*s, r, r.queryValue(QStringLiteral("workspace_id")));
    if (!c)
      return *c.refusal;
    return Response::json(QJsonObject{{QStringLiteral("items"), wire(s->array(QStringLiteral("plugins")))}});
  });

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/workspace-members"), [s](Request& r) {
    const QString ws = r.queryValue(QStringLiteral("workspaceId"));
    Caller c = member(*s, r, ws);
    if (!c)
      return *c.refusal;
    // Maps a department id to the list of its user ids. The reply needs the reverse, so for each
    // member the departments are searched, and the names come out in the order of the department
    // list.
    const QJsonObject departments =
        objectData(*s, QStringLiteral("call_center")).value(QStringLiteral("department_members")).toObject();
    const QJsonArray deptList =
        objectData(*s, QStringLiteral("call_center")).value(QStringLiteral("departments")).toArray();
    QJsonArray out;
    // Numbers the rows from 1 within one reply: the first member is wm-1, the second wm-2. The
    // number follows the position, so it can shift when the member list changes; user_id is what
    // identifies the person.
    int n = 0;
    for (const QString& uid : memberIds(*s, ws)) {
      QJsonArray names;
      for (const QJsonValue& d : deptList) {
        const QJsonObject dept = d.toObject();
        if (departments.value(dept.value(QStringLiteral("id")).toString()).toArray().contains(uid))
          names.append(dept.value(QStringLiteral("name")));
      }
      const QJsonObject u = userById(*s, uid);
      out.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("wm-%1").arg(++n)},
                             {QStringLiteral("user_id"), uid},
                             {QStringLiteral("role"), u.value(QStringLiteral("role"))},
                             {QStringLiteral("suspended_at"), u.value(QStringLiteral("suspended_at"))},
                             {QStringLiteral("profile"), profileOf(*s, uid)},
                             {QStringLiteral("department_names"), names}});
    }
    return Response::json(QJsonObject{{QStringLiteral("members"), out}});
  });

  sim.route(QStringLiteral("POST"), QStringLiteral("/api/conversations/:id/take-over"),
            [s](Request& r) { return takeOver(*s, r); });
  sim.route(QStringLiteral("POST"), QStringLiteral("/api/ai-agent/conversations/:id/take-over"),
            [s](Request& r) { return takeOver(*s, r); });

  // Makes the caller the assignee, replacing an earlier one, so the last claim wins. Unlike
  // take-over it leaves ai_state alone, and an automated conversation stays in its queue.
  sim.route(QStringLiteral("POST"), QStringLiteral("/api/conversations/:id/claim"), [s](Request& r) {
    Found f = findConversation(*s, r, r.params.value(QStringLiteral("id")));
    if (f.refusal)
      return *f.refusal;
    f.conversation[QStringLiteral("assigned_to")] = signedIn(*s, r).id;
    save(*s, f);
    return ok();
  });

  sim.route(QStringLiteral("POST"), QStringLiteral("/api/conversations/spam"),
            [s](Request& r) { return setSpam(*s, r, true); });
  sim.route(QStringLiteral("POST"), QStringLiteral("/api/conversations/not-spam"),
            [s](Request& r) { return setSpam(*s, r, false); });

  sim.route(QStringLiteral("PATCH"), QStringLiteral("/api/conversations/:id"), [s](Request& r) {
    Found f = findConversation(*s, r, r.params.value(QStringLiteral("id")));
    if (f.refusal)
      return *f.refusal;
    const QJsonObject body = r.object();
    // The sent list replaces the stored tags as a whole; it is not merged. The type is checked
    // before save, so a 422 leaves the stored conversation untouched.
    if (body.contains(QStringLiteral("tags"))) {
      if (!body.value(QStringLiteral("tags")).isArray())
        return Response::error(422, QStringLiteral("tags must be a list"));
      f.conversation[QStringLiteral("tags")] = body.value(QStringLiteral("tags"));
    }
    // Copies these three keys and ignores others in the body, so a client cannot change, say,
    // workspace_id this way. Testing with contains lets an explicit null through: "assigned_to":
    // null removes the assignee, while leaving the key out keeps it.
    for (const QString key : {QStringLiteral("status"), QStringLiteral("priority"), QStringLiteral("assigned_to")})
      if (body.contains(key))
        f.conversation[key] = body.value(key);
    save(*s, f);
    return Response::json(QJsonObject{{QStringLiteral("conversation"), wire(f.conversation)}});
  });

  // Notes
  sim.route(QStringLiteral("GET"), QStringLiteral("/api/conversations/:id/notes"), [s](Request& r) {
    const QString id = r.params.value(QStringLiteral("id"));
    Found f = findConversation(*s, r, id);
    if (f.refusal)
      return *f.refusal;
    // A conversation without notes has no entry, and toArray turns that into an empty list.
    return Response::json(QJsonObject{
        {QStringLiteral("notes"), objectData(*s, QStringLiteral("conversation_notes")).value(id).toArray()}});
  });
  sim.route(QStringLiteral("POST"), QStringLiteral("/api/conversations/:id/notes"), [s](Request& r) {
    const QString id = r.params.value(QStringLiteral("id"));
    Found f = findConversation(*s, r, id);
    if (f.refusal)
      return *f.refusal;
    const QString body = r.object().value(QStringLiteral("body")).toString();
    // Trimming serves the test alone: a body of spaces is refused, but " hi " is stored with its
    // spaces.
    if (body.trimmed().isEmpty())
      return Response::error(422, QStringLiteral("body is required"));
    const QString me = signedIn(*s, r).id;
    QJsonObject all = objectData(*s, QStringLiteral("conversation_notes"));
    QJsonArray notes = all.value(id).toArray();
    // The author's profile is stored inside the note, so a later change of the user's name does
    // not show in notes already written.
    const QJsonObject note{{QStringLiteral("id"), newId(QStringLiteral("note-"))},
                           {QStringLiteral("body"), body},
                           {QStringLiteral("author_id"), me},
                           {QStringLiteral("author"), profileOf(*s, me)},
                           {QStringLiteral("created_at"), nowIso()}};
    notes.append(note);
    // The list and the object around it are both copies, so the list goes back into the object and
    // the object into the store. save is not called, so a new note leaves the conversation's
    // updated_at as it was.
    all[id] = notes;
    setObjectData(*s, QStringLiteral("conversation_notes"), all);
    return Response::json(QJsonObject{{QStringLiteral("note"), note}}, 201);
  });
  sim.route(QStringLiteral("DELETE"), QStringLiteral("/api/conversations/:id/notes/:noteId"), [s](Request& r) {
    const QString id = r.params.value(QStringLiteral("id"));
    Found f = findConversation(*s, r, id);
    if (f.refusal)
      return *f.refusal;
    QJsonObject all = objectData(*s, QStringLiteral("conversation_notes"));
    QJsonArray notes = all.value(id).toArray();
    // Searches the notes of this conversation alone, so the id of a note on another conversation
    // gives 404 even if the caller may see that one.
    const qsizetype i = indexOf(notes, r.params.value(QStringLiteral("noteId")));
    if (i < 0)
      return Response::error(404, QStringLiteral("note not found"));
    notes.removeAt(i);
    // Removing the last note leaves an empty list under the conversation id, which reads the same
    // as having no entry.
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
    const QString q = r.queryValue(QStringLiteral("q")).toLower();
    // The default of 50 applies when the parameter is absent. A limit that is present but not a
    // number parses as 0 and gives an empty list.
    const int limit = r.hasQuery(QStringLiteral("limit")) ? r.queryValue(QStringLiteral("limit")).toInt() : 50;
    QJsonArray out;
    for (const QJsonValue& v : s->array(QStringLiteral("canned_responses"))) {
      const QJsonObject o = v.toObject();
      if (!locale.isEmpty() && o.value(QStringLiteral("locale")).toString() != locale)
        continue;
      // A case-insensitive substring search: `q` was lowered once above, and a hit in the
      // shortcut, the title or the body is enough.
      if (!q.isEmpty() && !(o.value(QStringLiteral("shortcut")).toString().toLower().contains(q) ||
                            o.value(QStringLiteral("title")).toString().toLower().contains(q) ||
                            o.value(QStringLiteral("body")).toString().toLower().contains(q)))
        continue;
      // Tested after the filters and before appending, so skipped replies do not use up the limit
      // and at most `limit` items go out, in stored order.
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
    // A missing counter reads as 0, so the first use stores 1. The reply is a copy, so it goes
    // back into the list and the list into the store.
    o[QStringLiteral("usage_count")] = o.value(QStringLiteral("usage_count")).toInt() + 1;
    all[i] = o;
    s->data(QStringLiteral("canned_responses")) = all;
    return Response::empty(204);
  });
}

} // namespace sim
