#include "AccountActions.h"

#include "Model/App/AppModel.h"
#include "Services/Detach.h"

#include <QPointer>

AccountActions::AccountActions(QObject* parent) : QObject(parent) {}

void AccountActions::setStatusError(const QString& error) {
  if (error == statusError_)
    return;
  statusError_ = error;
  emit statusErrorChanged();
}

void AccountActions::refreshWorkspaces() {
  AppModel* app = AppModel::instance();
  if (!app)
    return;
  detach(app, QStringLiteral("workspaces"), [](QPointer<AppModel> self) -> QCoro::Task<> {
    auto refresh = self->workspace()->refreshWorkspaces();
    co_await std::move(refresh);
  });
}

void AccountActions::switchWorkspace(const QString& workspaceId) {
  if (AppModel* app = AppModel::instance())
    app->switchToWorkspace(workspaceId);
}

void AccountActions::setInvisible(bool invisible) {
  AppModel* app = AppModel::instance();
  if (!app)
    return;
  detach(this, QStringLiteral("set status"),
         [app = QPointer<AppModel>(app), invisible](QPointer<AccountActions> self) -> QCoro::Task<> {
           auto change = app->session()->setInvisible(invisible);
           const std::optional<QString> error = co_await std::move(change);
           if (self)
             self->setStatusError(error.value_or(QString()));
         });
}

void AccountActions::scheduleOff() {
  AppModel* app = AppModel::instance();
  if (!app)
    return;
  detach(this, QStringLiteral("schedule off"),
         [app = QPointer<AppModel>(app)](QPointer<AccountActions> self) -> QCoro::Task<> {
           auto change = app->session()->turnScheduleOff();
           const std::optional<QString> error = co_await std::move(change);
           if (self)
             self->setStatusError(error.value_or(QString()));
         });
}

void AccountActions::signOut() {
  if (AppModel* app = AppModel::instance())
    app->session()->signOut();
}

QString AccountActions::presenceColorName(const QString& state, bool offSchedule) {
  if (offSchedule)
    return QStringLiteral("warning");
  if (state == QLatin1String("active"))
    return QStringLiteral("success");
  if (state == QLatin1String("away"))
    return QStringLiteral("warning");
  return QStringLiteral("text3");
}
