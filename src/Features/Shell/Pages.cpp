#include "Pages.h"

#include "Model/App/AppModel.h"
#include "Services/Detach.h"

namespace {
int built = 0;

std::optional<QString> nonEmpty(const QString& text) {
  return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}
} // namespace

Pages::Pages(AppModel& app, QObject* parent) : QObject(parent), app_(&app), serial_(++built) {
  inbox_ = new InboxModel(&app, this);
  email_ = new EmailModel(this);
  email_->setInputs(EmailInputs{&app.api(), nonEmpty(app.workspace()->id()), app.preferences()->strings(),
                                nonEmpty(app.session()->userEmail())});
  analytics_ = new AnalyticsModel(this);
  feedAnalytics();
  // The analytics gate follows the plan and the platform's sections within one session.
  connect(app.workspace(), &WorkspaceState::planChanged, this, &Pages::feedAnalytics);
  connect(app.platform(), &PlatformState::configChanged, this, &Pages::feedAnalytics);
}

Pages::~Pages() {
  // The connections go with this object; the models only need their loops ended.
  inbox_->stop();
  email_->stop();
  analytics_->stop();
}

int Pages::builtCount() { return built; }

void Pages::feedAnalytics() {
  if (stopped_ || !app_)
    return;
  AnalyticsModel::Inputs inputs;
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

void Pages::stop() {
  if (!stopped_ && app_) {
    disconnect(app_->workspace(), nullptr, this, nullptr);
    disconnect(app_->platform(), nullptr, this, nullptr);
  }
  stopped_ = true;
  inbox_->stop();
  email_->stop();
  analytics_->stop();
}
