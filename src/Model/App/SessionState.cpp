/*
 * Holds the session's phase, user and account, signals their changes, and derives the display
 * name, avatar and status line from them and the presence service. Signing in, signing out and
 * restoring are started here as detached tasks, while the application model does the work.
 * Coroutines keep a QPointer to this object and check it after a wait before touching members
 * again. Presence changes report failure as a text for the user instead of throwing.
 */
#include "Model/App/SessionState.h"

#include "Core/Localization/ErrorText.h"
#include "Model/App/AppModel.h"
#include "Model/Common/Changed.h"
#include "Services/Detach.h"
#include "Services/Log.h"

SessionState::SessionState(AppModel& app) : QObject(&app), app_(app) {}

void SessionState::setPhase(Phase phase) {
  if (assignChanged(phase_, phase))
    emit phaseChanged();
}

void SessionState::setUser(std::optional<User> user) {
  if (!assignChanged(user_, std::move(user)))
    return;
  emit userChanged();
  // The name is derived from the user and the account, so a change of either one announces it.
  emit myNameChanged();
}

void SessionState::setAccount(std::optional<Account> account) {
  if (!assignChanged(account_, std::move(account)))
    return;
  emit accountChanged();
  emit myNameChanged();
}

QString SessionState::avatarUrl() const {
  if (account_ && account_->profile)
    return account_->profile->avatarUrl.value_or(QString());
  return {};
}

// Takes the first name available: profile, user record, email address, then the word for an
// account. With an empty profile name and the user name Ann, the result is Ann.
QString SessionState::myName() const {
  if (account_ && account_->profile && account_->profile->fullName && !account_->profile->fullName->isEmpty())
    return *account_->profile->fullName;
  if (user_ && user_->fullName && !user_->fullName->isEmpty())
    return *user_->fullName;
  if (user_ && user_->email)
    return *user_->email;
  return app_.preferences()->strings().get(QStringLiteral("account"));
}

void SessionState::setKeychainProblem(QString problem) {
  if (assignChanged(keychainProblem_, std::move(problem)))
    emit keychainProblemChanged();
}

void SessionState::setSigningIn(bool on) {
  if (assignChanged(signingIn_, on))
    emit signingInChanged();
}

void SessionState::setSignInError(QString text) {
  if (assignChanged(signInError_, std::move(text)))
    emit signInErrorChanged();
}

void SessionState::signIn(const QString& email, const QString& password, bool remember) {
  // A second request while one runs is dropped, so two sign-ins started here never overlap.
  if (signingIn_)
    return;
  setSigningIn(true);
  setSignInError({});
  detach(this, QStringLiteral("sign in"), [email, password, remember](QPointer<SessionState> self) -> QCoro::Task<> {
    // Kept past the try block so that success, cancellation and failure share the same ending: the
    // flag is cleared each time, but only a failure sets an error text.
    std::exception_ptr failure;
    try {
      auto task = self->app_.signIn(email, password, remember);
      co_await std::move(task);
    } catch (const Cancelled&) {
    } catch (...) {
      failure = std::current_exception();
    }
    // The object may have been destroyed during the wait, so nothing of it is touched before this
    // check.
    if (!self)
      co_return;
    self->setSigningIn(false);
    if (failure)
      self->setSignInError(ErrorText::of(failure, self->app_.preferences()->strings()));
  });
}

void SessionState::signOut() {
  detach(this, QStringLiteral("sign out"), [](QPointer<SessionState> self) -> QCoro::Task<> {
    auto task = self->app_.signOut();
    co_await std::move(task);
  });
}

void SessionState::signInInstead() {
  // Leaves the launch screen only when a keychain problem holds it there; in any other state the
  // call does nothing.
  if (phase_ == Phase::Launching && !keychainProblem_.isEmpty())
    setPhase(Phase::SignedOut);
}

void SessionState::retryRestore() {
  detach(this, QStringLiteral("restore session"), [](QPointer<SessionState> self) -> QCoro::Task<> {
    auto task = self->app_.restoreSession();
    co_await std::move(task);
  });
}

QString SessionState::myState() const {
  const PresenceService* presence = app_.live()->presence();
  return presence ? presence->state() : QStringLiteral("offline");
}

QString SessionState::presenceLabel(const QString& state) const {
  // Offline is the default, so a state not matched below is shown as offline too.
  QString key = QStringLiteral("presenceOffline");
  if (state == QLatin1String("active"))
    key = QStringLiteral("presenceActive");
  else if (state == QLatin1String("away"))
    key = QStringLiteral("presenceAway");
  else if (state == QLatin1String("disconnected"))
    key = QStringLiteral("presenceDisconnected");
  return app_.preferences()->strings().get(key);
}

// Joins the presence label with at most one addition. An off-schedule reason wins over
// invisibility: active with day_disabled gives the active label, a middle dot and the day-off
// text, even when the user is also invisible.
QString SessionState::myStatusLine() const {
  const Strings& strings = app_.preferences()->strings();
  QStringList parts{presenceLabel(myState())};
  if (const PresenceService* presence = app_.live()->presence()) {
    if (const std::optional<QString> reason = presence->offScheduleReason())
      parts << strings.get(*reason == QLatin1String("day_disabled") ? QStringLiteral("presenceDayOff")
                                                                    : QStringLiteral("presenceOutsideSchedule"));
    else if (presence->isInvisible())
      parts << strings.get(QStringLiteral("statusInvisible"));
  }
  return parts.join(QStringLiteral(" \u00b7 "));
}

// Returns none on success, on cancellation and when there is nothing to change; otherwise the
// localized error text.
QCoro::Task<std::optional<QString>> SessionState::setInvisible(bool on) {
  QPointer<PresenceService> presence = app_.live()->presence();
  if (!presence || presence->isInvisible() == on)
    co_return std::nullopt;
  QPointer<SessionState> self(this);
  try {
    auto change = presence->setInvisible(on);
    co_await std::move(change);
  } catch (const Cancelled&) {
    co_return std::nullopt;
  } catch (const std::exception& e) {
    // The strings are reached through app_, so a failure arriving after this object is gone is
    // dropped.
    if (!self)
      co_return std::nullopt;
    Log::failure(QStringLiteral("set status"), errorDescription(e));
    co_return ErrorText::of(e, app_.preferences()->strings());
  }
  co_return std::nullopt;
}

// Same result convention as setInvisible(), but the request goes out whenever a presence service
// exists, without comparing the present setting first.
QCoro::Task<std::optional<QString>> SessionState::turnScheduleOff() {
  QPointer<PresenceService> presence = app_.live()->presence();
  if (!presence)
    co_return std::nullopt;
  QPointer<SessionState> self(this);
  try {
    auto change = presence->setScheduleEnabled(false);
    co_await std::move(change);
  } catch (const Cancelled&) {
    co_return std::nullopt;
  } catch (const std::exception& e) {
    if (!self)
      co_return std::nullopt;
    Log::failure(QStringLiteral("schedule off"), errorDescription(e));
    co_return ErrorText::of(e, app_.preferences()->strings());
  }
  co_return std::nullopt;
}

// A failed request is logged and not passed on, so the account known before stays in place and
// awaiting callers carry on.
QCoro::Task<void> SessionState::reloadAccount() {
  QPointer<SessionState> self(this);
  try {
    auto request = app_.client().get<Account>(QStringLiteral("/api/account/me"));
    Account account = co_await std::move(request);
    if (self)
      setAccount(std::move(account));
  } catch (const Cancelled&) {
  } catch (const std::exception& e) {
    if (self)
      Log::failure(QStringLiteral("account"), errorDescription(e));
  }
}
