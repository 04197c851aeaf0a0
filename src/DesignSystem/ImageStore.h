#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QNetworkAccessManager;

// The one cache of pictures handed out as URLs (avatars, logos, campaign images): memory,
// then the disk copy in the file cache, then the network, one download per picture at a
// time. A disk copy is shown at once and checked against the server once per run; a
// failed download is not repeated for 30 s. State lives on the main thread.
class ImageStore : public QObject {
  Q_OBJECT
public:
  static ImageStore& shared();
  explicit ImageStore(QObject* parent = nullptr);
  ~ImageStore() override;

  // The picture, or a null image. Never throws; only http and https URLs are fetched.
  QCoro::Task<QImage> image(QUrl url);
  // The memory entry only (a null image when there is none); touches neither disk nor network.
  QImage cached(const QUrl& url) const;
  // The URL without the query parameters of signed storage links.
  static QString cacheKey(const QUrl& url);
  // Forgets memory, revalidations and failures; running downloads finish, disk copies stay.
  void purge();

  static constexpr double failureMemorySeconds = 30;
  static constexpr int memoryLimit = 400;
  // A download's silence limit; the whole download gets three times as long.
  static constexpr double timeoutSeconds = 30;
  // The largest picture read: 10 MiB, the largest avatar the service takes. A longer
  // answer is no picture, and what arrived of it is dropped.
  static constexpr qint64 maxBytes = 10'485'760;

Q_SIGNALS:
  // A background revalidation of `key` has ended (changed or not).
  void refreshed(const QString& key);

private:
  struct Download;
  QCoro::Task<std::optional<QByteArray>> download(QUrl url);
  QCoro::Task<QImage> fetch(QUrl url, QString key);
  QCoro::Task<> refresh(QUrl url, QString key, QByteArray known);
  void remember(const QString& key, const QImage& image);

  QCache<QString, QImage> memory_;
  QHash<QString, std::shared_ptr<Download>> inFlight_;
  QHash<QString, double> failedAt_;
  QSet<QString> checked_;
  QNetworkAccessManager* session_;
};
