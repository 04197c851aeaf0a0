/*
 * Owns the application's state objects and services and drives the session through launch, sign-in
 * and sign-out. start() shows a cached launch snapshot when there is one, refreshes the platform
 * configuration, then restores the session with the stored token; a restore and a sign-in both
 * continue in enter(), which picks the workspace and opens it. Signing out, whether asked for or
 * forced by an unauthorized answer, ends in signedOut(). The coroutines hold a QPointer to the
 * model, because it can be destroyed while they wait.
 */
#include "Model/App/AppModel.h"

#include "Core/Config/AppId.h"
#include "Model/App/LaunchSnapshot.h"
#include "Model/Thread/AttachmentStore.h"

#include "Platform/PortalMemoryMonitor.h"
#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/FileCache.h"
#include "Services/Keychain.h"
#include "Services/Log.h"
#include "Services/Paths.h"
#include "Services/Preferences.h"

#include <QFile>
#include <QJSEngine>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

namespace {
// Set at the end of the constructor, so instance() does not hand out a model whose services are
// still being built.
AppModel* currentInstance = nullptr;

// Gives no origin when none is saved or when the saved text fails strict URL parsing.
std::optional<QUrl> rememberedOrigin(const AppSettings& settings) {
  if (!settings.apiOrigin)
    return std::nullopt;
  const QUrl url(*settings.apiOrigin, QUrl::StrictMode);
  if (!url.isValid())
    return std::nullopt;
  return url;
}
// Takes over a store whose model is going away: it waits for the store to settle and only then
// schedules its deletion.
QCoro::Task<void> keepUntilSettled(KeychainSessionStore* store) {
  auto settled = store->settled();
  co_await std::move(settled);
  store->deleteLater();
}
} // namespace

AppModel::AppModel(Options options, QObject* parent)
    : QObject(parent), options_(options), notifier_(QString::fromLatin1(AppId::kId)), preferences_(*this),
      platform_(*this), session_(*this), workspace_(*this), counters_(*this), lookups_(*this), navigation_(*this),
      calls_(*this), cache_(*this), live_(*this) {
  // A store passed in through the options is used but not owned; ownStore_ stays empty then, and
  // the destructor leaves that store alone.
  if (options_.sessionStore) {
    store_ = options_.sessionStore;
  } else {
    ownStore_ = std::make_unique<KeychainSessionStore>();
    store_ = ownStore_.get();
  }
  // The services are built in order of need: the API wraps the client, and engagementInputs()
  // copies the API's pointer, so both must exist before the engagement service.
  client_ = std::make_unique<ApiClient>(store_, rememberedOrigin(preferences_.settings()), version(), options_.network);
  api_ = std::make_unique<LumoraAPI>(*client_);
  engagement_ = std::make_unique<EngagementService>(engagementInputs());
  updates_ = std::make_unique<UpdateService>(*this, options_.updateKey ? options_.updateKey : UpdateService::buildKey(),
                                             options_.updateInstaller);
  preferences_.recheckClosesToMenuBar();
  installHooks();
  // The attachment cache downloads through this model's backend and empties with its caches.
  AttachmentStore::shared().setApi(api_.get(), this);
  cache_.registerMemoryCache(&AttachmentStore::shared(), [](PurgeReason r) { AttachmentStore::shared().purge(r); });
  currentInstance = this;
}

AppModel::~AppModel() {
  // Another model may have become the current one since; its registration must not be cleared
  // here.
  if (currentInstance == this)
    currentInstance = nullptr;
  AttachmentStore::shared().releaseApi(this);
  // No request may outlive the transport: the frame says goodbye before it ends the model.
  engagement_->halt();
  live_.stopShell();
  live_.stopPresence();
  live_.stopRealtime();
  cache_.close();
  // Token writes still on their way to the keychain finish after the model.
  if (ownStore_)
    detach(this, QStringLiteral("keychain"),
           [store = ownStore_.release()](QPointer<AppModel>) { return keepUntilSettled(store); });
}

AppModel* AppModel::instance() { return currentInstance; }

AppModel* AppModel::create(QQmlEngine*, QJSEngine*) {
  AppModel* app = instance();
  // QML would otherwise be free to take ownership of the object returned by this factory and
  // delete it; the model belongs to the C++ side.
  if (app)
    QJSEngine::setObjectOwnership(app, QJSEngine::CppOwnership);
  return app;
}

QString AppModel::version() {
#ifdef VANTIK_VERSION
  return QStringLiteral(VANTIK_VERSION);
#else
  return QStringLiteral("0.0.0");
#endif
}

// The engagement service lives inside this model, so it reads it through plain pointers.
EngagementInputs AppModel::engagementInputs() {
  EngagementInputs in;
  in.api = api_.get();
  in.notifier = &notifier_;
  in.version = version();
  // The state is passed as functions, so the service sees the user, workspace and settings of the
  // moment it asks, not those of construction.
  in.signedIn = [this] { return session_.user().has_value(); };
  in.workspaceId = [this]() -> std::optional<QString> {
    return workspace_.isOpen() ? std::optional<QString>(workspace_.id()) : std::nullopt;
  };
  in.languageCode = [this] { return preferences_.languageCode(); };
  // Both the platform's configuration and the user's own preference must allow notifications.
  in.notificationsAllowed = [this] {
    return platform_.config().system.notifications && preferences_.settings().notifications;
  };
  in.soundAllowed = [this] { return preferences_.settings().notificationSound; };
  in.settings = [this]() -> const AppSettings& { return preferences_.settings(); };
  in.updateSettings = [this](const std::function<void(AppSettings&)>& change) { preferences_.update(change); };
  return in;
}

void AppModel::installHooks() {
  // The callbacks given to the client and the notifier, and the calls posted from them, may run
  // after the model is gone, so they test this pointer first.
  QPointer<AppModel> self(this);
  // The hook may run inside a request's failure path: the sign-out runs as a task of its own.
  client_->setOnUnauthorized([self] {
    postToMain([self] {
      if (self)
        self->signedOut();
    });
  });
  // Back from an outage: everything shown as unreachable loads again at once, instead of at
  // its next poll.
  client_->setOnReachable([self] {
    postToMain([self] {
      // The state is tested when the posted call runs, since the user may have signed out after it
      // was queued.
      if (self && self->session_.phase() == SessionState::Phase::SignedIn && self->workspace_.isOpen())
        self->live_.reachable();
    });
  });
  notifier_.onOpen = [self](const Notifier::UserInfo& info) {
    if (self)
      self->navigation_.open(info);
  };
  notifier_.isRightToLeft = [self] { return self && self->preferences_.rightToLeft(); };
  connect(&platform_, &PlatformState::applied, this,
          [this](bool live) { updates_->configure(platform_.config().update, live); });
  connect(&preferences_, &PreferencesState::stringsChanged, &session_, &SessionState::myNameChanged);
  // What the next launch shows first follows the answers, written once per turn of the loop.
  launchWrite_.setSingleShot(true);
  launchWrite_.setInterval(0);
  connect(&launchWrite_, &QTimer::timeout, this, &AppModel::rememberLaunch);
  // Starting the running timer again only restarts it, so a burst of changes leaves one pending
  // write, and that write reads the values as they stand after the burst.
  const auto later = [this] { launchWrite_.start(); };
  connect(&session_, &SessionState::phaseChanged, this, later);
  connect(&session_, &SessionState::userChanged, this, later);
  connect(&session_, &SessionState::accountChanged, this, later);
  connect(&workspace_, &WorkspaceState::workspaceChanged, this, later);
  connect(&workspace_, &WorkspaceState::planChanged, this, later);
  connect(&preferences_, &PreferencesState::stringsChanged, &platform_, &PlatformState::maintenanceMessageChanged);
}

void AppModel::setLoginItem(LoginItem* item) { platform_.setLoginItem(item); }

void AppModel::showMainWindow() {
  if (windows_)
    windows_->showMainWindow();
}

void AppModel::showSignInWindow() {
  if (!hasMainWindow())
    showMainWindow();
}

QCoro::Task<void> AppModel::start(MemoryMonitor* memory) {
  // The flag is set before the first wait, so a second call made while the first is suspended
  // returns at once.
  if (started_)
    co_return;
  started_ = true;
  QPointer<AppModel> self(this);
  notifier_.registerNotifications(platform_.config().system.notifications);
  FileCache::trimInBackground();
  if (!memory)
    memory = new PortalMemoryMonitor(this);
  cache_.startUpkeep(memory);
  Log::write(QStringLiteral("launch ") + version());
  // A session signed in before shows what it cached at once; the answers below refresh it.
  bool cached = false;
  // A snapshot is read only for a remembered owner, together with the last used workspace. If
  // either is missing, the launch goes the slower way through restoreSession().
  if (const std::optional<QString> owner = LocalCache::rememberedOwner()) {
    if (std::optional<LaunchSnapshot> snapshot =
            LaunchSnapshot::read(*owner, preferences_.settings().workspaceId.value_or(QString()))) {
      auto showing = guarded(self, showCached(std::move(*snapshot)));
      const bool shown = co_await std::move(showing);
      // showCached() has already dealt with the outcome, by reporting a keychain problem or by
      // showing sign-in, so the launch goes no further.
      if (!shown)
        co_return;
      cached = true;
    }
  }
  // The session request goes to the origin the refresh settled.
  auto refresh = guarded(self, platform_.refresh());
  co_await std::move(refresh);
  // The cached path has already found a token in the keychain, so it skips that step and goes
  // straight to checking the session with the server.
  if (cached) {
    auto restore = restoreWithToken();
    co_await std::move(restore);
    co_return;
  }
  auto restore = restoreSession();
  co_await std::move(restore);
}

// Fills the session and workspace from the snapshot without asking the server. It returns false
// when no token could be read, and the snapshot is then not shown.
QCoro::Task<bool> AppModel::showCached(LaunchSnapshot snapshot) {
  QPointer<AppModel> self(this);
  std::optional<QString> token;
  try {
    auto read = guarded(self, store_->read());
    token = co_await std::move(read);
  } catch (const KeychainError& e) {
    // As a restore does: nothing is shown or cleared until the keychain answers.
    session_.setKeychainProblem(e.reason.isEmpty() ? QString::fromUtf8(e.what()) : e.reason);
    co_return false;
  }
  session_.setKeychainProblem({});
  if (!token || token->isEmpty()) {
    session_.setPhase(SessionState::Phase::SignedOut);
    showSignInWindow();
    co_return false;
  }
  session_.setUser(std::move(snapshot.user));
  session_.setAccount(std::move(snapshot.account));
  workspace_.setWorkspaces(snapshot.workspaces);
  workspace_.setWorkspace(std::move(snapshot.workspace));
  workspace_.setPlan(std::move(snapshot.plan));
  // The inbox's cached list is read and decoded on the store's thread while the shell is built,
  // not once the built shell asks for it.
  const Route route = navigation_.route();
  cache_.open(route.kind() == Route::Kind::Inbox ? route.filter() : InboxFilter::open);
  // Set before the phase changes, so that whatever reacts to SignedIn already gets the right
  // answer from showsCacheOf().
  showingCache_ = true;
  Log::write(QStringLiteral("launch from the cache"));
  session_.setPhase(SessionState::Phase::SignedIn);
  co_return true;
}

// True only if the screen came from the cache and the open store belongs to exactly this user and
// workspace; a store for the same user but another workspace does not count.
bool AppModel::showsCacheOf(const QString& userId, const QString& workspaceId) const {
  return showingCache_ && cache_.store() && cache_.store()->scope() == LocalStore::Scope{userId, workspaceId};
}

void AppModel::rememberLaunch() {
  const std::optional<User>& user = session_.user();
  const std::optional<Workspace>& workspace = workspace_.workspace();
  // Writes only a complete and consistent picture. The store's scope must match the current user
  // and workspace, so that in the middle of a switch no snapshot mixes two of them.
  if (session_.phase() != SessionState::Phase::SignedIn || !user || !workspace ||
      workspace_.plan().state != WorkspacePlan::State::loaded || !cache_.store() ||
      cache_.store()->scope() != LocalStore::Scope{user->id, workspace->id})
    return;
  LaunchSnapshot snapshot{*user, session_.account(), workspace_.workspaces(), *workspace, workspace_.plan()};
  if (!snapshot.write())
    Log::failure(QStringLiteral("launch snapshot"), QStringLiteral("not written"));
}

QCoro::Task<void> AppModel::restoreSession() {
  QPointer<AppModel> self(this);
  std::optional<QString> token;
  try {
    auto read = guarded(self, store_->read());
    token = co_await std::move(read);
  } catch (const KeychainError& e) {
    // The keychain did not answer: whether a session exists is unknown. Nothing is
    // cleared or deleted; the phase waits until the keychain answers (retryRestore).
    if (self)
      session_.setKeychainProblem(e.reason.isEmpty() ? QString::fromUtf8(e.what()) : e.reason);
    co_return;
  }
  session_.setKeychainProblem({});
  // An empty token is treated like none at all: both mean signed out, unlike a keychain error,
  // which leaves the question open.
  if (!token || token->isEmpty()) {
    session_.setPhase(SessionState::Phase::SignedOut);
    showSignInWindow();
    co_return;
  }
  auto restore = restoreWithToken();
  co_await std::move(restore);
}

// Checks the token by asking for the current user. An unauthorized answer ends the session, while
// other API errors are logged and fall through to enter(), so an unreachable server does not sign
// anyone out.
QCoro::Task<void> AppModel::restoreWithToken() {
  QPointer<AppModel> self(this);
  try {
    auto request = guarded(self, api_->currentUser());
    User user = co_await std::move(request);
    // If the cache shows one user and the token belongs to another, the phase leaves SignedIn
    // before the cached data is cleared, and the new user is set afterwards.
    if (showingCache_ && session_.userId() != user.id) {
      // Another identity than the cached one: nothing of that one stays on screen.
      showingCache_ = false;
      session_.setPhase(SessionState::Phase::Launching);
      cache_.close();
      session_.setAccount(std::nullopt);
      workspace_.setWorkspace(std::nullopt);
      workspace_.setWorkspaces({});
    }
    session_.setUser(std::move(user));
    rememberStoreOwner();
  } catch (const ApiError& e) {
    if (!self)
      co_return;
    if (e.failure == ApiFailure::unauthorized) {
      // With cached content on screen, the shell, live updates and caches are in use and need the
      // full teardown. Otherwise erasing the token and showing sign-in is enough.
      if (std::exchange(showingCache_, false)) {
        signedOut();
        co_return;
      }
      store_->write(std::nullopt);
      session_.setPhase(SessionState::Phase::SignedOut);
      showSignInWindow();
      co_return;
    }
    Log::failure(QStringLiteral("restore session"), e.description());
  } catch (const KeychainError& e) {
    if (self)
      session_.setKeychainProblem(e.reason.isEmpty() ? QString::fromUtf8(e.what()) : e.reason);
    co_return;
  } catch (const Cancelled&) {
    co_return;
  }
  auto entering = enter();
  co_await std::move(entering);
}

QCoro::Task<void> AppModel::enter() {
  QPointer<AppModel> self(this);
  // Tells a list that arrived empty from one that could not be loaded; only the second allows the
  // offline fallback below.
  bool listed = false;
  try {
    auto request = guarded(self, api_->workspaces());
    const QList<Workspace> list = co_await std::move(request);
    workspace_.setWorkspaces(list);
    Log::write(QStringLiteral("workspaces: ") + QString::number(list.size()));
    listed = true;
  } catch (const ApiError& e) {
    // An unauthorized answer stops here, as the client's hook handles the sign-out. Other API
    // errors carry on with the workspaces already known, which may come from the snapshot.
    if (!self || e.failure == ApiFailure::unauthorized)
      co_return;
    Log::failure(QStringLiteral("workspaces"), e.description());
  } catch (const std::exception&) {
    co_return;
  }

  const std::optional<QString> remembered = preferences_.settings().workspaceId;
  const QList<Workspace>& workspaces = workspace_.workspaces();
  std::optional<Workspace> choice;
  // The remembered workspace wins if it is in the list, otherwise the first one is taken. With b
  // remembered and a list of a and c, the choice is a, and a is saved as the new preference.
  if (remembered)
    for (const Workspace& w : workspaces)
      if (w.id == *remembered) {
        choice = w;
        break;
      }
  if (!choice && !workspaces.isEmpty())
    choice = workspaces.first();
  if (!choice && !listed && remembered) {
    // Offline: the remembered id alone, so that its cache opens.
    Workspace offline;
    offline.id = *remembered;
    choice = offline;
  }
  workspace_.setWorkspace(choice);
  // Saved only when it differs, and left as it is when there is no choice, so an empty list does
  // not erase the remembered id.
  if (choice && remembered != choice->id)
    preferences_.update([&](AppSettings& s) { s.workspaceId = choice->id; });
  auto opening = openWorkspace();
  co_await std::move(opening);
}

// The arguments are taken by value because the coroutine still needs them after it has been
// suspended. A failed login is not caught here: it reaches the caller before any session state has
// changed.
QCoro::Task<void> AppModel::signIn(QString email, QString password, bool remember) {
  QPointer<AppModel> self(this);
  auto login = guarded(self, client_->login(email, password));
  User user = co_await std::move(login);
  session_.setKeychainProblem({});
  session_.setUser(std::move(user));
  rememberStoreOwner();
  std::optional<SavedLogin::Credentials> saved;
  if (remember)
    saved = SavedLogin::Credentials{email, password};
  // Also runs when remember is off, passing no credentials in that case.
  auto save = guarded(self, SavedLogin::write(saved));
  co_await std::move(save);
  auto entering = enter();
  co_await std::move(entering);
}

void AppModel::rememberStoreOwner() {
  if (const std::optional<User>& user = session_.user())
    LocalCache::rememberOwner(user->id);
}

QCoro::Task<void> AppModel::signOut() {
  QPointer<AppModel> self(this);
  // Owner and store are taken now because signedOut() clears the user, forgets the owner and
  // closes the cache, while the deletions at the end still need both.
  const std::optional<QString> owner =
      session_.user() ? std::optional<QString>(session_.user()->id) : LocalCache::rememberedOwner();
  const std::shared_ptr<LocalStore> store = cache_.sharedStore();
  if (callControl_) {
    auto hangUp = guarded(self, callControl_->hangUpBeforeSignOut());
    co_await std::move(hangUp);
  }
  // The call is ended and the goodbye sent before the logout, while the session is still valid.
  auto goodbye = guarded(self, engagement_->sayGoodbye());
  co_await std::move(goodbye);
  try {
    auto logout = guarded(self, client_->logout());
    co_await std::move(logout);
  } catch (const std::exception& e) {
    if (!self)
      co_return;
    // A failed logout does not keep the user signed in: the token is erased locally and the
    // teardown continues.
    Log::failure(QStringLiteral("logout"), errorDescription(e));
    store_->write(std::nullopt);
  }
  // Comes before the files are removed: once the phase is SignedOut, rememberLaunch() no longer
  // writes, so the deleted snapshot cannot come back.
  signedOut();
  if (owner)
    LaunchSnapshot::remove(*owner);
  if (store) {
    auto destroy = store->destroy();
    co_await std::move(destroy);
  }
  if (owner) {
    const QString user = *owner;
    // Runs on a pool thread to keep file deletion off the calling thread; the lambda holds its own
    // copy of the id.
    QFuture<void> removal = QtConcurrent::run([user] { LocalStore::removeUser(user); });
    co_await std::move(removal);
  }
}

// The local teardown shared by a requested sign-out and an unauthorized answer. It makes no wait
// of its own, so callers can rely on the state being cleared when it returns.
void AppModel::signedOut() {
  showingCache_ = false;
  // Makes repeated calls harmless, for example when several unauthorized answers have each posted
  // one.
  if (session_.phase() == SessionState::Phase::SignedOut)
    return;
  store_->write(std::nullopt);
  workspace_.nextGeneration();
  if (callControl_)
    callControl_->hangUpForQuit();
  // Live updates stop before the cache is closed and the user and workspace are cleared, so they
  // do not go on working for a session that is being taken apart.
  live_.stopShell();
  live_.stopPresence();
  counters_.setVisitorsOnline(0);
  live_.stopRealtime();
  navigation_.setVisibleColleagueId(std::nullopt);
  navigation_.setPendingColleague(std::nullopt);
  engagement_->stop();
  cache_.close();
  LocalCache::forgetOwner();
  cache_.purgeMemoryCaches(PurgeReason::signedOut);
  Paths::removeNoFollow(QFile::encodeName(Paths::tempFolder()));
  session_.setUser(std::nullopt);
  session_.setAccount(std::nullopt);
  workspace_.setWorkspace(std::nullopt);
  workspace_.setWorkspaces({});
  navigation_.setPendingConversation(std::nullopt);
  if (navigation_.pendingCall())
    navigation_.setPendingCall(std::nullopt);
  navigation_.setPendingOpen(std::nullopt);
  calls_.clearHanded(false);
  calls_.stopRinging();
  notifier_.removeAllDelivered();
  counters_.setUnread(0);
  counters_.updateBadge();
  navigation_.setRoute(Route::fallback());
  session_.setKeychainProblem({});
  // Set last, so that listeners to the phase find user, workspace, route and counters already
  // reset. The launch write queued by the changes above then sees SignedOut and stores nothing.
  session_.setPhase(SessionState::Phase::SignedOut);
  showSignInWindow();
}
