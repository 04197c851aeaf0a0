/*
 * Looks up visitor profiles in batches through one shared request and returns them keyed by id.
 * The public lookups differ in the kind of id they put in the body and in which of the three
 * answer maps they take. The shared request may throw; each lookup catches standard exceptions
 * around it and returns what it has, which is often nothing. An absent entry therefore does not
 * show whether the profile is unknown or the request failed.
 */
#include "Core/Api/LumoraAPI.h"

#include "Services/Log.h"

#include <QJsonArray>
#include <QRegularExpression>

// Visitors' network profiles by conversation, contact or visitor session. The lookups
// decorate what the user sees, so they never fail.
namespace LumoraProfilesWire {

// The largest number of ids put into one request.
constexpr qsizetype kBatchLimit = 500;

std::optional<QString> textField(const JSONValue& object, QStringView key) {
  const std::optional<JSONValue> v = object.lookup(key);
  return v ? v->stringValue() : std::nullopt;
}

VisitorProfile profileOf(const JSONValue& value) {
  VisitorProfile p;
  // A value that is not an object gives an empty profile, which mapOf() still stores under its id.
  if (!value.isObject())
    return p;
  // The geo part is set whenever the key is found, even if none of its texts are, so readers must
  // check the fields too. The device part works the same way.
  if (const std::optional<JSONValue> geo = value.lookup(u"geo")) {
    VisitorGeo g;
    g.countryCode = textField(*geo, u"country_code");
    g.country = textField(*geo, u"country");
    g.city = textField(*geo, u"city");
    g.region = textField(*geo, u"region");
    p.geo = g;
  }
  if (const std::optional<JSONValue> device = value.lookup(u"device")) {
    VisitorDevice d;
    d.browser = textField(*device, u"browser");
    d.os = textField(*device, u"os");
    d.device = textField(*device, u"device");
    p.device = d;
  }
  return p;
}

LumoraAPI::ProfileMap mapOf(const JSONValue& answer, QStringView key) {
  LumoraAPI::ProfileMap out;
  const std::optional<JSONValue> member = answer.lookup(key);
  if (!member || !member->isObject())
    return out;
  // The object is kept in a local because the iterators below point into it.
  const QJsonObject object = member->json().toObject();
  for (auto it = object.begin(); it != object.end(); ++it)
    out.insert(it.key(), profileOf(JSONValue::fromJson(it.value())));
  return out;
}

QJsonArray idArray(const QStringList& ids, qsizetype from, qsizetype count) {
  // mid() stops at the end of the list, so the last chunk may be shorter than count.
  return QJsonArray::fromStringList(ids.mid(from, count));
}

bool isUuid(const QString& id) {
  static const QRegularExpression re(
      QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
  // The length check is needed beside the pattern, because $ also matches before a final line
  // break: a valid id followed by one has 37 characters and is refused.
  return id.size() == 36 && re.match(id).hasMatch();
}

} // namespace LumoraProfilesWire

using namespace LumoraProfilesWire;

LumoraAPI::Profiles LumoraAPI::readProfiles(const JSONValue& answer) {
  // A map that is missing from the answer comes back empty, so a request for one kind of id needs
  // no special handling.
  return Profiles{mapOf(answer, u"by_conversation"), mapOf(answer, u"by_contact"), mapOf(answer, u"by_session")};
}

QCoro::Task<LumoraAPI::Profiles> LumoraAPI::profiles(Body body, StopToken stop) {
  auto looking = client_.send<JSONValue>(QStringLiteral("POST"), QStringLiteral("/api/visitor-intel/network/batch"), {},
                                         body, stop);
  const JSONValue answer = co_await std::move(looking);
  co_return readProfiles(answer);
}

QCoro::Task<LumoraAPI::ProfileMap> LumoraAPI::visitorProfiles(QString workspaceId, QStringList conversationIds,
                                                              StopToken stop) {
  if (conversationIds.isEmpty())
    co_return ProfileMap{};
  try {
    // One request is made, for the first 500 ids at most; later ids get no entry in the result.
    auto looking = profiles(Body{{QStringLiteral("workspace_id"), workspaceId},
                                 {QStringLiteral("conversation_ids"), idArray(conversationIds, 0, kBatchLimit)}},
                            stop);
    const Profiles found = co_await std::move(looking);
    co_return found.byConversation;
  } catch (const std::exception&) {
  }
  co_return ProfileMap{};
}

QCoro::Task<LumoraAPI::ProfileMap> LumoraAPI::sessionProfiles(QString workspaceId, QStringList sessionIds,
                                                              StopToken stop) {
  // Ids that are not UUIDs are dropped before the limit is applied, so they take no places in the
  // batch. If none remain, no request is made.
  QStringList kept;
  for (const QString& id : sessionIds)
    if (isUuid(id))
      kept.append(id);
  if (kept.isEmpty())
    co_return ProfileMap{};
  try {
    auto looking = profiles(Body{{QStringLiteral("workspace_id"), workspaceId},
                                 {QStringLiteral("session_ids"), idArray(kept, 0, kBatchLimit)}},
                            stop);
    const Profiles found = co_await std::move(looking);
    co_return found.bySession;
  } catch (const std::exception& e) {
    Log::write(QStringLiteral("[error] caller devices: ") + errorDescription(e));
  }
  co_return ProfileMap{};
}

QCoro::Task<std::optional<VisitorProfile>> LumoraAPI::visitorProfile(QString workspaceId, QString conversationId,
                                                                     StopToken stop) {
  try {
    auto looking = profiles(Body{{QStringLiteral("workspace_id"), workspaceId},
                                 {QStringLiteral("conversation_ids"), QJsonArray{conversationId}}},
                            stop);
    const Profiles found = co_await std::move(looking);
    // The answer is searched for the id that was asked for, so a map without it gives no value,
    // not an empty profile.
    const auto it = found.byConversation.constFind(conversationId);
    if (it != found.byConversation.constEnd())
      co_return *it;
  } catch (const std::exception&) {
  }
  co_return std::nullopt;
}

QCoro::Task<LumoraAPI::ProfileMap> LumoraAPI::contactProfiles(QString workspaceId, QStringList contactIds,
                                                              StopToken stop) {
  ProfileMap result;
  // One chunk at a time; a failed chunk ends the lookup with what the earlier ones gave.
  for (qsizetype from = 0; from < contactIds.size(); from += kBatchLimit) {
    try {
      auto looking = profiles(Body{{QStringLiteral("workspace_id"), workspaceId},
                                   {QStringLiteral("contact_ids"), idArray(contactIds, from, kBatchLimit)}},
                              stop);
      const Profiles found = co_await std::move(looking);
      // Results are merged as each chunk arrives, so they survive a later failure; an id that
      // turns up again takes the newer profile.
      for (auto it = found.byContact.constBegin(); it != found.byContact.constEnd(); ++it)
        result.insert(it.key(), it.value());
    } catch (const std::exception&) {
      break;
    }
  }
  co_return result;
}
