#include "Core/Cache/LocalStore.h"

#include "Core/Cache/LocalStoreEngine.h"
#include "Services/Clock.h"
#include "Services/Paths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

// The store's one thread: runs queued work in order, then exits once asked to stop and
// nothing is left.
class LocalStore::Worker {
public:
  Worker() : thread_([this] { run(); }) {}
  ~Worker() {
    {
      std::lock_guard lock(m_);
      stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  void post(std::function<void()> fn) {
    {
      std::lock_guard lock(m_);
      q_.push_back(std::move(fn));
    }
    cv_.notify_all();
  }

private:
  void run() {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return stopping_ || !q_.empty(); });
        if (q_.empty())
          return;
        fn = std::move(q_.front());
        q_.pop_front();
      }
      fn();
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> q_;
  bool stopping_ = false;
  std::thread thread_;
};

namespace {

// An object living in the calling thread, so answers come back to that thread's loop.
QObject* callerContext() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() == app->thread())
    return app;
  thread_local QObject context;
  return &context;
}

QString rootOr(const std::optional<QString>& root) { return root ? QDir::cleanPath(*root) : LocalStore::root(); }

} // namespace

size_t qHash(const LocalStore::Scope& scope, size_t seed) noexcept {
  return qHashMulti(seed, scope.userId, scope.workspaceId);
}

LocalStore::LocalStore(Scope scope, std::optional<QString> root)
    : scope_(std::move(scope)),
      url_(folder(scope_.userId, root) + QStringLiteral("/w-") + name(scope_.workspaceId) + QStringLiteral(".sqlite")),
      engine_(std::make_unique<Engine>(url_)), worker_(std::make_unique<Worker>()) {}

LocalStore::~LocalStore() {
  worker_.reset(); // runs what is queued, then joins
  engine_.reset(); // closes the connection
}

namespace {

template <class R> struct Pending {
  std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> result;
  WakeUp wake;
};

template <class R> QCoro::Task<R> awaitPending(std::shared_ptr<Pending<R>> pending) {
  co_await pending->wake;
  if constexpr (!std::is_void_v<R>)
    co_return std::move(*pending->result);
}

} // namespace

// Not a coroutine itself: the job is queued at the call, and no argument is moved
// inside a coroutine body.
template <class R, class F> QCoro::Task<R> LocalStore::call(F fn) {
  auto pending = std::make_shared<Pending<R>>();
  QPointer<QObject> home = callerContext();
  worker_->post([engine = engine_.get(), fn = std::move(fn), pending, home]() mutable {
    if constexpr (std::is_void_v<R>) {
      fn(*engine);
      pending->result.emplace(true);
    } else {
      pending->result.emplace(fn(*engine));
    }
    // The answer is handed over on the caller's thread; the queued call orders it after
    // the write above.
    if (home)
      QMetaObject::invokeMethod(
          home.data(), [pending] { pending->wake.fire(); }, Qt::QueuedConnection);
  });
  return awaitPending<R>(std::move(pending));
}

QCoro::Task<> LocalStore::close() {
  return call<void>([](Engine& e) { e.close(); });
}

QCoro::Task<> LocalStore::destroy() {
  return call<void>([](Engine& e) { e.destroy(); });
}

QCoro::Task<std::optional<CachedList>> LocalStore::list(QString key) {
  return call<std::optional<CachedList>>([key = std::move(key)](Engine& e) { return e.list(key); });
}

QCoro::Task<> LocalStore::saveList(QString key, QList<Conversation> conversations, std::optional<QString> etag) {
  return call<void>([key = std::move(key), conversations = std::move(conversations),
                     etag = std::move(etag)](Engine& e) { e.saveList(key, conversations, etag); });
}

QCoro::Task<std::optional<CachedThread>> LocalStore::thread(QString conversationId) {
  return call<std::optional<CachedThread>>([id = std::move(conversationId)](Engine& e) { return e.thread(id); });
}

QCoro::Task<> LocalStore::saveThread(QString conversationId, QList<Message> messages, std::optional<QString> cursor,
                                     std::optional<QDateTime> fullAt) {
  return call<void>([id = std::move(conversationId), messages = std::move(messages), cursor = std::move(cursor),
                     fullAt](Engine& e) { e.saveThread(id, messages, cursor, fullAt); });
}

QCoro::Task<> LocalStore::prune(QDateTime now) {
  return call<void>([now](Engine& e) { e.prune(now); });
}

QCoro::Task<LocalStore::Stats> LocalStore::stats() {
  return call<Stats>([](Engine& e) { return e.stats(); });
}

QCoro::Task<> LocalStore::reset() {
  return call<void>([](Engine& e) { e.reset(); });
}

// ---- files

QString LocalStore::root() { return Paths::cacheFolder() + QStringLiteral("/LocalStore"); }

QString LocalStore::folder(const QString& userId, const std::optional<QString>& root) {
  return rootOr(root) + QStringLiteral("/u-") + name(userId);
}

QString LocalStore::name(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).left(12).toHex());
}

void LocalStore::removeFiles(const QString& databasePath) {
  const QByteArray base = QFile::encodeName(databasePath);
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    ::unlink((base + suffix).constData());
}

void LocalStore::removeUser(const QString& userId, const std::optional<QString>& root) {
  Paths::removeNoFollow(QFile::encodeName(folder(userId, root)));
}

void LocalStore::removeAll(const std::optional<QString>& exceptPath, const std::optional<QString>& root) {
  QStringList kept;
  if (exceptPath) {
    const QString base = QFileInfo(*exceptPath).absoluteFilePath();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
      kept << base + QLatin1String(suffix);
  }
  // No FollowSymlinks: a linked folder is never walked into.
  QDirIterator it(rootOr(root), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    if (info.isDir() && !info.isSymLink())
      continue;
    const QString fileName = info.fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const bool database = (dot > 0 && QStringView(fileName).mid(dot + 1).startsWith(QLatin1String("sqlite"))) ||
                          fileName.contains(QLatin1String(".sqlite-"));
    if (!database || kept.contains(info.absoluteFilePath()))
      continue;
    ::unlink(QFile::encodeName(info.absoluteFilePath()).constData());
  }
}

qint64 LocalStore::measure(const std::optional<QString>& root) {
  qint64 total = 0;
  QDirIterator it(rootOr(root), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    struct stat st {};
    if (::lstat(QFile::encodeName(it.filePath()).constData(), &st) == 0 && S_ISREG(st.st_mode))
      total += qint64(st.st_size);
  }
  return total;
}
