/*
 * Holds the window's route and the pending and visible ids, and decides from plan and role which
 * routes may be shown. Setters signal real changes alone, except setPendingCall(), which signals
 * at each assignment. setRoute() does not consult the gate: callers check isAllowed() first, or
 * call fallBackIfNotAllowed() once the plan has changed.
 */
#include "Model/App/Navigation.h"

#include "Model/App/AppModel.h"
#include "Model/Common/Changed.h"

namespace {
// QML writes plain strings, so an empty one stands for "none" and clears the value.
std::optional<QString> nonEmpty(const QString& text) {
  return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}
bool ownerOrAdmin(const WorkspacePlan& plan) {
  return plan.role == QStringLiteral("owner") || plan.role == QStringLiteral("admin");
}
} // namespace

Navigation::Navigation(AppModel& app) : QObject(&app), app_(app) {}

void Navigation::setRoute(const Route& route) {
  if (assignChanged(route_, route))
    emit routeChanged();
}

bool Navigation::isAllowed(const Route& route) const {
  // Taken afresh at each call, so the answer can change while the route stays the same.
  const WorkspacePlan plan = app_.workspace()->gatePlan();
  switch (route.kind()) {
  case Route::Kind::Inbox:
    switch (route.filter()) {
    case InboxFilter::needsHuman:
      return plan.needsHumanQueue();
    case InboxFilter::ai:
      // Depends on the automated count as well as the plan, so a change of the counters can alter
      // the answer.
      return plan.aiQueue(app_.counters()->counts().automated);
    case InboxFilter::open:
    case InboxFilter::pending:
    case InboxFilter::resolved:
    case InboxFilter::spam:
      return true;
    }
    return true;
  case Route::Kind::Channel:
    // Channel pages, like e-mail below, need the role and the plan together; the other sections
    // look at the plan alone.
    return ownerOrAdmin(plan) && plan.channel(route.channel());
  case Route::Kind::Colleagues:
    return plan.teamChat();
  case Route::Kind::Contacts:
    return plan.contacts();
  case Route::Kind::Visitors:
    return plan.visitors();
  case Route::Kind::Calls:
    return plan.callCenter();
  case Route::Kind::Email:
    return ownerOrAdmin(plan) && plan.moduleInPlan(u"email_inbox");
  case Route::Kind::Analytics:
    return plan.webAnalytics();
  }
  // A kind without a case above is refused, so a new section stays hidden until it gets its own
  // rule.
  return false;
}

Route Navigation::inboxRoute(const QString& filter) const {
  // An unknown filter name leads to the open inbox instead of failing.
  return Route::inbox(inboxFilter(filter).value_or(InboxFilter::open));
}

void Navigation::fallBackIfNotAllowed() {
  // The open inbox passes isAllowed() under any plan, so one step back is enough.
  if (!isAllowed(route_))
    setRoute(Route::fallback());
}

void Navigation::setPendingConversation(std::optional<QString> id) {
  if (assignChanged(pendingConversation_, std::move(id)))
    emit pendingConversationChanged();
}

void Navigation::setPendingColleague(std::optional<QString> id) {
  if (assignChanged(pendingColleague_, std::move(id)))
    emit pendingColleagueChanged();
}

void Navigation::setPendingCall(std::optional<PendingCall> call) {
  // Asking for the same call again must reach the call desk again.
  pendingCall_ = std::move(call);
  emit pendingCallChanged();
}

void Navigation::setVisibleConversationId(std::optional<QString> id) {
  if (assignChanged(visibleConversationId_, std::move(id)))
    emit visibleConversationIdChanged();
}

void Navigation::setVisibleColleagueId(std::optional<QString> id) {
  if (assignChanged(visibleColleagueId_, std::move(id)))
    emit visibleColleagueIdChanged();
}

void Navigation::setDetailsFloating(bool floating) {
  if (assignChanged(detailsFloating_, floating))
    emit detailsFloatingChanged();
}

void Navigation::setForegroundFlag(bool foreground) {
  if (assignChanged(isForeground_, foreground))
    emit foregroundChanged();
}

void Navigation::setPendingConversationText(const QString& id) { setPendingConversation(nonEmpty(id)); }
void Navigation::setVisibleConversationText(const QString& id) { setVisibleConversationId(nonEmpty(id)); }
void Navigation::setVisibleColleagueText(const QString& id) { setVisibleColleagueId(nonEmpty(id)); }
