#include "Pages.h"

#include "Model/App/AppModel.h"
#include "Model/App/SectionComposition.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {
int built = 0;

void toClipboard(const QString& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard())
    clipboard->setText(text);
}

template <typename Inputs> Inputs withClipboard(Inputs in) {
  in.clipboard = toClipboard;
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
  contacts_->setInputs(withClipboard(contactsInputs(app)));
  // The calls' recording chip follows the plan and the platform's sections.
  connect(app.workspace(), &WorkspaceState::planChanged, contacts_, &ContactsModel::lookupsChanged);
  connect(app.platform(), &PlatformState::configChanged, contacts_, &ContactsModel::lookupsChanged);
  visitors_ = new VisitorsModel(this);
  visitors_->setInputs(withClipboard(visitorsInputs(app)));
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
  if (!stopped_ && app_)
    email_->setInputs(emailInputs(*app_));
}

void Pages::feedAnalytics() {
  if (!stopped_ && app_)
    analytics_->setInputs(analyticsInputs(*app_));
}

void Pages::feedCallCenter() {
  if (!stopped_ && app_)
    callCenter_->setInputs(callCenterInputs(*app_));
}

void Pages::feedColleagues() {
  if (!stopped_ && app_)
    colleagues_->setInputs(colleaguesInputs(*app_));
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
