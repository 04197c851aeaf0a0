/*
 * Serves the visitor endpoints from the simulator's stored JSON: the live list, the map settings
 * and markers, a session's page history, and a POST that opens a conversation for a visitor. Each
 * handler calls Traffic's catchUp(), checks the caller's membership of the workspace, and then
 * builds its reply. The GET handlers filter or trim local copies and write nothing back. The POST
 * changes three collections, conversations, messages and visitors, tied together by the new
 * conversation's id, and the link it leaves on the visitor makes a repeated call return the same
 * conversation.
 */
#include "BackendSim.h"
#include "routes/OperatorSupport.h"
#include "routes/Routes.h"
#include "traffic/Traffic.h"

#include <QJsonArray>
#include <QJsonObject>

// Live website visitors, the visitors map, page histories and starting a chat.
namespace sim {
namespace {
using namespace ops;
const QString kVisitors = QStringLiteral("visitors");
} // namespace

void registerVisitorsRoutes(BackendSim& sim) {
  // The handlers capture this pointer by value and run long after this function returns, so the
  // simulator has to outlive the routes registered on it.
  BackendSim* s = &sim;

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/visitor-intel/live"), [s](Request& r) {
    // Has to come before the store is read: the loop below works on the array as fetched, so
    // anything catchUp() changes later would be missing from this reply.
    Traffic::of(*s)->catchUp();
    const QString ws = r.queryValue(QStringLiteral("workspace_id"));
    Caller c = member(*s, r, ws);
    // A caller that tests false carries its finished error response in refusal, which is sent as
    // it is.
    if (!c)
      return *c.refusal;
    // Only the exact value "1" counts; "true" or an empty value still hides offline visitors.
    const bool offline = r.queryValue(QStringLiteral("include_offline")) == QLatin1String("1");
    // Without the parameter the cap is 200. Text that is not a number turns into 0 through
    // toInt(), which gives an empty list rather than an error.
    const int limit = r.hasQuery(QStringLiteral("limit")) ? r.queryValue(QStringLiteral("limit")).toInt() : 200;
    QJsonArray out;
    for (const QJsonValue& v : s->array(kVisitors)) {
      const QJsonObject o = v.toObject();
      if (o.value(QStringLiteral("workspace_id")).toString() != ws)
        continue;
      const QString status = o.value(QStringLiteral("status")).toString();
      // Without include_offline this is an allow list: a row with a missing or unfamiliar status
      // is dropped too, not just "offline" ones.
      if (!offline && status != QLatin1String("online") && status != QLatin1String("idle"))
        continue;
      // The cap counts rows that passed both filters, not rows scanned. With limit=2 and matches
      // at positions 0, 3 and 5, the reply holds 0 and 3.
      if (out.size() < limit)
        out.append(wire(o));
    }
    return Response::json(QJsonObject{{QStringLiteral("items"), out}});
  });

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/visitor-intel/map-config"), [s](Request& r) {
    Traffic::of(*s)->catchUp();
    Caller c = member(*s, r, r.queryValue(QStringLiteral("workspace_id")));
    if (!c)
      return *c.refusal;
    // The reply is constant and reads nothing from the store. The zoom of 3 is given twice, inside
    // the center and at the top level, so a change to one needs the other.
    return Response::json(QJsonObject{
        {QStringLiteral("enabled"), true},
        {QStringLiteral("default_center"),
         QJsonObject{{QStringLiteral("lat"), 38.5}, {QStringLiteral("lng"), 35.0}, {QStringLiteral("zoom"), 3}}},
        {QStringLiteral("zoom"), 3}});
  });

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/visitor-intel/map"), [s](Request& r) {
    Traffic::of(*s)->catchUp();
    const QString ws = r.queryValue(QStringLiteral("workspace_id"));
    Caller c = member(*s, r, ws);
    if (!c)
      return *c.refusal;
    QJsonArray markers;
    for (const QJsonValue& v : s->array(kVisitors)) {
      const QJsonObject o = v.toObject();
      const QString status = o.value(QStringLiteral("status")).toString();
      // Unlike the live list, this excludes only "offline", so a visitor with some other status,
      // or none, still gets a marker while the live list leaves it out by default.
      if (o.value(QStringLiteral("workspace_id")).toString() != ws || status == QLatin1String("offline"))
        continue;
      const QJsonObject geo = o.value(QStringLiteral("geo")).toObject();
      // A QJsonObject drops a key whose value is undefined, so a visitor without geo data still
      // yields a marker, but one that lacks lat and lng instead of holding nulls.
      markers.append(QJsonObject{{QStringLiteral("id"), o.value(QStringLiteral("id"))},
                                 {QStringLiteral("lat"), geo.value(QStringLiteral("latitude"))},
                                 {QStringLiteral("lng"), geo.value(QStringLiteral("longitude"))},
                                 {QStringLiteral("status"), status},
                                 {QStringLiteral("city"), geo.value(QStringLiteral("city"))},
                                 {QStringLiteral("country"), geo.value(QStringLiteral("country"))},
                                 {QStringLiteral("current_page"), o.value(QStringLiteral("current_page"))}});
    }
    return Response::json(QJsonObject{{QStringLiteral("markers"), markers}});
  });

  sim.route(QStringLiteral("GET"), QStringLiteral("/api/visitor-intel/:session/page-history"), [s](Request& r) {
    Traffic::of(*s)->catchUp();
    const QString ws = r.queryValue(QStringLiteral("workspace_id"));
    Caller c = member(*s, r, ws);
    if (!c)
      return *c.refusal;
    const QString session = r.params.value(QStringLiteral("session"));
    const QJsonArray visitors = s->array(kVisitors);
    const qsizetype i = indexOf(visitors, session);
    // A session that exists in another workspace gets the same 404 as an unknown one. The index
    // test must stay first, since indexOf() may report a negative position.
    if (i < 0 || visitors.at(i).toObject().value(QStringLiteral("workspace_id")).toString() != ws)
      return Response::error(404, QStringLiteral("visitor session not found"));
    // A session with no recorded history gives an empty object here; because items is set again
    // below, the reply is then an object with an empty items array.
    QJsonObject history = objectData(*s, QStringLiteral("page_history")).value(session).toObject();
    const int limit = r.hasQuery(QStringLiteral("limit")) ? r.queryValue(QStringLiteral("limit")).toInt() : 20;
    QJsonArray items = history.value(QStringLiteral("items")).toArray();
    // Trims from the end, so the earliest entries in stored order survive: with 25 stored and no
    // limit given, the last 5 go and the first 20 stay. Only the local copy shrinks.
    while (items.size() > limit)
      items.removeLast();
    history[QStringLiteral("items")] = items;
    return Response::json(history);
  });

  sim.route(QStringLiteral("POST"), QStringLiteral("/api/conversations/start-from-visitor"), [s](Request& r) {
    Traffic::of(*s)->catchUp();
    const QJsonObject body = r.object();
    // This route takes the workspace from the JSON body, not from the query string as the GET
    // routes do.
    const QString ws = body.value(QStringLiteral("workspace_id")).toString();
    Caller c = member(*s, r, ws);
    if (!c)
      return *c.refusal;
    const QString session = body.value(QStringLiteral("visitor_session_id")).toString();
    // A local copy that is edited and stored again at the end. The catchUp() call has to precede
    // it, or the write back would overwrite what catchUp() changed.
    QJsonArray visitors = s->array(kVisitors);
    const qsizetype i = indexOf(visitors, session);
    if (i < 0 || visitors.at(i).toObject().value(QStringLiteral("workspace_id")).toString() != ws)
      return Response::error(404, QStringLiteral("visitor session not found"));
    QJsonObject visitor = visitors.at(i).toObject();
    const QJsonObject existing = visitor.value(QStringLiteral("conversation")).toObject();
    // A visitor who already has a conversation gets its id back with created set to false, and
    // nothing is written. This keeps repeated clicks from opening a second one.
    if (!existing.isEmpty())
      return Response::json(QJsonObject{{QStringLiteral("ok"), true},
                                        {QStringLiteral("conversation_id"), existing.value(QStringLiteral("id"))},
                                        {QStringLiteral("created"), false}});
    const QString id = newId(QStringLiteral("c-"));
    const QString now = nowIso();
    const QJsonObject geo = visitor.value(QStringLiteral("geo")).toObject();
    const QJsonObject contact = visitor.value(QStringLiteral("contact")).toObject();
    // Starts the conversation open, assigned to the calling member and with nothing unread.
    // Explicit nulls such as subject stay in the object as null, whereas a field missing from the
    // visitor, for example contact_id without a contact, is left out entirely.
    QJsonObject conv{{QStringLiteral("id"), id},
                     {QStringLiteral("workspace_id"), ws},
                     {QStringLiteral("status"), QStringLiteral("open")},
                     {QStringLiteral("contact_id"), contact.value(QStringLiteral("id"))},
                     {QStringLiteral("subject"), QJsonValue::Null},
                     {QStringLiteral("assigned_to"), c.id},
                     {QStringLiteral("priority"), QStringLiteral("normal")},
                     {QStringLiteral("tags"), QJsonArray()},
                     {QStringLiteral("created_at"), now},
                     {QStringLiteral("updated_at"), now},
                     {QStringLiteral("contacts"),
                      QJsonObject{{QStringLiteral("name"), contact.value(QStringLiteral("name"))},
                                  {QStringLiteral("email"), contact.value(QStringLiteral("email"))},
                                  {QStringLiteral("avatar_url"), QJsonValue::Null},
                                  {QStringLiteral("visitor_code"), contact.value(QStringLiteral("visitor_code"))}}},
                     {QStringLiteral("unread_count"), 0},
                     {QStringLiteral("ai_state"), QStringLiteral("human_active")},
                     {QStringLiteral("metadata"), QJsonObject{{QStringLiteral("channel"), QStringLiteral("widget")},
                                                              {QStringLiteral("visitor_session_id"), session}}},
                     {QStringLiteral("is_spam"), false},
                     {QStringLiteral("visitor_os"), visitor.value(QStringLiteral("os"))},
                     {QStringLiteral("visitor_device"), visitor.value(QStringLiteral("device"))},
                     {QStringLiteral("visitor_country_code"), geo.value(QStringLiteral("country_code"))},
                     {QStringLiteral("visitor_country_name"), geo.value(QStringLiteral("country"))},
                     {QStringLiteral("visitor_city"), geo.value(QStringLiteral("city"))},
                     {QStringLiteral("visitor_region"), geo.value(QStringLiteral("region"))},
                     {QStringLiteral("_browser"), visitor.value(QStringLiteral("browser"))}};
    QJsonArray conversations = s->array(QStringLiteral("conversations"));
    conversations.append(conv);
    s->data(QStringLiteral("conversations")) = conversations;
    // Gives the new conversation an empty message list under its id, so a lookup by that id finds
    // an entry instead of nothing.
    QJsonObject threads = objectData(*s, QStringLiteral("messages"));
    threads[id] = QJsonArray();
    setObjectData(*s, QStringLiteral("messages"), threads);
    // This link is what the check for an existing conversation reads on the next call, so its id
    // must match the stored conversation.
    visitor[QStringLiteral("conversation")] = QJsonObject{{QStringLiteral("id"), id},
                                                          {QStringLiteral("status"), QStringLiteral("open")},
                                                          {QStringLiteral("subject"), QJsonValue::Null}};
    visitors[i] = visitor;
    // Without storing the array again the link would exist only in the local copy, and each
    // further call would create another conversation.
    s->data(kVisitors) = visitors;
    return Response::json(QJsonObject{
        {QStringLiteral("ok"), true}, {QStringLiteral("conversation_id"), id}, {QStringLiteral("created"), true}});
  });
}

} // namespace sim
