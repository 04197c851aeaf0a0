/*
 * Serves attachment bytes and decoded pictures by id, looking in memory, then on disk, then asking
 * the server. data() joins or starts one runFetch per key, image() decodes what data() returns,
 * and open() writes it to a temporary file. Local ids stay in their own maps until alias() moves
 * them to a server id or discardLocal() drops them; other entries sit in bounded caches and can
 * vanish at any insert. A fetch keeps its state in a shared Running, so it can finish and wake its
 * callers after the store is gone.
 */
#include "AttachmentStore.h"

#include "Core/Api/ApiError.h"
#include "Core/Api/LumoraAPI.h"
#include "Platform/TempFileOpener.h"
#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/FileCache.h"
#include "Services/Log.h"
#include "Services/Mime.h"

#include <QFileInfo>
#include <QQmlEngine>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

#include <exception>
#include <stdexcept>

namespace {
// One decoder for all stores in the process. While it is empty, image() returns only pictures
// already held.
AttachmentStore::ImageDecoder& decoder() {
  static AttachmentStore::ImageDecoder d;
  return d;
}

// Written later on a worker thread; nobody waits for it, so a read right after may miss it.
void writeDiskCopy(const QString& key, const QByteArray& bytes) {
  if (!FileCache::valid(key) || bytes.isEmpty())
    return;
  (void)QtConcurrent::run([key, bytes] { FileCache::write(key, bytes); });
}
} // namespace

// One fetch that every caller of the same key waits for.
struct AttachmentStore::Running {
  bool done = false;
  QByteArray bytes;
  std::exception_ptr error;
  QList<WakeUp> waiters;
  // The client as it was when the fetch began. apiOwner turns null when its object is destroyed,
  // and api must not be used after that.
  LumoraAPI* api = nullptr;
  QPointer<QObject> apiOwner;
  Fetch fetch;

  void finish() {
    done = true;
    // Moved out before firing, so code run by a wake-up cannot change the list being walked.
    const QList<WakeUp> all = std::exchange(waiters, {});
    for (const WakeUp& w : all)
      w.fire();
  }
};

AttachmentStore& AttachmentStore::shared() {
  static AttachmentStore* store = new AttachmentStore(Fetch{}); // lives as long as the process
  return *store;
}

AttachmentStore* AttachmentStore::create(QQmlEngine*, QJSEngine*) {
  AttachmentStore* store = &shared();
  // The QML engine would otherwise own the singleton and delete it at shutdown.
  QQmlEngine::setObjectOwnership(store, QQmlEngine::CppOwnership);
  return store;
}

AttachmentStore::AttachmentStore(Fetch fetch, QObject* parent)
    : QObject(parent), fetchOverride_(std::move(fetch)), byteCache_(kByteCacheCost), imageCache_(kImageCacheCount) {}

AttachmentStore::~AttachmentStore() = default;

void AttachmentStore::setApi(LumoraAPI* api, QObject* owner) {
  api_ = api;
  apiOwner_ = owner;
}

void AttachmentStore::releaseApi(QObject* owner) {
  // An owner that lets go late must not clear the client a newer owner has set.
  if (apiOwner_ != owner)
    return;
  api_ = nullptr;
  apiOwner_ = nullptr;
}

void AttachmentStore::setImageDecoder(ImageDecoder d) { decoder() = std::move(d); }

LumoraAPI* AttachmentStore::api() const { return apiOwner_ ? api_ : nullptr; }

QString AttachmentStore::resolved(const QString& id) const { return aliases_.value(id, id); }

std::optional<QString> AttachmentStore::aliasOf(const QString& localId) const {
  const auto it = aliases_.constFind(localId);
  return it == aliases_.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

bool AttachmentStore::inMemory(const QString& id) const { return byteCache_.contains(resolved(id)); }

void AttachmentStore::setBytes(const QString& id, const QByteArray& bytes) {
  // An array costs its size, an empty one 1. QCache drops an entry costing more than its limit at
  // once, so bytes just set may not be found again.
  if (isLocal(id))
    localBytes_.insert(id, bytes);
  else
    byteCache_.insert(id, new QByteArray(bytes), std::max<qsizetype>(bytes.size(), 1));
}

std::optional<QByteArray> AttachmentStore::getBytes(const QString& id) const {
  if (const auto it = localBytes_.constFind(id); it != localBytes_.constEnd())
    return *it;
  if (const QByteArray* hit = byteCache_.object(resolved(id)))
    return *hit;
  return std::nullopt;
}

QVariant AttachmentStore::getImage(const QString& id) const {
  if (const auto it = localImages_.constFind(id); it != localImages_.constEnd())
    return *it;
  if (const QVariant* hit = imageCache_.object(resolved(id)))
    return *hit;
  return {};
}

void AttachmentStore::storeImage(const QString& key, const QVariant& picture) {
  if (isLocal(key))
    localImages_.insert(key, picture);
  else
    imageCache_.insert(key, new QVariant(picture));
}

QCoro::Task<QByteArray> AttachmentStore::data(QString id, bool skipDisk) {
  if (const std::optional<QByteArray> hit = getBytes(id))
    co_return *hit;
  // A local id and its server id share one key, and so one fetch.
  const QString key = resolved(id);
  std::shared_ptr<Running> running = inflight_.value(key);
  if (!running) {
    running = std::make_shared<Running>();
    running->api = api_;
    running->apiOwner = apiOwner_;
    running->fetch = fetchOverride_;
    inflight_.insert(key, running);
    runFetch(QPointer<AttachmentStore>(this), running, key, skipDisk);
  }
  if (!running->done) {
    WakeUp wake;
    running->waiters.append(wake);
    co_await wake;
  }
  // The store may be gone after the wait, so only `running` is used from here. Every waiter gets
  // the same bytes or the same exception.
  if (running->error)
    std::rethrow_exception(running->error);
  co_return QByteArray(running->bytes);
}

// Reaches finish() on success and on failure alike, since a waiter left out would hang; errors
// travel in Running instead of leaving this coroutine.
QCoro::Task<void> AttachmentStore::runFetch(QPointer<AttachmentStore> self, std::shared_ptr<Running> running,
                                            QString key, bool skipDisk) {
  co_await NextTurn{}; // the callers register as waiters first
  try {
    std::optional<QByteArray> disk;
    if (!skipDisk && FileCache::valid(key)) {
      QFuture<std::optional<QByteArray>> reading = QtConcurrent::run([key] { return FileCache::read(key); });
      disk = co_await reading;
    }
    // An empty disk copy counts as a miss.
    if (disk && !disk->isEmpty()) {
      running->bytes = *disk;
    } else {
      if (running->fetch) {
        auto fetching = running->fetch(key);
        running->bytes = co_await std::move(fetching);
      } else if (running->apiOwner && running->api) {
        auto downloading = running->api->attachmentData(key);
        running->bytes = co_await std::move(downloading);
      } else {
        throw ApiError::transport(QStringLiteral("no backend client"));
      }
      writeDiskCopy(key, running->bytes);
    }
    // The bytes enter memory and the key leaves inflight_ before anyone wakes, so a call made on
    // waking does not join this finished fetch. After a failure the key goes too, and the next
    // call tries again.
    if (self) {
      self->setBytes(key, running->bytes);
      self->inflight_.remove(key);
    }
  } catch (...) {
    running->error = std::current_exception();
    if (self)
      self->inflight_.remove(key);
  }
  running->finish();
}

// A failed read or an undecodable picture gives an invalid QVariant, not an exception. `self` is
// checked after each wait before members are used.
QCoro::Task<QVariant> AttachmentStore::image(QString id) {
  if (const QVariant hit = getImage(id); hit.isValid())
    co_return hit;
  QPointer<AttachmentStore> self(this);
  const QString key = resolved(id);
  QByteArray bytes;
  try {
    auto reading = data(id, false);
    bytes = co_await std::move(reading);
  } catch (const std::exception&) {
    co_return QVariant();
  }
  if (!self || !decoder())
    co_return QVariant();
  QVariant picture = decoder()(bytes);
  if (picture.isValid()) {
    storeImage(key, picture);
    co_return picture;
  }
  // A local id has no server copy to fetch.
  if (isLocal(key))
    co_return QVariant();

  // Damaged bytes (a truncated download, a bad disk copy): once more from the server.
  Log::write(QStringLiteral("[files] unreadable image, fetching again"));
  byteCache_.remove(key);
  QFuture<void> removal = QtConcurrent::run([key] { FileCache::remove(key); });
  // Waited for, because a removal running late could delete the fresh copy that the second fetch
  // writes under the same key.
  co_await removal;
  if (!self)
    co_return QVariant();
  try {
    auto again = data(key, true);
    bytes = co_await std::move(again);
  } catch (const std::exception&) {
    co_return QVariant();
  }
  if (!self || !decoder())
    co_return QVariant();
  picture = decoder()(bytes);
  // A second failure is not stored, so a later call starts over.
  if (picture.isValid())
    storeImage(key, picture);
  co_return picture;
}

// Moves bytes and picture to the server id, sparing a download of what was just sent. After
// alias("a", "b"), data("a") looks up and fetches "b".
void AttachmentStore::alias(const QString& localId, const QString& serverId) {
  if (const auto it = localBytes_.constFind(localId); it != localBytes_.constEnd()) {
    const QByteArray bytes = *it;
    setBytes(serverId, bytes);
    writeDiskCopy(serverId, bytes);
  }
  if (const auto it = localImages_.constFind(localId); it != localImages_.constEnd())
    storeImage(serverId, *it);
  localBytes_.remove(localId);
  localImages_.remove(localId);
  aliases_.insert(localId, serverId);
}

QCoro::Task<void> AttachmentStore::open(AttachmentInfo info) {
  auto reading = data(info.id, false);
  const QByteArray bytes = co_await std::move(reading);
  // A folder per attachment; the name as sent, with an extension from the type when it
  // has none, so the desktop picks the right application.
  QString folder = info.id;
  folder.replace(QLatin1Char(':'), QLatin1Char('_'));
  QString name = info.fileName;
  // Keeps the name a single path component: "a/b.pdf" becomes "a_b.pdf".
  for (QChar& c : name)
    if (c == QLatin1Char('/') || c == QLatin1Char(':') || c == QLatin1Char('\\'))
      c = QLatin1Char('_');
  if (QFileInfo(name).suffix().isEmpty())
    name += Mime::ext(info.mimeType);
  const TempFileOpener::Result opened = TempFileOpener::open(folder, name, bytes);
  if (opened.outcome != TempFileOpener::Outcome::opened)
    throw std::runtime_error(opened.error.toStdString());
}

void AttachmentStore::openAttachment(const QVariant& value) {
  const AttachmentInfo info = AttachmentInfo::fromVariant(value);
  detach(this, QStringLiteral("open attachment"), [info](QPointer<AttachmentStore> self) -> QCoro::Task<void> {
    // Nobody awaits this task, so a failed read or open ends in the log.
    try {
      auto opening = self->open(info);
      co_await std::move(opening);
    } catch (const std::exception& e) {
      Log::failure(QStringLiteral("open attachment"), errorDescription(e));
    }
  });
}

// Does nothing for server ids. The alias goes too, so the local id no longer leads to the server's
// copy.
void AttachmentStore::discardLocal(const QString& id) {
  if (!isLocal(id))
    return;
  localBytes_.remove(id);
  localImages_.remove(id);
  aliases_.remove(id);
}

// Local entries and aliases survive every purge, as a local file may have no other copy here.
// Memory pressure drops only cached bytes, which data() can read again, and keeps decoded
// pictures.
void AttachmentStore::purge(PurgeReason reason) {
  byteCache_.clear();
  if (reason != PurgeReason::memoryPressure)
    imageCache_.clear();
}
