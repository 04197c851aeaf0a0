/*
 * Joins the session, workspace, live and engagement parts of the application model into what an
 * account view shows, and runs the picture and status changes. The getters for the person and the
 * presence read the model afresh and hold no copy; setApp ties the model's signals to this
 * object's, which tell the view to read again. A picture or status change raises its own busy flag
 * before its detached task starts, and a second call is dropped while that flag is up. The picture
 * work reports through finishPhoto, the status work writes its result itself.
 */
#include "AccountSettings.h"

#include "Core/Api/ApiError.h"
#include "Core/Localization/ErrorText.h"
#include "Model/App/AvatarUpload.h"
#include "Model/Watchers/PresenceService.h"
#include "Services/Detach.h"
#include "Services/Log.h"

#include <QImageReader>
#include <QStringList>

#include <utility>

AccountSettings::AccountSettings(QObject* parent) : QObject(parent) {}

void AccountSettings::setApp(AppModel* app) {
  if (app_ == app)
    return;
  if (app_)
    disconnect(app_, nullptr, this, nullptr);
  app_ = app;
  if (app_) {
    connect(app_->session(), &SessionState::accountChanged, this, &AccountSettings::accountChanged);
    connect(app_->session(), &SessionState::userChanged, this, &AccountSettings::accountChanged);
    connect(app_->workspace(), &WorkspaceState::workspaceChanged, this, &AccountSettings::accountChanged);
    connect(app_->session(), &SessionState::myStateChanged, this, &AccountSettings::presenceChanged);
    // presence() can return another service after this signal, so it leads to watchPresence, which
    // moves the connection over, and not straight to presenceChanged.
    connect(app_->live(), &LiveState::presenceChanged, this, &AccountSettings::watchPresence);
    if (EngagementService* engagement = app_->engagement())
      connect(engagement, &EngagementService::campaignsChanged, this, &AccountSettings::paneHeightChanged);
  }
  watchPresence();
  emit appChanged();
  emit accountChanged();
  emit paneHeightChanged();
}

void AccountSettings::watchPresence() {
  PresenceService* now = presence();
  // Connecting only when the service differs keeps a single connection to it; a second one would
  // emit presenceChanged twice for one change.
  if (watched_ != now) {
    if (watched_)
      disconnect(watched_, nullptr, this, nullptr);
    watched_ = now;
    if (now)
      connect(now, &PresenceService::availabilityChanged, this, &AccountSettings::presenceChanged);
  }
  emit presenceChanged();
}

QString AccountSettings::name() const {
  if (!app_)
    return {};
  // An account without a profile, or with a missing or empty full name, falls through to the user.
  const auto& account = app_->session()->account();
  if (account && account->profile && account->profile->fullName && !account->profile->fullName->isEmpty())
    return *account->profile->fullName;
  const auto& user = app_->session()->user();
  return user ? user->fullName.value_or(QString()) : QString();
}

QString AccountSettings::email() const { return app_ ? app_->session()->userEmail() : QString(); }

QString AccountSettings::avatarName() const {
  const QString n = name();
  return n.isEmpty() ? email() : n;
}

QString AccountSettings::avatarUrl() const { return app_ ? app_->session()->avatarUrl() : QString(); }

QString AccountSettings::workspaceName() const {
  return app_ && app_->workspace()->isOpen() ? app_->workspace()->name() : QString();
}

PresenceService* AccountSettings::presence() const { return app_ ? app_->live()->presence() : nullptr; }

bool AccountSettings::invisible() const {
  PresenceService* p = presence();
  return p && p->isInvisible();
}

// The campaign is looked up at each read, so 350 becomes 490 once campaignsChanged makes the view
// read again.
int AccountSettings::paneHeight() const {
  EngagementService* engagement = app_ ? app_->engagement() : nullptr;
  return engagement && engagement->ad(kPlacement) ? kHeightWithCampaign : kHeight;
}

// Types are matched exactly and keep the order of kTypes: with only png and jpg readable, "Photo"
// gives "Photo (*.png *.jpg)".
QString AccountSettings::photoFilter(const QString& label) {
  // The picture types a photo may come in; a type stays out when no installed image plugin
  // reads it (HEIC has none on a stock system).
  static const char* const kTypes[] = {"png", "jpg", "jpeg", "gif", "webp", "heic", "heif", "bmp", "tif", "tiff"};
  const QList<QByteArray> readable = QImageReader::supportedImageFormats();
  QStringList patterns;
  for (const char* type : kTypes)
    if (readable.contains(QByteArray(type)))
      patterns << QStringLiteral("*.") + QLatin1String(type);
  return label + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

void AccountSettings::uploadPhoto(const QUrl& file) {
  // A URL that is not a local file gives an empty path and is dropped without an error.
  const QString path = file.isLocalFile() ? file.toLocalFile() : QString();
  if (path.isEmpty())
    return;
  changePhoto(PhotoAction::upload, path);
}

void AccountSettings::removePhoto() { changePhoto(PhotoAction::remove, QString()); }

namespace {
// The removal and the reading of the account after it, as one piece of work that goes on
// when the pane closes.
QCoro::Task<void> removeAndReload(QPointer<AppModel> app) {
  auto removal = guarded(app, app->api().removeAvatar());
  co_await std::move(removal);
  // Reached only when the removal succeeded: an exception from the first await leaves the
  // coroutine before the reload.
  auto reload = guarded(app, app->session()->reloadAccount());
  co_await std::move(reload);
}
} // namespace

// A removal comes with an empty path, which runPhotoAction does not read. An earlier photoError_
// stays until finishPhoto replaces it.
void AccountSettings::changePhoto(PhotoAction action, QString path) {
  if (photoBusy_ || !app_)
    return;
  photoBusy_ = true;
  emit photoChanged();
  detach(this, QStringLiteral("avatar"), [app = app_, action, path](QPointer<AccountSettings> self) {
    return runPhotoAction(self, app, action, path);
  });
}

// Static, with both objects held by QPointer, because the pane may be destroyed during the await;
// a member coroutine would go on with a dangling this.
QCoro::Task<void> AccountSettings::runPhotoAction(QPointer<AccountSettings> self, QPointer<AppModel> app,
                                                  PhotoAction action, QString path) {
  std::optional<QString> error;
  try {
    QCoro::Task<void> work = action == PhotoAction::upload ? app->session()->uploadAvatar(path) : removeAndReload(app);
    co_await std::move(work);
  } catch (const Cancelled&) {
    throw;
  } catch (const AvatarUpload::Failure& failure) {
    // error holds a text key at first; the step after swaps it for the wording, which needs the
    // application model.
    error = failure.error == AvatarUpload::Error::tooLarge ? QStringLiteral("avatarTooLarge")
                                                           : QStringLiteral("avatarUnreadable");
    if (app)
      error = app->preferences()->text(*error);
  } catch (const std::exception& e) {
    Log::failure(QStringLiteral("avatar"), errorDescription(e));
    error = app ? ErrorText::of(e, app->preferences()->strings()) : errorDescription(e);
  }
  // The pane may have closed meanwhile; the work itself has run to its end.
  if (self)
    self->finishPhoto(std::move(error));
}

void AccountSettings::finishPhoto(std::optional<QString> error) {
  photoBusy_ = false;
  // No value means success and wipes the error of an earlier try.
  photoError_ = std::move(error);
  emit photoChanged();
}

void AccountSettings::dismissPhotoError() {
  if (!photoError_)
    return;
  photoError_.reset();
  emit photoChanged();
}

void AccountSettings::setInvisible(bool on) {
  if (changingStatus_ || !app_)
    return;
  changingStatus_ = true;
  emit statusChanged();
  detach(this, QStringLiteral("status"), [app = app_, on](QPointer<AccountSettings> self) -> QCoro::Task<void> {
    auto change = guarded(self, app->session()->setInvisible(on));
    std::optional<QString> error = co_await std::move(change);
    // Flag and error both change before the signal, so a view that reads on statusChanged sees the
    // two new values together.
    self->changingStatus_ = false;
    self->statusError_ = std::move(error);
    emit self->statusChanged();
    emit self->presenceChanged();
  });
}

void AccountSettings::dismissStatusError() {
  if (!statusError_)
    return;
  statusError_.reset();
  emit statusChanged();
}

void AccountSettings::signOut() {
  if (app_)
    app_->session()->signOut();
}
