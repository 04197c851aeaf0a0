#pragma once

#include "Core/Api/Records/Session.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

class AppModel;

// Who is signed in: the phase of the application, the user and the account, and why a
// stored session could not be restored. The sign-in, sign-out and restore operations run
// in AppModel; this part holds their state.
class SessionState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of AppModel")
  Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
  Q_PROPERTY(bool signedIn READ signedIn NOTIFY phaseChanged)
  Q_PROPERTY(QString userId READ userId NOTIFY userChanged)
  Q_PROPERTY(QString userEmail READ userEmail NOTIFY userChanged)
  Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY accountChanged)
  Q_PROPERTY(QString myName READ myName NOTIFY myNameChanged)
  Q_PROPERTY(QString myState READ myState NOTIFY myStateChanged)
  Q_PROPERTY(QString myStatusLine READ myStatusLine NOTIFY myStateChanged)
  Q_PROPERTY(QString keychainProblem READ keychainProblem NOTIFY keychainProblemChanged)
  Q_PROPERTY(bool signingIn READ signingIn NOTIFY signingInChanged)
  Q_PROPERTY(QString signInError READ signInError NOTIFY signInErrorChanged)

public:
  enum class Phase { Launching, SignedOut, SignedIn };
  Q_ENUM(Phase)

  explicit SessionState(AppModel& app);

  Phase phase() const { return phase_; }
  bool signedIn() const { return phase_ == Phase::SignedIn; }
  void setPhase(Phase phase);

  const std::optional<User>& user() const { return user_; }
  void setUser(std::optional<User> user);
  QString userId() const { return user_ ? user_->id : QString(); }
  QString userEmail() const { return user_ ? user_->email.value_or(QString()) : QString(); }

  const std::optional<Account>& account() const { return account_; }
  void setAccount(std::optional<Account> account);
  QString avatarUrl() const;

  // The account's profile name, else the user's full name, else the user's e-mail, else
  // the text of "account".
  QString myName() const;

  // Empty while the keychain answers. A keychain that cannot be read (locked or absent)
  // at start-up leaves the session unknown, not ended: this holds why.
  QString keychainProblem() const { return keychainProblem_; }
  void setKeychainProblem(QString problem);

  // The own presence word: the presence service's state, "offline" while none runs.
  QString myState() const;
  // "active", "away", "disconnected" to their texts; anything else reads as offline.
  Q_INVOKABLE QString presenceLabel(const QString& state) const;
  // The state's label, then the off-schedule reason or, when invisible, "invisible".
  QString myStatusLine() const;
  // Invisible mode through the presence service; nothing when there is no service or the
  // mode is already so. A failure is logged and its text returned.
  QCoro::Task<std::optional<QString>> setInvisible(bool on);
  QCoro::Task<std::optional<QString>> turnScheduleOff();
  // The account again ("/api/account/me"); a failure is logged and the old one stays.
  QCoro::Task<void> reloadAccount();
  // Uploads the picture file at `path` as the new avatar, then reloads the account. Throws
  // AvatarUpload::Failure (unreadable, too large) or the upload's ApiError; nothing is
  // logged, the caller shows it.
  QCoro::Task<void> uploadAvatar(QString path);

  // The sign-in form's request: runs AppModel::signIn and keeps its error text.
  Q_INVOKABLE void signIn(const QString& email, const QString& password, bool remember);
  Q_INVOKABLE void signOut();
  // Reads the stored session again after the keychain failed.
  Q_INVOKABLE void retryRestore();
  // While the stored session cannot be read (keychainProblem): the sign-in screen instead of
  // the wait. The stored session and the cache stay; a sign-in replaces the session.
  Q_INVOKABLE void signInInstead();
  bool signingIn() const { return signingIn_; }
  QString signInError() const { return signInError_; }

Q_SIGNALS:
  void phaseChanged();
  void userChanged();
  void accountChanged();
  void myNameChanged();
  void myStateChanged();
  void keychainProblemChanged();
  void signingInChanged();
  void signInErrorChanged();

private:
  void setSigningIn(bool on);
  void setSignInError(QString text);

  AppModel& app_;
  Phase phase_ = Phase::Launching;
  std::optional<User> user_;
  std::optional<Account> account_;
  QString keychainProblem_;
  bool signingIn_ = false;
  QString signInError_;
};
