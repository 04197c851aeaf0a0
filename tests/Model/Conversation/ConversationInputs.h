#pragma once

// The inputs of the inbox and its conversations, composed from a signed-in application model
// the way the shell composes them.

#include "InboxModel.h"

#include "Core/Cache/LocalStore.h"
#include "Model/App/AppModel.h"

namespace conversation_testing {

inline InboxInputs inboxInputs(AppModel& app) {
  InboxInputs in;
  QPointer<AppModel> a(&app);
  in.api = &app.api();
  in.client = &app.client();
  in.apiOwner = &app;
  in.workspaceId = app.workspace()->isOpen() ? app.workspace()->id() : QString();
  in.userId = app.session()->userId();
  in.userName = app.session()->user() ? app.session()->user()->fullName.value_or(QString()) : QString();
  in.userAvatar = [a]() -> std::optional<QString> {
    if (!a || !a->session()->account() || !a->session()->account()->profile)
      return std::nullopt;
    return a->session()->account()->profile->avatarUrl;
  };
  in.strings = app.preferences()->strings();
  in.inboxEvents = &app.live()->inboxEvents;
  in.navigation = app.navigation();
  in.store = [a] { return a ? a->cache()->sharedStore() : nullptr; };
  in.realtimeConnected = [a] { return a && a->live()->realtimeConnected(); };
  in.config = [a]() -> const PlatformConfig& {
    static const PlatformConfig fallback;
    return a ? a->platform()->config() : fallback;
  };
  in.callAllowed = [a](const QString& kind) { return a && a->workspace()->gatePlan().call(kind); };
  in.members = [a] { return a->lookups()->loadMembers(); };
  in.assigneeName = [a](const std::optional<QString>& id, const QString& youKey) {
    return a ? a->lookups()->assigneeName(id, youKey) : QString();
  };
  in.lists = [a] { return a ? a->cache()->lists() : nullptr; };
  in.listInterval = [a] { return a ? a->live()->listInterval() : InboxModel::kGoneInterval; };
  in.withVisitorProfiles = [a](QList<Conversation> list) { return a->lookups()->withVisitorProfiles(std::move(list)); };
  in.kickBackground = [a] {
    if (a)
      a->live()->kickBackground();
  };
  return in;
}

// An inbox model connected to `app`.
inline std::unique_ptr<InboxModel> connectedInbox(AppModel& app) {
  auto inbox = std::make_unique<InboxModel>();
  inbox->setInputs(inboxInputs(app));
  return inbox;
}

} // namespace conversation_testing
