/*
 * Turns a tapped notification into a place in the main window. open() settles the session phase
 * first, then the workspace, then the target. A tap that had to wait comes back through open(),
 * from replayPendingOpen() or after a workspace switch, and so passes the same checks again under
 * the new state.
 */
#include "Model/App/AppModel.h"
#include "Model/App/Navigation.h"
#include "Services/Detach.h"

#include <QPointer>

void Navigation::replayPendingOpen() {
  if (!pendingOpen_)
    return;
  const Notifier::UserInfo info = *pendingOpen_;
  // Cleared before open(), which stores the tap anew if the session is still launching; clearing
  // afterwards would lose it.
  pendingOpen_.reset();
  open(info);
}

void Navigation::open(const Notifier::UserInfo& info) {
  app_.showMainWindow();
  switch (app_.session()->phase()) {
  case SessionState::Phase::Launching:
    // Replaces an earlier waiting tap.
    pendingOpen_ = info;
    return;
  case SessionState::Phase::SignedOut:
    return;
  case SessionState::Phase::SignedIn:
    break;
  }
  if (info.isEmpty())
    return;

  const QString w = info.value(QStringLiteral("workspace"));
  WorkspaceState* workspace = app_.workspace();
  if (!w.isEmpty() && (!workspace->isOpen() || workspace->id() != w)) {
    if (CallControl* calls = app_.callControl(); calls && calls->busy()) {
      // A call is never hung up by a tap: its place comes forward and the tap is dropped.
      calls->showCallPage();
      return;
    }
    const QList<Workspace>& list = workspace->workspaces();
    const auto found = std::find_if(list.begin(), list.end(), [&](const Workspace& x) { return x.id == w; });
    // A tap for a workspace that is not in the user's list is dropped.
    if (found == list.end())
      return;
    const Workspace target = *found;
    // The task holds copies, since the list may change during the switch. On the second pass the
    // ids match, so this block is skipped and the tap cannot cause another switch.
    detach(&app_, QStringLiteral("switch workspace"), [target, info, w](QPointer<AppModel> app) -> QCoro::Task<> {
      auto task = app->switchWorkspace(target);
      co_await std::move(task);
      // An overtaken switch drops the tap.
      if (app && app->workspace()->isOpen() && app->workspace()->id() == w)
        app->navigation()->open(info);
    });
    return;
  }

  if (info.contains(QStringLiteral("conversation"))) {
    // Set before the route, so an inbox built by the route change already finds it. An inbox or
    // channel route is kept as it is.
    setPendingConversation(info.value(QStringLiteral("conversation")));
    if (!route_.isInboxOrChannel())
      setRoute(Route::fallback());
    return;
  }
  if (info.contains(QStringLiteral("colleague"))) {
    // Checked before anything is set, so a refused tap leaves no pending colleague behind.
    if (!workspace->gatePlan().teamChat())
      return;
    const QString colleague = info.value(QStringLiteral("colleague"));
    setPendingColleague(colleague);
    setRoute(Route::section(Route::Kind::Colleagues));
    // Sent at each tap, whereas setPendingColleague() is silent when the same colleague is already
    // pending.
    colleagueRequests.send(colleague);
    return;
  }
  if (info.contains(QStringLiteral("page"))) {
    const QString page = info.value(QStringLiteral("page"));
    // "calls" without a call id is treated as an ordinary page below.
    if (page == QLatin1String("calls") && info.contains(QStringLiteral("call"))) {
      openCall(info.value(QStringLiteral("call")), false);
      return;
    }
    openPage(page);
  }
}

void Navigation::openPage(const std::optional<QString>& page) {
  if (page == QStringLiteral("settings")) {
    if (WindowControl* windows = app_.windowControl())
      windows->showSettings();
    return;
  }
  const Route r = Route::forPage(page);
  setRoute(isAllowed(r) ? r : Route::fallback());
}

void Navigation::openCall(const QString& callId, bool answer) {
  // A copy: the id may belong to what the ringing stops (the card's text, the offer itself).
  const QString id = callId;
  CallOffers* offers = app_.calls();
  // Ringing for a different call goes on. This comes before the plan check, so the ringing ends
  // even where the calls page is not allowed.
  if (offers->ringing() && offers->ringing()->callSessionId == id)
    offers->stopRinging();
  if (!app_.workspace()->gatePlan().callCenter())
    return;
  // The call is in place before the route changes, so the calls page can read it as soon as it is
  // built.
  setPendingCall(PendingCall{id, answer});
  setRoute(Route::section(Route::Kind::Calls));
}
