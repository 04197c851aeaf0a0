/*
 * Presents the account pane's values by reading them from the current settings inputs at each
 * call, and passes on the signals of those inputs as its own. Whenever the model announces new
 * inputs, the connections are rebuilt and the bound properties are told to read again. Picture and
 * status changes run as detached coroutines, each kind behind its own busy flag, and a failure
 * ends up as the notice. A picture change goes through changePhoto, runPhotoAction and
 * finishPhoto, which releases the flag.
 */
#include "AccountSettings.h"

#include "Core/Api/ApiError.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Localization/ErrorText.h"
#include "Model/App/AvatarUpload.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Watchers/PresenceService.h"
#include "Services/Detach.h"
#include "Services/Log.h"

#include <utility>

AccountSettings::AccountSettings(SettingsModel& model) : model_(model) {
  // Nothing is connected to the inputs until the model first emits inputsChanged.
  connect(&model, &SettingsModel::inputsChanged, this, &AccountSettings::wire);
}

const SettingsInputs& AccountSettings::inputs() const { return model_.inputs(); }

void AccountSettings::wire() {
  // The old connections go first; otherwise a replaced session would still drive this pane, and an
  // object kept in the new inputs would signal twice.
  for (const QMetaObject::Connection& c : std::as_const(wired_))
    disconnect(c);
  wired_.clear();
  const SettingsInputs& in = inputs();
  if (SessionState* session = in.session) {
    wired_ << connect(session, &SessionState::accountChanged, this, &AccountSettings::accountChanged);
    wired_ << connect(session, &SessionState::userChanged, this, &AccountSettings::accountChanged);
    wired_ << connect(session, &SessionState::myStateChanged, this, &AccountSettings::presenceChanged);
  }
  if (WorkspaceState* workspace = in.workspace)
    wired_ << connect(workspace, &WorkspaceState::workspaceChanged, this, &AccountSettings::accountChanged);
  // The live state can swap its presence service while staying the same object, so the service's
  // own connection is handled in watchPresence and not kept in wired_.
  if (LiveState* live = in.live)
    wired_ << connect(live, &LiveState::presenceChanged, this, &AccountSettings::watchPresence);
  if (EngagementService* engagement = in.engagement)
    wired_ << connect(engagement, &EngagementService::campaignsChanged, this, &AccountSettings::paneHeightChanged);
  // Called here as well because new inputs can bring another presence service without any signal
  // from the live state.
  watchPresence();
  emit inputsChanged();
  emit accountChanged();
  emit paneHeightChanged();
}

void AccountSettings::watchPresence() {
  PresenceService* now = presence();
  // Connects only when the service differs from the watched one, so repeated calls do not stack up
  // connections. The pointer clears itself when the service is destroyed, which leaves nothing to
  // disconnect.
  if (watched_ != now) {
    if (watched_)
      disconnect(watched_, nullptr, this, nullptr);
    watched_ = now;
    if (now)
      connect(now, &PresenceService::availabilityChanged, this, &AccountSettings::presenceChanged);
  }
  // Sent even when the service is the same, since this is also the handler for the live state's
  // presence signal.
  emit presenceChanged();
}

QString AccountSettings::name() const {
  const SessionState* session = inputs().session;
  if (!session)
    return {};
  const auto& account = session->account();
  // Each level can be absent, and an empty profile name counts as absent, so the user's name is
  // tried next.
  if (account && account->profile && account->profile->fullName && !account->profile->fullName->isEmpty())
    return *account->profile->fullName;
  const auto& user = session->user();
  return user ? user->fullName.value_or(QString()) : QString();
}

QString AccountSettings::email() const { return inputs().session ? inputs().session->userEmail() : QString(); }

QString AccountSettings::avatarName() const {
  const QString n = name();
  return n.isEmpty() ? email() : n;
}

QString AccountSettings::avatarUrl() const { return inputs().session ? inputs().session->avatarUrl() : QString(); }

QString AccountSettings::workspaceName() const {
  const WorkspaceState* workspace = inputs().workspace;
  return workspace && workspace->isOpen() ? workspace->name() : QString();
}

PresenceService* AccountSettings::presence() const { return inputs().live ? inputs().live->presence() : nullptr; }

QString AccountSettings::myState() const {
  // Without a session the state reads as "offline", not as an empty word.
  return inputs().session ? inputs().session->myState() : QStringLiteral("offline");
}

QString AccountSettings::statusLine() const { return inputs().session ? inputs().session->myStatusLine() : QString(); }

EngagementService* AccountSettings::engagement() const { return inputs().engagement; }

bool AccountSettings::invisible() const {
  PresenceService* p = presence();
  return p && p->isInvisible();
}

int AccountSettings::paneHeight() const {
  EngagementService* campaigns = engagement();
  // With an ad for the placement the height is 490, otherwise 350; the campaignsChanged connection
  // made in wire tells the pane to read it again.
  return campaigns && campaigns->ad(kPlacement) ? kHeightWithCampaign : kHeight;
}

void AccountSettings::activate() { clearNotice(); }

void AccountSettings::uploadPhoto(const QUrl& file) {
  // An address that is not a local file gives an empty path and is dropped without a notice.
  const QString path = file.isLocalFile() ? file.toLocalFile() : QString();
  if (path.isEmpty())
    return;
  changePhoto(PhotoAction::upload, path);
}

void AccountSettings::removePhoto() { changePhoto(PhotoAction::remove, QString()); }

namespace {
// The removal and the reading of the account after it, as one piece of work that goes on
// when the window closes.
QCoro::Task<void> removeAndReload(LumoraAPI* api, QPointer<SessionState> session) {
  auto removal = guarded(session, api->removeAvatar());
  co_await std::move(removal);
  // Read only after the removal has finished, so the account reflects it; if the removal throws,
  // this is not reached.
  auto reload = guarded(session, session->reloadAccount());
  co_await std::move(reload);
}
} // namespace

void AccountSettings::changePhoto(PhotoAction action, QString path) {
  // One picture action at a time: an upload asked for during a removal is dropped, not queued.
  if (photoBusy_ || !inputs().connected())
    return;
  // Set before the work starts, so a second click already finds the pane busy.
  photoBusy_ = true;
  emit photoChanged();
  // The inputs are captured by copy, because the work must not read them through a pane that may
  // be gone by then.
  detach(this, QStringLiteral("avatar"), [in = inputs(), action, path](QPointer<AccountSettings> self) {
    return runPhotoAction(self, in, action, path);
  });
}

QCoro::Task<void> AccountSettings::runPhotoAction(QPointer<AccountSettings> self, SettingsInputs in, PhotoAction action,
                                                  QString path) {
  std::optional<QString> error;
  try {
    QCoro::Task<void> work =
        action == PhotoAction::upload ? in.session->uploadAvatar(path) : removeAndReload(in.api, in.session);
    co_await std::move(work);
  } catch (const Cancelled&) {
    // Passed on ahead of the general handler, so a cancellation is not shown as a failed action.
    throw;
  } catch (const AvatarUpload::Failure& failure) {
    // Holds a text key first, which is translated just below when preferences are at hand.
    error = failure.error == AvatarUpload::Error::tooLarge ? QStringLiteral("avatarTooLarge")
                                                           : QStringLiteral("avatarUnreadable");
    if (in.preferences)
      error = in.preferences->text(*error);
  } catch (const std::exception& e) {
    // Only these general failures are logged; a picture that is too large or unreadable just
    // reaches the notice.
    Log::failure(QStringLiteral("avatar"), errorDescription(e));
    error = in.preferences ? ErrorText::of(e, in.preferences->strings()) : errorDescription(e);
  }
  // The window may have closed meanwhile; the work itself has run to its end.
  if (self)
    self->finishPhoto(std::move(error));
}

void AccountSettings::finishPhoto(std::optional<QString> error) {
  // Released on success and failure alike, before any notice is set, so the pane can take another
  // try while the error shows.
  photoBusy_ = false;
  emit photoChanged();
  if (error)
    setNotice(failure(QStringLiteral("avatarFailed"), *error));
}

Notice AccountSettings::failure(const QString& titleKey, const QString& message) const {
  Notice failed = Notice::error(message);
  // Without preferences the title stays empty and the message stands alone.
  failed.title = inputs().preferences ? inputs().preferences->text(titleKey) : QString();
  return failed;
}

void AccountSettings::setNotice(Notice notice) {
  // An equal notice sends no signal, so clearing when none is shown does nothing.
  if (notice == notice_)
    return;
  notice_ = std::move(notice);
  emit noticeChanged();
}

void AccountSettings::clearNotice() { setNotice(Notice()); }

void AccountSettings::setInvisible(bool on) {
  // Has its own flag, so a status change can run beside a picture action, but not beside another
  // status change.
  if (changingStatus_ || !inputs().connected())
    return;
  changingStatus_ = true;
  emit statusChanged();
  detach(this, QStringLiteral("status"),
         [session = inputs().session, on](QPointer<AccountSettings> self) -> QCoro::Task<void> {
           auto change = guarded(self, session->setInvisible(on));
           // The session reports failure as a returned text; no value means the change succeeded.
           std::optional<QString> error = co_await std::move(change);
           self->changingStatus_ = false;
           emit self->statusChanged();
           // Sent after a failure too, so that a switch the user has already flipped reads the
           // actual state again.
           emit self->presenceChanged();
           if (error)
             self->setNotice(self->failure(QStringLiteral("statusChangeFailed"), *error));
         });
}

void AccountSettings::signOut() {
  if (SessionState* session = inputs().session)
    session->signOut();
}
