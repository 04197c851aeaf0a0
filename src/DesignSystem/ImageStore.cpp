/*
 * Serves pictures by URL from memory, disk or network, using coroutines and leaving file access to
 * the thread pool. image() is the way in, and its tables are all indexed by cacheKey(), so links
 * that differ just in their signature share an entry. The first request that misses registers a
 * Download in inFlight_; later ones wait on it until finish() wakes them. A disk hit is answered
 * at once and may start a background refresh(). The tables can change during a co_await, so
 * lookups are repeated after the disk read.
 */
#include "DesignSystem/ImageStore.h"

#include "Core/Api/ReplyWatch.h"
#include "Core/Config/TrustedCa.h"
#include "DesignSystem/ImageCodec.h"
#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/FileCache.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrlQuery>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

namespace {

// Names are in lower case because cacheKey() lowers a parameter's name before looking it up here.
const QSet<QString>& signatureParams() {
  static const QSet<QString> names = {QStringLiteral("x-amz-algorithm"),
                                      QStringLiteral("x-amz-credential"),
                                      QStringLiteral("x-amz-date"),
                                      QStringLiteral("x-amz-expires"),
                                      QStringLiteral("x-amz-signedheaders"),
                                      QStringLiteral("x-amz-signature"),
                                      QStringLiteral("x-amz-security-token"),
                                      QStringLiteral("x-goog-algorithm"),
                                      QStringLiteral("x-goog-credential"),
                                      QStringLiteral("x-goog-date"),
                                      QStringLiteral("x-goog-expires"),
                                      QStringLiteral("x-goog-signedheaders"),
                                      QStringLiteral("x-goog-signature"),
                                      QStringLiteral("expires"),
                                      QStringLiteral("signature"),
                                      QStringLiteral("key-pair-id"),
                                      QStringLiteral("policy")};
  return names;
}

// Picture hosts get no cookies back from us.
class NoCookies : public QNetworkCookieJar {
public:
  using QNetworkCookieJar::QNetworkCookieJar;
  bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// Keeps other schemes, such as file or data, and URLs without a host away from the network
// manager.
bool fetchable(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

} // namespace

// One running download that several requests can wait for.
struct ImageStore::Download {
  bool done = false;
  QImage result;
  QList<WakeUp> waiters;

  // The coroutine holds `self` by value, which keeps the Download alive for a waiter after image()
  // has taken it out of inFlight_.
  QCoro::Task<QImage> wait(std::shared_ptr<Download> self) {
    // A waiter that comes after finish() must not suspend, as nothing would wake it again.
    if (!self->done) {
      WakeUp w;
      self->waiters.append(w);
      co_await w;
    }
    co_return self->result;
  }
  void finish(const QImage& image) {
    // The result and the flag are set before anyone is woken, and the list is moved out first, so
    // a waiter resumed inside fire() would find the final state and could not alter the list being
    // walked.
    result = image;
    done = true;
    const QList<WakeUp> all = std::exchange(waiters, {});
    for (const WakeUp& w : all)
      w.fire();
  }
};

ImageStore& ImageStore::shared() {
  static ImageStore* store = new ImageStore; // lives as long as the process
  return *store;
}

ImageStore::ImageStore(QObject* parent)
    : QObject(parent), memory_(memoryLimit), session_(new QNetworkAccessManager(this)) {
  session_->setCookieJar(new NoCookies); // owned by the manager
  session_->setTransferTimeout(int(timeoutSeconds * 1000));
}

ImageStore::~ImageStore() = default;

// The query a.png?v=2&Expires=9 is reduced to a.png?v=2, and a.png?Expires=9 to a.png. Names are
// compared decoded and in lower case, while the parameters that stay keep their encoded form and
// order.
QString ImageStore::cacheKey(const QUrl& url) {
  const QString absolute = url.toString(QUrl::FullyEncoded);
  if (!url.isValid() || !url.hasQuery())
    return absolute;
  const QUrlQuery query(url);
  const auto items = query.queryItems(QUrl::FullyEncoded);
  if (items.isEmpty())
    return absolute;
  QList<QPair<QString, QString>> kept;
  for (const auto& item : items) {
    const QString name = QUrl::fromPercentEncoding(item.first.toUtf8()).toLower();
    if (!signatureParams().contains(name))
      kept.append(item);
  }
  // Nothing was removed, so the URL's own text is used instead of a rebuilt query that might be
  // encoded differently.
  if (kept.size() == items.size())
    return absolute;
  QUrl rebuilt(url);
  if (kept.isEmpty()) {
    rebuilt.setQuery(QString()); // a null query drops the "?" too
  } else {
    QUrlQuery q;
    q.setQueryItems(kept);
    rebuilt.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
  }
  return rebuilt.isValid() ? rebuilt.toString(QUrl::FullyEncoded) : absolute;
}

QImage ImageStore::cached(const QUrl& url) const {
  const QImage* hit = memory_.object(cacheKey(url));
  // The cache owns the stored image and may delete it on a later insert, so callers get a copy,
  // which shares its pixels.
  return hit ? *hit : QImage();
}

// Each entry has QCache's default cost of 1, so memoryLimit counts pictures, not bytes. The cache
// takes ownership of the new copy and drops an older one under the same key.
void ImageStore::remember(const QString& key, const QImage& image) { memory_.insert(key, new QImage(image)); }

void ImageStore::purge() {
  memory_.clear();
  // Lets the next disk hit of each picture be checked against the server again.
  checked_.clear();
  failedAt_.clear();
}

QCoro::Task<QImage> ImageStore::image(QUrl url) {
  if (!fetchable(url))
    co_return QImage();
  const QString key = cacheKey(url);
  if (const QImage* hit = memory_.object(key))
    co_return *hit;
  if (auto running = inFlight_.value(key)) {
    auto joining = running->wait(running);
    const QImage joined = co_await std::move(joining);
    co_return joined;
  }

  // The store can be destroyed while this coroutine is suspended, so members are used after a wait
  // only once `self` has been tested.
  QPointer<ImageStore> self(this);
  const QString path = FileCache::path(key);
  QFuture<std::optional<QByteArray>> reading = QtConcurrent::run([path] { return FileCache::readAt(path); });
  const std::optional<QByteArray> disk = co_await reading;
  if (!self)
    co_return QImage();
  if (disk) {
    const QImage decoded = ImageCodec::decode(*disk);
    if (!decoded.isNull()) {
      remember(key, decoded);
      if (!checked_.contains(key)) {
        // Marked before the refresh begins, so that another disk hit in the meantime does not
        // start a second one.
        checked_.insert(key);
        detach(this, QStringLiteral("image refresh"),
               [url, key, known = *disk](QPointer<ImageStore> self) { return self->refresh(url, key, known); });
      }
      co_return decoded;
    }
    // The file does not decode and is treated as missing. The removal is awaited because it could
    // otherwise delete the new file that the download below writes under the same key.
    QFuture<void> removal = QtConcurrent::run([key] { FileCache::removeKey(key); });
    co_await removal;
    if (!self)
      co_return QImage();
  }

  // While this request waited for the disk, another may have filled the memory entry or begun the
  // download.
  if (const QImage* hit = memory_.object(key))
    co_return *hit;
  if (auto running = inFlight_.value(key)) {
    auto joining = running->wait(running);
    const QImage joined = co_await std::move(joining);
    co_return joined;
  }
  // After a failure noted at 100, a request at 129 gets a null image and one at 130 tries again.
  if (auto failed = failedAt_.find(key);
      failed != failedAt_.end() && Clock::shared().elapsed() - *failed < failureMemorySeconds)
    co_return QImage();

  // No co_await lies between the last lookup and this insert, so two requests cannot both start a
  // download for the key.
  auto running = std::make_shared<Download>();
  inFlight_.insert(key, running);
  auto fetching = fetch(url, key);
  const QImage result = co_await std::move(fetching);
  if (self) {
    inFlight_.remove(key);
    checked_.insert(key);
    if (!result.isNull()) {
      remember(key, result);
      failedAt_.remove(key);
    } else {
      failedAt_.insert(key, Clock::shared().elapsed());
    }
  }
  // Comes after the table updates, so a woken caller that asks again does not meet the finished
  // Download. It runs even when the store is gone, or those who joined would wait forever.
  running->finish(result);
  co_return result;
}

QCoro::Task<std::optional<QByteArray>> ImageStore::download(QUrl url) {
  QNetworkRequest request(url);
  request.setSslConfiguration(TrustedCa::configuration());
  // Resumed from inside the reply's own finished signal: delete it later, not here.
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(session_->get(request),
                                                                 [](QNetworkReply* r) { r->deleteLater(); });
  auto watching = watchReply(reply.get(), ReplyLimits{timeoutSeconds, timeoutSeconds * 3, maxBytes});
  ReplyOutcome outcome = co_await std::move(watching);
  if (outcome.end != ReplyEnd::finished || reply->error() != QNetworkReply::NoError)
    co_return std::nullopt;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // A reply can end without a network error and still carry no picture, a 304 for example.
  if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
    co_return std::nullopt;
  co_return std::move(outcome.body);
}

QCoro::Task<QImage> ImageStore::fetch(QUrl url, QString key) {
  auto downloading = download(url);
  const std::optional<QByteArray> bytes = co_await std::move(downloading);
  if (!bytes || bytes->isEmpty())
    co_return QImage();
  const QImage decoded = ImageCodec::decode(*bytes);
  if (decoded.isNull())
    co_return QImage();
  const QString path = FileCache::path(key);
  // Bytes are written only after they decoded, as received. The worker gets its own copies and
  // never touches the store, and the caller does not wait for it.
  const QByteArray data = *bytes;
  (void)QtConcurrent::run([data, path] { FileCache::writeTo(data, path); });
  co_return decoded;
}

QCoro::Task<> ImageStore::refresh(QUrl url, QString key, QByteArray known) {
  QPointer<ImageStore> self(this);
  auto downloading = guarded(self, download(url));
  const std::optional<QByteArray> bytes = co_await std::move(downloading);
  // An unchanged, empty or failed answer leaves both copies alone. The failure is not noted in
  // failedAt_, as the disk copy has already served the request.
  if (bytes && *bytes != known && !bytes->isEmpty()) {
    const QImage decoded = ImageCodec::decode(*bytes);
    if (!decoded.isNull()) {
      const QString path = FileCache::path(key);
      const QByteArray data = *bytes;
      (void)QtConcurrent::run([data, path] { FileCache::writeTo(data, path); });
      remember(key, decoded);
    }
  }
  // Carries the cache key, so a listener compares it with cacheKey() of its own URL.
  Q_EMIT refreshed(key);
}
