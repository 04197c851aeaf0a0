/*
 * Answers one request with up to three maps of location and device data, keyed by the ids the
 * client sent. Conversation and contact ids are both resolved through the "conversations"
 * collection, session ids through "visitors". Whatever the source, profile() gives the entries the
 * same shape. Ids that match nothing are left out of the reply rather than reported as errors.
 */
#include "BackendSim.h"
#include "routes/OperatorSupport.h"
#include "routes/Routes.h"

#include <QJsonArray>
#include <QJsonObject>

// The batch lookup of visitors' network profiles by conversation, contact or session.
namespace sim {
namespace {

using namespace ops;

// The location fields are strings, so a missing one arrives as empty text. The device fields stay
// JSON values, so a null is passed on as null. The country name comes before the code here, and
// swapping the two would still compile.
QJsonObject profile(const QString& country, const QString& code, const QString& city, const QString& region,
                    const QJsonValue& browser, const QJsonValue& os, const QJsonValue& device) {
  return QJsonObject{{QStringLiteral("geo"), QJsonObject{{QStringLiteral("country_code"), code},
                                                         {QStringLiteral("country"), country},
                                                         {QStringLiteral("city"), city},
                                                         {QStringLiteral("region"), region}}},
                     {QStringLiteral("device"), QJsonObject{{QStringLiteral("browser"), browser},
                                                            {QStringLiteral("os"), os},
                                                            {QStringLiteral("device"), device}}}};
}

// Conversations keep these fields flat under visitor_ names, except the browser, which sits under
// the server-only key "_browser" and goes out as plain "browser".
QJsonObject conversationProfile(const QJsonObject& c) {
  return profile(c.value(QStringLiteral("visitor_country_name")).toString(),
                 c.value(QStringLiteral("visitor_country_code")).toString(),
                 c.value(QStringLiteral("visitor_city")).toString(),
                 c.value(QStringLiteral("visitor_region")).toString(), c.value(QStringLiteral("_browser")),
                 c.value(QStringLiteral("visitor_os")), c.value(QStringLiteral("visitor_device")));
}

} // namespace

void registerProfilesRoutes(BackendSim& sim) {
  BackendSim* s = &sim;
  sim.route(QStringLiteral("POST"), QStringLiteral("/api/visitor-intel/network/batch"), [s](Request& r) {
    const QJsonObject body = r.object();
    const QString ws = body.value(QStringLiteral("workspace_id")).toString();
    Caller c = member(*s, r, ws);
    if (!c)
      return *c.refusal;
    // The limit holds for each list by itself: three lists of 500 pass, while a single list of 501
    // is refused with 413. A missing list counts as empty.
    for (const QString& key :
         {QStringLiteral("conversation_ids"), QStringLiteral("contact_ids"), QStringLiteral("session_ids")})
      if (body.value(key).toArray().size() > 500)
        return Response::error(413, QStringLiteral("at most 500 ids per request"));
    const QJsonArray conversations = s->array(QStringLiteral("conversations"));
    QJsonObject byConversation, byContact, bySession;
    for (const QJsonValue& id : body.value(QStringLiteral("conversation_ids")).toArray()) {
      const qsizetype i = indexOf(conversations, id.toString());
      // A conversation of another workspace is treated like an unknown id, since membership was
      // checked for ws only.
      if (i >= 0 && conversations.at(i).toObject().value(QStringLiteral("workspace_id")).toString() == ws)
        byConversation[id.toString()] = conversationProfile(conversations.at(i).toObject());
    }
    // Contacts are looked up through their conversations, so a contact without one in this
    // workspace gets no entry.
    for (const QJsonValue& id : body.value(QStringLiteral("contact_ids")).toArray())
      for (const QJsonValue& v : conversations) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("contact_id")).toString() == id.toString() &&
            o.value(QStringLiteral("workspace_id")).toString() == ws) {
          byContact[id.toString()] = conversationProfile(o);
          // The first match in stored order supplies the profile, even when the contact has
          // further conversations.
          break;
        }
      }
    const QJsonArray visitors = s->array(QStringLiteral("visitors"));
    for (const QJsonValue& id : body.value(QStringLiteral("session_ids")).toArray()) {
      // The lookup uses the lower-case id but the reply keeps the client's spelling: "AB12" is
      // searched as "ab12" and returned under "AB12", so the client can match it to its request.
      const qsizetype i = indexOf(visitors, id.toString().toLower());
      if (i < 0)
        continue;
      const QJsonObject v = visitors.at(i).toObject();
      const QJsonObject geo = v.value(QStringLiteral("geo")).toObject();
      bySession[id.toString()] =
          profile(geo.value(QStringLiteral("country")).toString(), geo.value(QStringLiteral("country_code")).toString(),
                  geo.value(QStringLiteral("city")).toString(), geo.value(QStringLiteral("region")).toString(),
                  v.value(QStringLiteral("browser")), v.value(QStringLiteral("os")), v.value(QStringLiteral("device")));
    }
    // All three maps are present even when empty, whichever lists the request carried.
    return Response::json(QJsonObject{{QStringLiteral("by_conversation"), byConversation},
                                      {QStringLiteral("by_contact"), byContact},
                                      {QStringLiteral("by_session"), bySession}});
  });
}

} // namespace sim
