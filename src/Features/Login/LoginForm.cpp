/*
 * Holds the login page's state and runs its two waits, reading the saved login and signing in.
 * Setters emit only on a change, and those that bear on signing in end in recheck(), which works
 * out canSignIn_ and announces it when it flips. Both waits run as detached tasks holding a
 * QPointer to the form. A failed sign-in becomes a text through message(), which looks at the
 * server's status first.
 */
#include "LoginForm.h"

#include "Core/Api/ApiError.h"
#include "Core/Localization/ErrorText.h"
#include "Model/App/AppModel.h"
#include "Services/Detach.h"
#include "Services/Keychain.h"
#include "Services/Log.h"

#include <QPointer>

namespace {

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

} // namespace

LoginForm::LoginForm(QObject* parent) : QObject(parent) {}

void LoginForm::setApp(AppModel* app) {
  if (app == app_)
    return;
  app_ = app;
  emit appChanged();
}

QString LoginForm::trim(const QString& text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  // Text of blanks alone moves start up to end, so the second loop does not run and the result is
  // empty.
  while (start < end && isBlank(text.at(start)))
    ++start;
  while (end > start && isBlank(text.at(end - 1)))
    --end;
  return text.mid(start, end - start);
}

void LoginForm::setEmail(const QString& email) {
  // Set before the comparison, so that entering the same text also counts as an edit and load()
  // leaves the fields alone.
  edited_ = true;
  if (email_ == email)
    return;
  email_ = email;
  emit emailChanged();
  recheck();
}

void LoginForm::setPassword(const QString& password) {
  edited_ = true;
  if (password_ == password)
    return;
  password_ = password;
  emit passwordChanged();
  recheck();
}

void LoginForm::setRemember(bool remember) {
  if (remember_ == remember)
    return;
  remember_ = remember;
  emit rememberChanged();
}

void LoginForm::setFocusField(Field field) {
  if (focus_ == field)
    return;
  focus_ = field;
  emit focusFieldChanged();
}

void LoginForm::setBusy(bool busy) {
  if (busy_ == busy)
    return;
  busy_ = busy;
  emit busyChanged();
  recheck();
}

void LoginForm::setError(QString error) {
  if (error_ == error)
    return;
  error_ = std::move(error);
  emit errorChanged();
}

bool LoginForm::canSignIn() const { return canSignIn_; }

void LoginForm::recheck() {
  // The password is not trimmed, as blanks may be part of it.
  const bool can = !busy_ && !trim(email_).isEmpty() && !password_.isEmpty();
  if (can == canSignIn_)
    return;
  canSignIn_ = can;
  emit canSignInChanged();
}

void LoginForm::load() {
  detach(this, QStringLiteral("login"), [](QPointer<LoginForm> self) -> QCoro::Task<> {
    auto read = guarded(self, SavedLogin::read());
    const std::optional<SavedLogin::Credentials> saved = co_await std::move(read);
    // The user may have begun typing while the saved login was read; what was typed wins.
    if (saved && !self->edited_) {
      // The fields are written directly because the setters would mark the form as edited.
      self->email_ = saved->email;
      self->password_ = saved->password;
      emit self->emailChanged();
      emit self->passwordChanged();
      self->setRemember(true);
      self->recheck();
    }
    self->setFocusField(self->email_.isEmpty() ? Field::Email : Field::Password);
  });
}

void LoginForm::signIn() {
  AppModel* app = app_;
  if (!app)
    return;
  const Strings strings = app->preferences()->strings();
  const QString email = trim(email_);
  if (email.isEmpty() || password_.isEmpty() || busy_)
    return;
  setBusy(true);
  setError({});
  // The values are copied before the wait, so edits made meanwhile do not change this attempt, and
  // its error is worded in the language it began with.
  detach(this, QStringLiteral("login"),
         [app = QPointer<AppModel>(app), strings, email, password = password_,
          remember = remember_](QPointer<LoginForm> self) -> QCoro::Task<> {
           std::exception_ptr failure;
           try {
             auto task = app->signIn(email, password, remember);
             co_await std::move(task);
           } catch (const Cancelled&) {
             // A cancelled attempt only frees the form: it shows no error and keeps the password.
             if (self)
               self->setBusy(false);
             co_return;
           } catch (...) {
             failure = std::current_exception();
           }
           // The form may have been destroyed during the wait.
           if (!self)
             co_return;
           if (failure) {
             Log::failure(QStringLiteral("login"), errorDescription(failure));
             self->setError(message(failure, strings));
           } else if (!self->password_.isEmpty()) {
             // After a success the form no longer holds the password; after a failure it stays for
             // another try.
             self->password_.clear();
             emit self->passwordChanged();
           }
           // Comes after the password is cleared, because its recheck() then sees the empty field
           // and keeps canSignIn_ false.
           self->setBusy(false);
         });
}

void LoginForm::chooseLanguage(const QString& code) {
  if (AppModel* app = app_)
    app->preferences()->setLanguageCode(code);
  // The shown error was worded in the former language, so it is removed.
  setError({});
}

void LoginForm::takeResetEmail(const QString& address) {
  if (address.isEmpty() || address == email_)
    return;
  email_ = address;
  emit emailChanged();
  recheck();
}

QString LoginForm::message(const std::exception& error, const Strings& strings) {
  const auto* api = dynamic_cast<const ApiError*>(&error);
  if (api && api->status) {
    // Lower case lets the needles below match any spelling, so "Captcha required" with status 400
    // gives loginUseWeb. The space keeps a match from spanning message and body.
    const QString search =
        (api->serverMessage.value_or(QString()) + QLatin1Char(' ') + api->body.value_or(QString())).toLower();
    const char* key = nullptr;
    switch (*api->status) {
    case 400:
      key = search.contains(QLatin1String("captcha")) ? "loginUseWeb" : "loginFailed";
      break;
    case 403:
      // Tested before "disabled", so an answer that mentions both asks for a password to be set.
      if (search.contains(QLatin1String("passwordsetuprequired")) || search.contains(QLatin1String("password setup")))
        key = "loginSetPassword";
      else if (search.contains(QLatin1String("disabled")))
        key = "loginDisabled";
      else
        key = "loginFailed";
      break;
    case 429:
      key = "loginLocked";
      break;
    case 401:
      key = "loginFailed";
      break;
    default:
      break;
    }
    if (key)
      return strings.get(QLatin1String(key));
  }
  return ErrorText::of(error, strings, strings.get(QStringLiteral("loginFailed")));
}

QString LoginForm::message(const std::exception_ptr& error, const Strings& strings) {
  // Rethrowing is the way to reach the exception behind the pointer. A null pointer, or something
  // not derived from std::exception, ends at the general text below.
  try {
    if (error)
      std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return message(e, strings);
  } catch (...) {
  }
  return ErrorText::of(error, strings, strings.get(QStringLiteral("loginFailed")));
}
