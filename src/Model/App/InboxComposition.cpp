/*
 * Gathers what the inbox needs from the application model into one InboxInputs. Values such as the
 * workspace id and the user's name are taken once, at the call, while answers that can change
 * later are lambdas that ask the model again at each use. The lambdas hold a QPointer and give a
 * neutral answer once the model is gone.
 */
#include "InboxComposition.h"

#include "Model/App/AppModel.h"
#include "Model/Calls/CallCoordinator.h"
#include "Model/Conversation/InboxModel.h"

#include <QPointer>

InboxInputs inboxInputs(AppModel& app) {
  InboxInputs in;
  QPointer<AppModel> a(&app);
  in.api = &app.api();
  in.client = &app.client();
  in.apiOwner = &app;
  in.workspaceId = app.workspace()->isOpen() ? std::optional<QString>(app.workspace()->id()) : std::nullopt;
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
  // The lambda returns a reference, so the fallback is static: a local one would be gone by the
  // time the caller reads it.
  in.config = [a]() -> const PlatformConfig& {
    static const PlatformConfig fallback;
    return a ? a->platform()->config() : fallback;
  };
  in.callAllowed = [a](const QString& kind) { return a && a->workspace()->gatePlan().call(kind); };
  in.startCall = [a](const Conversation& conversation, const QString& channel) {
    if (a)
      CallCoordinator::shared().start(conversation, channel);
  };
  in.members = [a]() -> QCoro::Task<QList<WorkspaceMember>> {
    if (!a)
      return []() -> QCoro::Task<QList<WorkspaceMember>> { co_return QList<WorkspaceMember>(); }();
    return a->lookups()->loadMembers();
  };
  in.assigneeName = [a](const std::optional<QString>& id, const QString& youKey) {
    return a ? a->lookups()->assigneeName(id, youKey) : QString();
  };
  in.lists = [a] { return a ? a->cache()->lists() : nullptr; };
  in.listInterval = [a] { return a ? a->live()->listInterval() : InboxModel::kGoneInterval; };
  in.withVisitorProfiles = [a](QList<Conversation> list) -> QCoro::Task<QList<Conversation>> {
    // The list goes in as a parameter and not as a capture: a parameter is copied into the
    // coroutine frame, while a capture would die with the temporary lambda at the end of the
    // return statement.
    if (!a)
      return [](QList<Conversation> same) -> QCoro::Task<QList<Conversation>> { co_return same; }(list);
    return a->lookups()->withVisitorProfiles(std::move(list));
  };
  in.kickBackground = [a] {
    if (a)
      a->live()->kickBackground();
  };
  return in;
}
