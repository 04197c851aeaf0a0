#include "Pages.h"

#include "Model/App/AppModel.h"
#include "Model/App/InboxComposition.h"
#include "Model/Calls/CallCoordinator.h"
#include "Services/Detach.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {
int built = 0;

std::optional<QString> nonEmpty(const QString& text) {
  return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

std::optional<QString> openWorkspace(AppModel& app) {
  return app.workspace()->isOpen() ? std::optional<QString>(app.workspace()->id()) : std::nullopt;
}

// Opens a conversation in the inbox, leaving an inbox or channel route as it is.
std::function<void(const QString&)> inboxOpener(AppModel& app) {
  QPointer<Navigation> nav = app.navigation();
  return [nav](const QString& conversationId) {
    if (!nav)
      return;
    nav->setPendingConversation(conversationId);
    if (!nav->route().isInboxOrChannel())
      nav->setRoute(Route::inbox(InboxFilter::open));
  };
}

std::function<bool(const QString&)> currentGate(AppModel& app) {
  QPointer<AppModel> guard(&app);
  return [guard](const QString& workspaceId) { return guard && guard->isCurrent(workspaceId); };
}

ContactsInputs contactsInputs(AppModel& app) {
  ContactsInputs in;
  in.api = &app.api();
  in.workspaceId = openWorkspace(app);
  in.strings = app.preferences()->strings();
  in.openConversation = inboxOpener(app);
  QPointer<AppModel> a(&app);
  in.callRecordings = [a] { return a && a->workspace()->gatePlan().callRecordings(); };
  in.clipboard = [](const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
      clipboard->setText(text);
  };
  return in;
}

VisitorsInputs visitorsInputs(AppModel& app) {
  VisitorsInputs in;
  in.api = &app.api();
  in.workspaceId = openWorkspace(app);
  in.strings = app.preferences()->strings();
  in.visitorEvents = &app.live()->visitorEvents;
  QPointer<LiveState> live = app.live();
  in.wantVisitors = [live](bool on) {
    if (live)
      live->setWantsVisitors(on);
  };
  QPointer<CountersState> counters = app.counters();
  in.reportOnline = [counters](int online) {
    if (counters)
      counters->setVisitorsOnline(online);
  };
  in.isCurrent = currentGate(app);
  in.openConversation = inboxOpener(app);
  in.clipboard = [](const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
      clipboard->setText(text);
  };
  return in;
}

} // namespace

Pages::Pages(AppModel& app, QObject* parent) : QObject(parent), app_(&app), serial_(++built) {
  inbox_ = new InboxModel(this);
  inbox_->setInputs(inboxInputs(app));
  // The open conversation's rules follow the plan, the members and the account's photo.
  connect(app.workspace(), &WorkspaceState::planChanged, inbox_, &InboxModel::lookupsChanged);
  connect(app.lookups(), &Lookups::membersVersionChanged, inbox_, &InboxModel::lookupsChanged);
  connect(app.session(), &SessionState::accountChanged, inbox_, &InboxModel::lookupsChanged);
  contacts_ = new ContactsModel(this);
  contacts_->setInputs(contactsInputs(app));
  // The calls' recording chip follows the plan and the platform's sections.
  connect(app.workspace(), &WorkspaceState::planChanged, contacts_, &ContactsModel::lookupsChanged);
  connect(app.platform(), &PlatformState::configChanged, contacts_, &ContactsModel::lookupsChanged);
  visitors_ = new VisitorsModel(this);
  visitors_->setInputs(visitorsInputs(app));
  callCenter_ = new CallCenterModel(this);
  feedCallCenter();
  // The desk reads the queue of the workspace's current watcher.
  connect(app.live(), &LiveState::callQueueChanged, this, &Pages::feedCallCenter);
  colleagues_ = new ColleaguesModel(this);
  feedColleagues();
  // The presence service is the realtime watcher's: a new watcher, new inputs.
  connect(app.live(), &LiveState::presenceChanged, this, &Pages::feedColleagues);
  email_ = new EmailModel(this);
  feedEmail();
  // Attaching files follows the plan within one session.
  connect(app.workspace(), &WorkspaceState::planChanged, this, &Pages::feedEmail);
  analytics_ = new AnalyticsModel(this);
  feedAnalytics();
  // The analytics gate follows the plan and the platform's sections within one session.
  connect(app.workspace(), &WorkspaceState::planChanged, this, &Pages::feedAnalytics);
  connect(app.platform(), &PlatformState::configChanged, this, &Pages::feedAnalytics);
}

Pages::~Pages() {
  // The connections go with this object; the models only need their loops ended.
  inbox_->stop();
  contacts_->stop();
  visitors_->stop();
  callCenter_->stop();
  colleagues_->stop();
  email_->stop();
  analytics_->stop();
}

int Pages::builtCount() { return built; }

void Pages::feedEmail() {
  if (stopped_ || !app_)
    return;
  const WorkspacePlan plan = app_->workspace()->gatePlan();
  const bool attach = (plan.role == QStringLiteral("owner") || plan.role == QStringLiteral("admin")) &&
                      plan.moduleInPlan(u"email_inbox");
  email_->setInputs(EmailInputs{&app_->api(), nonEmpty(app_->workspace()->id()), app_->preferences()->strings(),
                                nonEmpty(app_->session()->userEmail()), attach,
                                [a = app_] { return a ? a->cache()->sharedStore() : nullptr; }});
}

void Pages::feedAnalytics() {
  if (stopped_ || !app_)
    return;
  AnalyticsInputs inputs;
  inputs.api = &app_->api();
  inputs.workspaceId = app_->workspace()->id();
  inputs.analyticsAllowed = app_->workspace()->gatePlan().webAnalytics();
  inputs.strings = app_->preferences()->strings();
  QPointer<AppModel> app = app_;
  inputs.reloadPlan = [app] {
    if (!app)
      return;
    detach(app.data(), QStringLiteral("plan"), [](QPointer<AppModel> self) -> QCoro::Task<> {
      auto load = self->workspace()->loadPlan();
      co_await std::move(load);
    });
  };
  analytics_->setInputs(std::move(inputs));
}

void Pages::feedCallCenter() {
  if (stopped_ || !app_)
    return;
  AppModel& app = *app_;
  CallCenterInputs in;
  in.api = &app.api();
  in.workspaceId = openWorkspace(app);
  in.userId = app.session()->userId();
  in.strings = app.preferences()->strings();
  in.queue = app.live()->callQueue();
  in.navigation = app.navigation();
  in.calls = app.callControl();
  in.isCurrent = currentGate(app);
  QPointer<AppModel> guard(&app);
  in.abandonAccepted = [guard](const QString& workspaceId, const QString& callId) {
    if (guard)
      guard->abandonAcceptedCall(workspaceId, callId);
  };
  callCenter_->setInputs(std::move(in));
}

void Pages::feedColleagues() {
  if (stopped_ || !app_)
    return;
  AppModel& app = *app_;
  QPointer<AppModel> a(&app);
  ColleaguesInputs in;
  in.api = &app.api();
  in.apiOwner = &app;
  in.workspaceId = [a]() -> std::optional<QString> { return a ? openWorkspace(*a) : std::nullopt; };
  in.userId = [a] { return a ? a->session()->userId() : QString(); };
  in.strings = app.preferences()->strings();
  in.teamEvents = &app.live()->teamEvents;
  in.inboxEvents = &app.live()->inboxEvents;
  in.navigation = app.navigation();
  in.presence = [a] { return a ? a->live()->presence() : nullptr; };
  in.teamRealtime = [a] { return a && a->live()->teamRealtime(); };
  in.kickTeam = [a] {
    if (a)
      a->live()->kickTeam();
  };
  in.store = [a] { return a ? a->cache()->sharedStore() : nullptr; };
  colleagues_->setInputs(std::move(in));
}

void Pages::stop() {
  if (!stopped_ && app_) {
    disconnect(app_->workspace(), nullptr, this, nullptr);
    disconnect(app_->platform(), nullptr, this, nullptr);
    disconnect(app_->live(), nullptr, this, nullptr);
  }
  stopped_ = true;
  inbox_->stop();
  contacts_->stop();
  visitors_->stop();
  callCenter_->stop();
  colleagues_->stop();
  email_->stop();
  analytics_->stop();
}
