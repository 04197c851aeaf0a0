/*
 * Sends one password-reset request for the typed address and turns its outcome into state a view
 * can bind to. An edit or a change of the busy flag goes through recheck, which keeps canSend in
 * step. send trims the address, starts a detached task and returns; the task later writes the
 * error or the sent state back and then frees the busy flag.
 */
#include "PasswordReset.h"

#include "Core/Api/ApiError.h"
#include "Core/Localization/ErrorText.h"
#include "LoginForm.h"
#include "Model/App/AppModel.h"
#include "Services/Detach.h"
#include "Services/Log.h"

#include <QPointer>

PasswordReset::PasswordReset(QObject* parent) : QObject(parent) {}

void PasswordReset::setApp(AppModel* app) {
  if (app == app_)
    return;
  app_ = app;
  emit appChanged();
}

bool PasswordReset::isEmail(const QString& text) {
  const QString t = LoginForm::trim(text);
  const qsizetype at = t.indexOf(QLatin1Char('@'));
  if (at <= 0)
    return false;
  const qsizetype dot = t.lastIndexOf(QLatin1Char('.'));
  return dot > at + 1 && !t.endsWith(QLatin1Char('.'));
}

void PasswordReset::setEmail(const QString& email) {
  if (email_ == email)
    return;
  email_ = email;
  emit emailChanged();
  recheck();
}

void PasswordReset::setBusy(bool busy) {
  if (busy_ == busy)
    return;
  busy_ = busy;
  emit busyChanged();
  recheck();
}

void PasswordReset::setError(QString error) {
  if (error_ == error)
    return;
  error_ = std::move(error);
  emit errorChanged();
}

void PasswordReset::recheck() {
  const bool can = !busy_ && isEmail(email_);
  if (can == canSend_)
    return;
  canSend_ = can;
  emit canSendChanged();
}

void PasswordReset::send() {
  AppModel* app = app_;
  if (!app || sent_ || busy_ || !isEmail(email_))
    return;
  setBusy(true);
  setError({});
  // Copied now, as the field may be edited while the request runs.
  const QString address = LoginForm::trim(email_);
  const QString locale = app->preferences()->languageCode();
  detach(this, QStringLiteral("password reset"),
         [app = QPointer<AppModel>(app), address, locale](QPointer<PasswordReset> self) -> QCoro::Task<> {
           std::exception_ptr failure;
           try {
             auto request = app->api().sendPasswordReset(address, locale);
             co_await std::move(request);
           } catch (const Cancelled&) {
             // A cancelled request frees the form without showing an error.
             if (self)
               self->setBusy(false);
             co_return;
           } catch (...) {
             failure = std::current_exception();
           }
           if (!self)
             co_return;
           if (failure) {
             Log::failure(QStringLiteral("password reset"), errorDescription(failure));
             self->setError(app ? ErrorText::of(failure, app->preferences()->strings()) : QString());
           } else {
             // The field ends up with the address the link was asked for, even if it was edited
             // meanwhile.
             self->setEmail(address);
             self->sent_ = true;
             emit self->sentChanged();
           }
           self->setBusy(false);
         });
}
