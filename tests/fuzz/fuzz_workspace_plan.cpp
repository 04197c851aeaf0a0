// The effective-plan answer: any JSON value (it never fails) and every gate over it.
#include "FuzzRecords.h"

#include "Core/Api/JSONDocument.h"
#include "Core/Api/WorkspacePlan.h"

namespace {
void allGates(const WorkspacePlan& plan, const QStringList& keys) {
  for (const QString& k : keys) {
    (void)plan.feature(k);
    (void)plan.moduleInPlan(k);
    (void)plan.channelInPlan(k);
    (void)plan.call(k);
    if (!WorkspacePlan::planChannels().contains(k.toLower()))
      FUZZ_CHECK(plan.channel(k));
  }
  for (const QString& c : WorkspacePlan::planChannels())
    (void)plan.channel(c);
  (void)plan.callCenter();
  (void)plan.contacts();
  (void)plan.visitors();
  (void)plan.webAnalytics();
  (void)plan.teamChat();
  (void)plan.needsHumanQueue();
  (void)plan.callRecordings();
  (void)plan.aiQueue(std::nullopt);
  (void)plan.aiQueue(1);
}

// What the plan holds for a key given exactly: on only for a flag that is true.
void checkExact(const WorkspacePlan::FlagMap& map, bool (WorkspacePlan::*gate)(QStringView) const,
                const WorkspacePlan& plan) {
  for (auto it = map.constBegin(); it != map.constEnd(); ++it)
    FUZZ_CHECK((plan.*gate)(it.key()) == (it.value() == true));
}
} // namespace

VANTIK_FUZZ_TARGET(workspace_plan) {
  const QByteArray bytes = Fuzz::bytesOf(data, size);
  const std::optional<JSON::Document> doc = JSON::Document::parse(bytes);
  QJsonValue json;
  if (!doc || !doc->root().toJsonValue(json))
    return 0;
  const JSONValue answer = JSONValue::fromJson(json);
  WorkspacePlan plan = WorkspacePlan::parse(answer);
  FUZZ_CHECK(plan.state == WorkspacePlan::State::loaded);
  FUZZ_CHECK(WorkspacePlan::parse(answer) == plan);

  QStringList keys = plan.features.keys() + plan.modules.keys() + plan.channels.keys();
  if (keys.size() > 64)
    keys.resize(64);
  checkExact(plan.features, &WorkspacePlan::feature, plan);
  checkExact(plan.modules, &WorkspacePlan::moduleInPlan, plan);
  checkExact(plan.channels, &WorkspacePlan::channelInPlan, plan);
  allGates(plan, keys);

  // The gates the platform sections close stay closed whatever the plan says.
  plan.role = QStringLiteral("owner");
  plan.aiAgentEnabled = plan.aiCustomerVisible = plan.aiAutoAnswer = plan.callCenterVisible = true;
  allGates(plan, keys);
  plan.platform = PlatformConfigSections{false, false, false, false, false};
  FUZZ_CHECK(!plan.callCenter() && !plan.contacts() && !plan.visitors() && !plan.webAnalytics());

  // Before the plan is loaded, and when it failed, every plan gate is closed.
  for (const WorkspacePlan* fixed : {&WorkspacePlan::loading(), &WorkspacePlan::failed()}) {
    for (const QString& k : keys)
      FUZZ_CHECK(!fixed->feature(k) && !fixed->moduleInPlan(k) && !fixed->channelInPlan(k));
    allGates(*fixed, keys);
  }
  return 0;
}
