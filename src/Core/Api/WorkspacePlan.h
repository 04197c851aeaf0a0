#pragma once

#include "Core/Api/JSONValue.h"
#include "Core/Api/PlatformSections.h"

#include <QMap>
#include <QString>

#include <optional>

// What the open workspace may use: sections, queues, channels, call kinds, team chat and
// recordings. Every gate is false unless the plan is loaded; the channel gate allows any
// channel outside the plan's channel set whatever the state.
struct WorkspacePlan {
  enum class State { loading, loaded, failed };
  // A key present with none (its value was not a flag) counts as false and still stops
  // the lookup.
  using FlagMap = QMap<QString, std::optional<bool>>;

  State state = State::loading;
  std::optional<QString> planName;
  std::optional<QString> role; // set by the backend client
  std::optional<bool> aiAgentEnabled;
  std::optional<bool> aiCustomerVisible;
  std::optional<bool> aiAutoAnswer;
  std::optional<bool> callCenterVisible;
  PlatformConfigSections platform; // set by the application model
  FlagMap features;
  FlagMap modules;
  FlagMap channels;

  // From the effective-plan answer; never fails.
  static WorkspacePlan parse(const JSONValue& answer);
  static const WorkspacePlan& loading();
  static const WorkspacePlan& failed();
  // "chat_widget", "email", "whatsapp", "sms", "instagram", "telegram", "bale", "gmail",
  // "yahoomail", "voice", "video".
  static const QStringList& planChannels();

  bool feature(QStringView key) const;
  bool moduleInPlan(QStringView key) const;
  bool channelInPlan(QStringView key) const;
  // "voice" or "video".
  bool call(QStringView kind) const;
  // The gate of a channel inbox: plan channels by their lower-cased key, others allowed.
  bool channel(QStringView key) const;
  bool callCenter() const;
  bool contacts() const;
  bool visitors() const;
  bool webAnalytics() const;
  bool teamChat() const;
  bool needsHumanQueue() const;
  bool callRecordings() const;
  // Files may go with a reply by e-mail: an owner or admin on a plan with the mailbox.
  bool emailAttachments() const;
  // `automated` is the AI counter of the inbox counters.
  bool aiQueue(std::optional<qint64> automated) const;

  friend bool operator==(const WorkspacePlan& a, const WorkspacePlan& b);
};
