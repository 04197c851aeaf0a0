/*
 * Turns the plan answer into flag maps and tells what a workspace may use. parse() fills features,
 * modules and channels, and the queries read them through lookupFlag(), which they reach only in
 * the loaded state. Several queries also need a role, platform or visibility value, none of which
 * parse() sets. channel() differs from the rest: it allows a name outside planChannels() in every
 * state.
 */
#include "Core/Api/WorkspacePlan.h"

#include "Core/Api/CanonicalText.h"

namespace {
// The exact key decides when present, even with none; else its camelCase form.
bool lookupFlag(const WorkspacePlan::FlagMap& map, QStringView key) {
  // With "web_analytics" stored as false and "webAnalytics" as true, the first is found and the
  // result is false.
  auto it = map.constFind(key.toString());
  if (it == map.constEnd())
    it = map.constFind(JSONValue::camel(key));
  // Only a stored true grants; false, no value and a missing key all refuse.
  return it != map.constEnd() && it.value() == true;
}

WorkspacePlan::FlagMap readFlags(const std::optional<JSONValue>& member) {
  WorkspacePlan::FlagMap out;
  if (!member || !member->isObject())
    return out;
  for (const QString& key : member->keys()) {
    std::optional<JSONValue> value = member->lookup(key);
    // A flag may be plain or wrapped: sms as true and sms as an object whose value is true both
    // store true.
    if (value && value->isObject())
      value = value->lookup(u"value");
    // A key without a readable value is still inserted, because its presence stops the camelCase
    // fallback in lookupFlag().
    out.insert(key, value ? value->boolValue() : std::nullopt);
  }
  return out;
}

bool sameText(const std::optional<QString>& a, const std::optional<QString>& b) {
  // Two unset texts are equal, but an unset text and an empty one are not.
  if (a.has_value() != b.has_value())
    return false;
  return !a || CanonicalText::equal(*a, *b);
}

WorkspacePlan fixed(WorkspacePlan::State state) {
  WorkspacePlan plan;
  plan.state = state;
  return plan;
}

bool manager(const std::optional<QString>& role) {
  // The match is case-sensitive, and an unset role equals neither text.
  return role == QLatin1StringView("owner") || role == QLatin1StringView("admin");
}
} // namespace

WorkspacePlan WorkspacePlan::parse(const JSONValue& answer) {
  WorkspacePlan plan;
  plan.state = State::loaded;
  // An answer that is no object still counts as loaded, with empty maps, so every plan flag reads
  // false.
  if (!answer.isObject())
    return plan;
  plan.features = readFlags(answer.lookup(u"features"));
  plan.modules = readFlags(answer.lookup(u"modules"));
  plan.channels = readFlags(answer.lookup(u"channels"));
  const std::optional<JSONValue> info = answer.lookup(u"plan");
  if (info && info->isObject()) {
    const std::optional<JSONValue> name = info->lookup(u"name");
    const std::optional<JSONValue> slug = info->lookup(u"slug");
    // Only the kind is tested, so an empty name still wins over the slug.
    if (name && name->isString())
      plan.planName = name->stringValue();
    else if (slug && slug->isString())
      plan.planName = slug->stringValue();
  }
  return plan;
}

const WorkspacePlan& WorkspacePlan::loading() {
  static const WorkspacePlan plan = fixed(State::loading);
  return plan;
}

const WorkspacePlan& WorkspacePlan::failed() {
  static const WorkspacePlan plan = fixed(State::failed);
  return plan;
}

const QStringList& WorkspacePlan::planChannels() {
  static const QStringList names = {
      QStringLiteral("chat_widget"), QStringLiteral("email"),    QStringLiteral("whatsapp"), QStringLiteral("sms"),
      QStringLiteral("instagram"),   QStringLiteral("telegram"), QStringLiteral("bale"),     QStringLiteral("gmail"),
      QStringLiteral("yahoomail"),   QStringLiteral("voice"),    QStringLiteral("video")};
  return names;
}

bool WorkspacePlan::feature(QStringView key) const { return state == State::loaded && lookupFlag(features, key); }

bool WorkspacePlan::moduleInPlan(QStringView key) const { return state == State::loaded && lookupFlag(modules, key); }

bool WorkspacePlan::channelInPlan(QStringView key) const { return state == State::loaded && lookupFlag(channels, key); }

// Both grants are needed: "voice" is refused when the voice_video module is off, even with the
// voice channel on.
bool WorkspacePlan::call(QStringView kind) const { return moduleInPlan(u"voice_video") && channelInPlan(kind); }

bool WorkspacePlan::channel(QStringView key) const {
  // Lowered before both tests, so "SMS" is looked up as "sms" and cannot pass as an unlisted name.
  const QString lowered = key.toString().toLower();
  if (!planChannels().contains(lowered))
    return true;
  return channelInPlan(lowered);
}

bool WorkspacePlan::callCenter() const {
  return platform.callCenter && moduleInPlan(u"call_center") && callCenterVisible == true;
}

bool WorkspacePlan::contacts() const { return platform.contacts && moduleInPlan(u"contacts"); }

bool WorkspacePlan::visitors() const { return platform.visitors && moduleInPlan(u"visitor_tracking"); }

bool WorkspacePlan::webAnalytics() const {
  return platform.webAnalytics && manager(role) && moduleInPlan(u"web_analytics");
}

bool WorkspacePlan::teamChat() const { return feature(u"inbox_team_chat"); }

bool WorkspacePlan::needsHumanQueue() const { return feature(u"inbox_needs_human"); }

bool WorkspacePlan::callRecordings() const { return feature(u"call_recording"); }

bool WorkspacePlan::emailAttachments() const { return manager(role) && moduleInPlan(u"email_inbox"); }

bool WorkspacePlan::aiQueue(std::optional<qint64> automated) const {
  // Once the first three conditions hold, one of the last two is enough: automated 0 with
  // aiAutoAnswer true gives true, while automated 0 or none without it gives false.
  return feature(u"inbox_ai_queue") && aiAgentEnabled == true && aiCustomerVisible == true &&
         ((automated && *automated > 0) || aiAutoAnswer == true);
}

// Flag maps compare by content, so a key stored without a value differs from a missing key
// although both refuse.
bool operator==(const WorkspacePlan& a, const WorkspacePlan& b) {
  return a.state == b.state && sameText(a.planName, b.planName) && sameText(a.role, b.role) &&
         a.aiAgentEnabled == b.aiAgentEnabled && a.aiCustomerVisible == b.aiCustomerVisible &&
         a.aiAutoAnswer == b.aiAutoAnswer && a.callCenterVisible == b.callCenterVisible && a.platform == b.platform &&
         a.features == b.features && a.modules == b.modules && a.channels == b.channels;
}
