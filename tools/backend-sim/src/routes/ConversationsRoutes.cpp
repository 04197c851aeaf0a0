/*
 * Answers read-only requests about conversations, plugins and members from the simulator's stored
 * collections; nothing here writes to them. Each handler first passes through member() and returns
 * its refusal before it reads data. The conversation list and the inbox counters both choose a
 * queue through queueOf, so a row lands in the same queue in both, though the counters then add
 * conditions of their own. List rows are filtered and sorted as stored objects and go through wire
 * only on the way out.
 */
#include "BackendSim.h"
#include "routes/OperatorSupport.h"
#include "routes/Routes.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

// Inbox lists, counters, the plugin catalog and workspace members.
namespace sim {
namespace {

using namespace ops;

const QString kConversations = QStringLiteral("conversations");

// The state inside metadata wins; the top-level one is only the default when metadata holds no
// string. A row with "human" in metadata and "ai_managed" at the top is therefore not automated.
bool isAutomated(const QJsonObject& c) {
  return c.value(QStringLiteral("metadata"))
             .toObject()
             .value(QStringLiteral("ai_state"))
             .toString(c.value(QStringLiteral("ai_state")).toString()) == QLatin1String("ai_managed");
}

// Spam is tested first, so a spam row that is also "ai_managed" counts as spam. Each row gets
// exactly one queue.
QString queueOf(const QJsonObject& c) {
  if (c.value(QStringLiteral("is_spam")).toBool())
    return QStringLiteral("spam");
  return isAutomated(c) ? QStringLiteral("automated") : QStringLiteral("main");
}

// The sort key falls back from the last message to updated_at, then created_at. Keys are compared
// as text, so the stored times must share one format for the order to be right; a row with none of
// them sorts last.
QString activity(const QJsonObject& c) {
  const QString last =
      c.value(QStringLiteral("last_message")).toObject().value(QStringLiteral("created_at")).toString();
  if (!last.isEmpty())
    return last;
  const QString updated = c.value(QStringLiteral("updated_at")).toString();
  return updated.isEmpty() ? c.value(QStringLiteral("created_at")).toString() : updated;
}

} // namespace

void registerConversationsRoutes(BackendSim& sim) {
  BackendSim* s = &sim;

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/conversations"), [s](Request& r) {
    const QString ws = r.queryValue(QStringLiteral("workspace_id"));
    Caller c = member(*s, r, ws);
    if (!c)
      return *c.refusal;
    const QString queue = r.queryValue(QStringLiteral("queue"));
    // A missing or empty parameter gives an empty list, which turns the filter off. "open,,closed"
    // gives two statuses, since empty parts are dropped.
    const QStringList statuses = r.queryValue(QStringLiteral("status")).split(QLatin1Char(','), Qt::SkipEmptyParts);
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
    // Rows with equal activity keep their stored order, so repeated requests give the same body
    // and thus the same ETag.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const QJsonObject& a, const QJsonObject& b) { return activity(a) > activity(b); });
    QJsonArray out;
    for (const QJsonObject& o : rows)
      out.append(wire(o));
    Response resp = Response::json(QJsonObject{{QStringLiteral("conversations"), out}});
    // The tag is derived from the finished body, so a changed row, filter or order changes it. The
    // quotes are part of the value, and the request header must match it exactly.
    const QByteArray etag = '"' + QCryptographicHash::hash(resp.body, QCryptographicHash::Sha1).toHex().left(20) + '"';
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
    const bool mine = r.queryValue(QStringLiteral("scope")) == QLatin1String("mine");
    int main = 0, automated = 0, needsHuman = 0, spam = 0;
    for (const QJsonValue& v : s->array(kConversations)) {
      const QJsonObject o = v.toObject();
      if (o.value(QStringLiteral("workspace_id")).toString() != ws)
        continue;
      const QString q = queueOf(o);
      const QString status = o.value(QStringLiteral("status")).toString();
      const QString assignee = o.value(QStringLiteral("assigned_to")).toString();
      // Only the main counter looks at status and assignee. With scope "mine", unassigned rows
      // still count: three open main rows held by nobody, the caller and a colleague give 2.
      if (q == QLatin1String("spam"))
        ++spam;
      else if (q == QLatin1String("automated"))
        ++automated;
      else if (status == QLatin1String("open") && (!mine || assignee.isEmpty() || assignee == c.id))
        ++main;
      // This counter overlaps main and ignores the scope. A main row flagged as needing a human
      // counts here in whatever status but "closed", even when it was not counted in main, so the
      // four numbers do not add up to a total.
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
    // This route reads "workspaceId", while the others in this function read "workspace_id".
    const QString ws = r.queryValue(QStringLiteral("workspaceId"));
    Caller c = member(*s, r, ws);
    if (!c)
      return *c.refusal;
    // Membership maps a department id to a list of user ids, while names live in the separate
    // departments list, so the two are joined below.
    const QJsonObject departments =
        objectData(*s, QStringLiteral("call_center")).value(QStringLiteral("department_members")).toObject();
    const QJsonArray deptList =
        objectData(*s, QStringLiteral("call_center")).value(QStringLiteral("departments")).toArray();
    QJsonArray out;
    int n = 0;
    for (const QString& uid : memberIds(*s, ws)) {
      QJsonArray names;
      // Walking the departments list gives the names in its order. A department without a
      // membership entry yields an empty array and adds nothing.
      for (const QJsonValue& d : deptList) {
        const QJsonObject dept = d.toObject();
        if (departments.value(dept.value(QStringLiteral("id")).toString()).toArray().contains(uid))
          names.append(dept.value(QStringLiteral("name")));
      }
      const QJsonObject u = userById(*s, uid);
      // The id is just the position in this reply, starting at "wm-1", so it can shift when
      // membership changes; user_id is what identifies the person.
      out.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("wm-%1").arg(++n)},
                             {QStringLiteral("user_id"), uid},
                             {QStringLiteral("role"), u.value(QStringLiteral("role"))},
                             {QStringLiteral("suspended_at"), u.value(QStringLiteral("suspended_at"))},
                             {QStringLiteral("profile"), profileOf(*s, uid)},
                             {QStringLiteral("department_names"), names}});
    }
    return Response::json(QJsonObject{{QStringLiteral("members"), out}});
  });
}

} // namespace sim
