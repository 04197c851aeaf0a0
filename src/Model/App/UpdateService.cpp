/*
 * Feeds the platform configuration into an Updater and turns the updater's state into what the
 * update window shows. The constructor builds the updater only from a key that decodes; without
 * one controller_ stays null, and the methods that use it test for that. configure() stores the
 * feed and starts the updater at the first live configuration that names a feed, while the updater
 * pulls the stored feed back through feed() by a callback. attention() then combines the updater's
 * state with the version last dismissed.
 */
#include "Model/App/UpdateService.h"

#include "Model/App/AppModel.h"
#include "Platform/Update/LinuxUpdateInstaller.h"
#include "Platform/Update/UpdateSignature.h"
#include "Services/Log.h"

// state() casts the updater's state by number, so both enums must keep the same order. Only
// Checking (1) and Failed (7) are pinned here; a state added or moved between them must be changed
// in both.
static_assert(int(Updater::State::failed) == int(UpdateService::State::Failed) &&
              int(Updater::State::checking) == int(UpdateService::State::Checking));
static_assert(int(UpdateSettings::Requirement::blocked) == int(UpdateService::Requirement::Blocked));

UpdateService::UpdateService(AppModel& app, const std::optional<QString>& key, UpdateInstaller* installer)
    : QObject(&app), app_(app) {
  const std::optional<QByteArray> raw = key ? UpdateSignature::decodeKey(*key) : std::nullopt;
  // A blank key counts as no key and is not logged; only text that fails to decode is.
  if (key && !raw && !key->trimmed().isEmpty())
    Log::failure(QStringLiteral("update"), QStringLiteral("the signing key is not an Ed25519 key"));
  if (!raw) {
    status_ = Status::Unavailable;
    return;
  }
  // An installer passed in stays the caller's; one made here is owned, and is declared before
  // controller_ so that it outlives the updater using it.
  if (!installer) {
    ownInstaller_ = std::make_unique<LinuxUpdateInstaller>(LinuxUpdateInstaller::forThisProgram(*raw));
    installer = ownInstaller_.get();
  }
  QPointer<UpdateService> self(this);
  controller_ = std::make_unique<Updater>(*raw, installer, AppModel::version(),
                                          [self] { return self ? self->feed() : Updater::Feed{}; });
  connect(controller_.get(), &Updater::stateChanged, this, &UpdateService::stateChanged);
  connect(controller_.get(), &Updater::progressChanged, this, &UpdateService::progressChanged);
}

// Defined here because the header only forward-declares UpdateInstaller, and unique_ptr needs the
// full type to delete it.
UpdateService::~UpdateService() = default;

std::optional<QString> UpdateService::buildKey() {
#ifdef VANTIK_UPDATE_PUBLIC_KEY
  const QString key = QStringLiteral(VANTIK_UPDATE_PUBLIC_KEY);
  if (!key.trimmed().isEmpty())
    return key;
#endif
  return std::nullopt;
}

Updater::Feed UpdateService::feed() const {
  QMutexLocker lock(&feedLock_);
  Updater::Feed f;
  f.url = feedUrl_;
  if (beta_)
    f.channels.insert(QStringLiteral("beta"));
  return f;
}

// The requirement and download link are applied before controller_ is tested, so a build without a
// key still learns that its version is blocked.
void UpdateService::configure(const UpdateSettings& settings, bool live) {
  const Requirement required = Requirement(int(settings.requirement(AppModel::version())));
  if (required != requirement_) {
    requirement_ = required;
    emit requirementChanged();
  }
  if (settings.downloadUrl != downloadUrl_) {
    downloadUrl_ = settings.downloadUrl;
    emit downloadUrlChanged();
  }
  if (live) {
    // Covers both writes, so feed() cannot pair a new URL with an old channel. The block ends
    // before the updater is called: feed() takes the same non-recursive mutex.
    QMutexLocker lock(&feedLock_);
    feedUrl_ = settings.appcastUrl;
    beta_ = settings.channel == QLatin1String("beta");
  }
  if (!controller_)
    return;
  if (!controller_->started()) {
    // Only a configuration just fetched that names a feed starts the updater, once.
    if (!live || !settings.appcastUrl)
      return;
    controller_->start();
  }
  // A required update is looked for even when the settings turn automatic checks off.
  controller_->setAutomaticChecks(settings.autoCheck || requirement_ != Requirement::None);
  controller_->setAutomaticDownloads(settings.autoDownload);
  // Minutes to seconds: 60 becomes 3600.
  controller_->setCheckInterval(double(settings.checkIntervalMinutes) * 60);
  if (requirement_ != Requirement::None)
    controller_->checkInBackground();
}

void UpdateService::checkForUpdates() {
  if (controller_)
    controller_->checkForUpdates();
}

void UpdateService::install() {
  if (controller_)
    controller_->install();
}

void UpdateService::dismiss() {
  if (!controller_)
    return;
  // Noted before the updater is told, while the offered release can still be read.
  dismissedVersion_ = foundVersion();
  controller_->dismiss();
}

bool UpdateService::attention() const {
  if (!controller_)
    return false;
  using State = Updater::State;
  const State s = controller_->state();
  if (s == State::idle)
    return false;
  if (controller_->userInitiated())
    return true;
  // For a background check: after "2.1" is dismissed, finding "2.1" again stays quiet but "2.2"
  // asks for the window. The dismissed version lives in memory only, so a restart forgets it.
  switch (s) {
  case State::available:
  case State::packageManaged:
    return foundVersion() != dismissedVersion_;
  case State::failed:
    return true;
  default:
    return false;
  }
}

QString UpdateService::foundVersion() const {
  return controller_ && controller_->found() ? controller_->found()->version : QString();
}

QString UpdateService::releaseNotes() const {
  return controller_ && controller_->found() ? controller_->found()->notes : QString();
}
