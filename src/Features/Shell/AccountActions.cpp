/*
 * Passes the account operations on to the workspace and session of the model in app_, and does
 * nothing while that pointer is null. The two presence changes run as detached coroutines on this
 * object and write their outcome through setStatusError, so a success also clears an earlier
 * message. The workspace refresh is detached on the model instead and reports nothing here.
 */
#include "AccountActions.h"

#include "Model/App/AppModel.h"
#include "Services/Detach.h"

#include <QPointer>

AccountActions::AccountActions(QObject* parent) : QObject(parent) {}

void AccountActions::setApp(AppModel* app) {
  if (app == app_)
    return;
  app_ = app;
  emit appChanged();
}

void AccountActions::setStatusError(const QString& error) {
  if (error == statusError_)
    return;
  statusError_ = error;
  emit statusErrorChanged();
}

void AccountActions::refreshWorkspaces() {
  AppModel* app = app_;
  if (!app)
    return;
  // The model is the context here, and the body uses nothing of this object.
  detach(app, QStringLiteral("workspaces"), [](QPointer<AppModel> self) -> QCoro::Task<> {
    auto refresh = self->workspace()->refreshWorkspaces();
    co_await std::move(refresh);
  });
}

void AccountActions::switchWorkspace(const QString& workspaceId) {
  if (AppModel* app = app_)
    app->switchToWorkspace(workspaceId);
}

void AccountActions::setInvisible(bool invisible) {
  AppModel* app = app_;
  if (!app)
    return;
  detach(this, QStringLiteral("set status"),
         [app = QPointer<AppModel>(app), invisible](QPointer<AccountActions> self) -> QCoro::Task<> {
           auto change = guarded(self, app->session()->setInvisible(invisible));
           const std::optional<QString> error = co_await std::move(change);
           // No error becomes an empty string, which removes the message of an earlier failure.
           self->setStatusError(error.value_or(QString()));
         });
}

void AccountActions::scheduleOff() {
  AppModel* app = app_;
  if (!app)
    return;
  detach(this, QStringLiteral("schedule off"),
         [app = QPointer<AppModel>(app)](QPointer<AccountActions> self) -> QCoro::Task<> {
           auto change = guarded(self, app->session()->turnScheduleOff());
           const std::optional<QString> error = co_await std::move(change);
           self->setStatusError(error.value_or(QString()));
         });
}

void AccountActions::signOut() {
  if (AppModel* app = app_)
    app->session()->signOut();
}

QString AccountActions::presenceColorName(const QString& state, bool offSchedule) {
  // The schedule is tested first, so "active" while off schedule still gives "warning", not
  // "success".
  if (offSchedule)
    return QStringLiteral("warning");
  if (state == QLatin1String("active"))
    return QStringLiteral("success");
  if (state == QLatin1String("away"))
    return QStringLiteral("warning");
  return QStringLiteral("text3");
}
