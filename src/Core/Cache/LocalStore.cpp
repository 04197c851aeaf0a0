#include "Core/Cache/LocalStore.h"

#include "Core/Cache/LocalStoreEngine.h"
#include "Core/Cache/LocalStoreWorker.h"
#include "Services/Clock.h"
#include "Services/Paths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <mutex>

#include <dirent.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A list read this long leaves enough freed behind to be worth giving back.
constexpr qsizetype kTrimAfter = 200;

// Where a caller's answers go: an object living in its thread, so they come back to that
// thread's event loop. Once the object is gone nothing is posted to it any more.
class Home {
public:
  static std::shared_ptr<Home> current() {
    thread_local std::shared_ptr<Home> home;
    if (home && home->alive())
      return home;
    QCoreApplication* app = QCoreApplication::instance();
    QObject* context = nullptr;
    if (app && QThread::currentThread() == app->thread()) {
      context = app;
    } else {
      thread_local QObject threadContext;
      context = &threadContext;
    }
    home = std::make_shared<Home>(context);
    QObject::connect(context, &QObject::destroyed, [weak = std::weak_ptr<Home>(home)] {
      if (auto h = weak.lock()) {
        std::lock_guard lock(h->m_);
        h->context_ = nullptr;
      }
    });
    return home;
  }

  explicit Home(QObject* context) : context_(context) {}

  void post(std::function<void()> fn) {
    std::lock_guard lock(m_); // the object cannot go while the call is queued
    if (context_)
      QMetaObject::invokeMethod(context_, std::move(fn), Qt::QueuedConnection);
  }

private:
  bool alive() {
    std::lock_guard lock(m_);
    return context_ != nullptr;
  }

  std::mutex m_;
  QObject* context_;
};

QString rootOr(const std::optional<QString>& root) { return root ? QDir::cleanPath(*root) : LocalStore::root(); }

} // namespace

size_t qHash(const LocalStore::Scope& scope, size_t seed) noexcept {
  return qHashMulti(seed, scope.userId, scope.workspaceId);
}

LocalStore::LocalStore(Scope scope, std::optional<QString> root)
    : scope_(std::move(scope)),
      url_(folder(scope_.userId, root) + QStringLiteral("/w-") + name(scope_.workspaceId) + QStringLiteral(".sqlite")),
      worker_(Worker::start(url_)) {}

LocalStore::~LocalStore() { worker_->release(); }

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
  worker_->post([fn = std::move(fn), pending, home = Home::current()](Engine& engine) mutable {
    if constexpr (std::is_void_v<R>) {
      fn(engine);
      pending->result.emplace(true);
    } else {
      pending->result.emplace(fn(engine));
    }
    // The answer is handed over on the caller's thread; the queued call orders it after
    // the write above.
    home->post([pending] { pending->wake.fire(); });
  });
  return awaitPending<R>(std::move(pending));
}

namespace {
// Times of writes are taken when the caller asks, on the caller's clock.
double nowSeconds() { return double(Clock::shared().now().toMSecsSinceEpoch()) / 1000.0; }
} // namespace

QCoro::Task<> LocalStore::close() {
  return call<void>([](Engine& e) { e.close(); });
}

QCoro::Task<> LocalStore::destroy() {
  return call<void>([](Engine& e) { e.destroy(); });
}

QCoro::Task<std::shared_ptr<const CachedList>> LocalStore::list(QString key) {
  return call<std::shared_ptr<const CachedList>>(
      [key = std::move(key), worker = std::weak_ptr<Worker>(worker_)](Engine& e) -> std::shared_ptr<const CachedList> {
        std::optional<CachedList> read = e.list(key);
        // The stored text, its parse and the pages it was read from are done with: a whole
        // inbox's worth at launch. The freed heap is in this thread's malloc arena, which glibc
        // keeps for itself: hand the pages back. Once only: a trim walks every arena under its
        // lock, which on a large heap later would hold up the GUI thread's allocations.
        static std::atomic_bool trimmed = false;
        if (read && read->conversations.size() >= kTrimAfter && !trimmed.exchange(true)) {
          e.releaseCache();
#ifdef __GLIBC__
          malloc_trim(0);
#endif
        }
        return read ? Worker::answer(worker, std::move(*read)) : nullptr;
      });
}

QCoro::Task<> LocalStore::saveList(QString key, QList<Conversation> conversations, std::optional<QString> etag) {
  return call<void>([key = std::move(key), conversations = std::move(conversations), etag = std::move(etag),
                     now = nowSeconds()](Engine& e) { e.saveList(key, conversations, etag, now); });
}

QCoro::Task<std::shared_ptr<const CachedThread>> LocalStore::thread(QString conversationId) {
  auto reading = call<std::shared_ptr<const CachedThread>>(
      [id = conversationId, worker = std::weak_ptr<Worker>(worker_)](Engine& e) -> std::shared_ptr<const CachedThread> {
        std::optional<CachedThread> read = e.thread(id);
        return read ? Worker::answer(worker, std::move(*read)) : nullptr;
      });
  // The opening is written once the reader has its answer: a write waits for the disk.
  worker_->post([id = std::move(conversationId), now = nowSeconds()](Engine& e) { e.markOpened(id, now); });
  return reading;
}

QCoro::Task<> LocalStore::saveThread(QString conversationId, QList<Message> messages, std::optional<QString> cursor,
                                     std::optional<QDateTime> fullAt) {
  return call<void>([id = std::move(conversationId), messages = std::move(messages), cursor = std::move(cursor), fullAt,
                     now = nowSeconds()](Engine& e) { e.saveThread(id, messages, cursor, fullAt, now); });
}

QCoro::Task<> LocalStore::prune(QDateTime now) {
  return call<void>([now](Engine& e) { e.prune(now); });
}

QCoro::Task<> LocalStore::keepUnsent(UnsentMessage message) {
  return call<void>([message = std::move(message)](Engine& e) { e.keepUnsent(message); });
}

QCoro::Task<QList<UnsentMessage>> LocalStore::unsent(QString kind, QString threadId) {
  return call<QList<UnsentMessage>>(
      [kind = std::move(kind), threadId = std::move(threadId)](Engine& e) { return e.unsent(kind, threadId); });
}

QCoro::Task<> LocalStore::dropUnsent(QString kind, QString clientId) {
  return call<void>(
      [kind = std::move(kind), clientId = std::move(clientId)](Engine& e) { e.dropUnsent(kind, clientId); });
}

QString LocalStore::unsentFolder() const { return Engine::unsentFolder(url_); }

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
  QString keptUnsent;
  if (exceptPath) {
    const QString base = QFileInfo(*exceptPath).absoluteFilePath();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
      kept << base + QLatin1String(suffix);
    keptUnsent = Engine::unsentFolder(base);
  }
  // The file copies of unsent messages go with their database; removed after the walk.
  QStringList unsentFolders;
  // No FollowSymlinks: a linked folder is never walked into.
  QDirIterator it(rootOr(root), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    const QString fileName = info.fileName();
    if (info.isDir() && !info.isSymLink()) {
      if (fileName.endsWith(QLatin1String(".unsent")) && info.absoluteFilePath() != keptUnsent)
        unsentFolders << info.absoluteFilePath();
      continue;
    }
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const bool database = (dot > 0 && QStringView(fileName).mid(dot + 1).startsWith(QLatin1String("sqlite"))) ||
                          fileName.contains(QLatin1String(".sqlite-"));
    if (!database || kept.contains(info.absoluteFilePath()))
      continue;
    ::unlink(QFile::encodeName(info.absoluteFilePath()).constData());
  }
  for (const QString& folder : unsentFolders)
    Paths::removeNoFollow(QFile::encodeName(folder));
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
