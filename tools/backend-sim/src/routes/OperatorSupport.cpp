/*
 * Shared access checks and data helpers for the operator routes. A handler first calls signedIn,
 * member or findConversation and returns the refusal if one is set. Collections are read as
 * copies, so a change takes effect only when it is stored again, through setObjectData or
 * saveConversation. Keys that begin with an underscore are internal, and wire removes them before
 * an object is sent.
 */
#include "routes/OperatorSupport.h"

#include <QDateTime>
#include <QUuid>

namespace sim::ops {

Caller signedIn(BackendSim& sim, const Request& r) {
  Caller c;
  const auto user = sim.authorize(r);
  if (!user) {
    c.refusal = Response::error(401, QStringLiteral("unauthorized"));
    return c;
  }
  c.user = *user;
  c.id = user->value(QStringLiteral("id")).toString();
  return c;
}

// Refuses in the order 401, 400, 403. A workspace that does not exist also ends in 403, because
// its member list is empty.
Caller member(BackendSim& sim, const Request& r, const QString& workspaceId) {
  Caller c = signedIn(sim, r);
  if (!c)
    return c;
  if (workspaceId.isEmpty())
    c.refusal = Response::error(400, QStringLiteral("workspace_id is required"));
  else if (!isMember(sim, c.id, workspaceId))
    c.refusal = Response::error(403, QStringLiteral("not a member of this workspace"));
  return c;
}

// Returns an empty list for an unknown workspace, which isMember then reads as "not a member".
QStringList memberIds(BackendSim& sim, const QString& workspaceId) {
  for (const QJsonValue& w : sim.array(QStringLiteral("workspaces"))) {
    const QJsonObject o = w.toObject();
    if (o.value(QStringLiteral("id")).toString() != workspaceId)
      continue;
    QStringList out;
    // A member may be stored as an object with a user_id or as the bare id string; both forms give
    // the same list.
    for (const QJsonValue& m : o.value(QStringLiteral("members")).toArray())
      out.append(m.isObject() ? m.toObject().value(QStringLiteral("user_id")).toString() : m.toString());
    return out;
  }
  return {};
}

bool isMember(BackendSim& sim, const QString& userId, const QString& workspaceId) {
  return memberIds(sim, workspaceId).contains(userId);
}

// An unknown user gives an empty object, so userName and userRole return empty strings without a
// check of their own.
QJsonObject userById(BackendSim& sim, const QString& userId) {
  const QJsonArray users = sim.array(QStringLiteral("users"));
  const qsizetype i = indexOf(users, userId);
  return i < 0 ? QJsonObject() : users.at(i).toObject();
}

QString userName(BackendSim& sim, const QString& userId) {
  const QJsonObject u = userById(sim, userId);
  const QString name = u.value(QStringLiteral("full_name")).toString();
  return name.isEmpty() ? u.value(QStringLiteral("name")).toString() : name;
}

QString userRole(BackendSim& sim, const QString& userId) {
  return userById(sim, userId).value(QStringLiteral("role")).toString();
}

QString nowIso() { return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")); }

// Twelve characters of a UUID are eight hex digits, a dash and three more, so "m-" gives an id
// shaped like "m-1b4e28ba-2fa".
QString newId(const QString& prefix) { return prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).left(12); }

// Works on its own copy, so the stored object keeps its internal keys. Only top-level keys are
// removed; nested objects pass unchanged.
QJsonObject wire(QJsonObject o) {
  for (auto it = o.begin(); it != o.end();) {
    // erase already returns the next position, so the iterator is advanced by hand only when
    // nothing was removed.
    if (it.key().startsWith(QLatin1Char('_')))
      it = o.erase(it);
    else
      ++it;
  }
  return o;
}

QJsonArray wire(const QJsonArray& a) {
  QJsonArray out;
  for (const QJsonValue& v : a)
    out.append(v.isObject() ? QJsonValue(wire(v.toObject())) : v);
  return out;
}

// Returns the first match, or -1 when there is none. Callers must test for -1 before using the
// result as an index.
qsizetype indexOf(const QJsonArray& a, const QString& id, const QString& key) {
  for (qsizetype i = 0; i < a.size(); ++i)
    if (a.at(i).toObject().value(key).toString() == id)
      return i;
  return -1;
}

QJsonObject objectData(BackendSim& sim, const QString& collection) { return sim.data(collection).toObject(); }

// Replaces the whole collection, so pass the complete object obtained from objectData with the
// change made in it.
void setObjectData(BackendSim& sim, const QString& collection, const QJsonObject& o) { sim.data(collection) = o; }

Response ok() { return Response::json(QJsonObject{{QStringLiteral("ok"), true}}); }

// The conversation is filled in even when the 403 is set, so test refusal before using any other
// field.
FoundConversation findConversation(BackendSim& sim, const Request& r, const QString& id) {
  FoundConversation f;
  Caller c = signedIn(sim, r);
  if (!c) {
    f.refusal = c.refusal;
    return f;
  }
  f.all = sim.array(QStringLiteral("conversations"));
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

// Needs an f that was found without refusal. It writes back the whole array read by
// findConversation, so conversations changed in the store since then would be overwritten.
void saveConversation(BackendSim& sim, FoundConversation& f) {
  f.conversation[QStringLiteral("updated_at")] = nowIso();
  f.all[f.index] = f.conversation;
  sim.data(QStringLiteral("conversations")) = f.all;
}

// Echoes the given id even when the user is unknown; the name is then an empty string.
QJsonObject profileOf(BackendSim& sim, const QString& userId) {
  const QJsonObject u = userById(sim, userId);
  return QJsonObject{{QStringLiteral("id"), userId},
                     {QStringLiteral("full_name"), userName(sim, userId)},
                     {QStringLiteral("email"), u.value(QStringLiteral("email"))},
                     {QStringLiteral("avatar_url"), QJsonValue::Null}};
}

} // namespace sim::ops
