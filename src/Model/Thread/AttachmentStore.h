#pragma once

#include "ChatRow.h"
#include "Model/App/Seams.h"

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class LumoraAPI;
class QJSEngine;
class QQmlEngine;

// The process-wide cache of attachment contents for conversations and team chat: bytes and
// decoded pictures from memory, then the file cache on disk, then the backend, one download
// per attachment at a time. It also keeps the bytes of files being sent ("local:" ids) and,
// after their upload, links the local id to the server's id, so a sent file shows without a
// download. Main thread only; disk work runs on worker threads.
class AttachmentStore : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

public:
  static constexpr qint64 kByteCacheCost = 157'286'400; // 150 MiB
  static constexpr int kImageCacheCount = 300;

  using Fetch = std::function<QCoro::Task<QByteArray>(QString id)>;
  // A decoded picture (a QImage in the application), or an invalid value for bytes that are
  // not one. Decoding needs Qt Gui, which the models do not link: the application installs it.
  using ImageDecoder = std::function<QVariant(const QByteArray& bytes)>;

  static AttachmentStore& shared();
  static AttachmentStore* create(QQmlEngine*, QJSEngine*);
  // `fetch` replaces the download (tests); the shared store has none.
  // No default: QML would then build a second store of its own instead of calling create().
  explicit AttachmentStore(Fetch fetch, QObject* parent = nullptr);
  ~AttachmentStore() override;

  // The backend client, valid while `owner` lives; the application model sets it.
  void setApi(LumoraAPI* api, QObject* owner);
  // Forgets the client when `owner` gave it.
  void releaseApi(QObject* owner);
  static void setImageDecoder(ImageDecoder decoder);

  void setBytes(const QString& id, const QByteArray& bytes);
  std::optional<QByteArray> getBytes(const QString& id) const;
  QVariant getImage(const QString& id) const;
  // Memory, else a fetch already running for the same key, else the disk copy (unless
  // skipDisk), else a download; throws the download's error (ApiError).
  QCoro::Task<QByteArray> data(QString id, bool skipDisk = false);
  // The decoded picture, or an invalid value; never throws. Bytes of a server id that do
  // not decode are fetched once more, past the disk copy.
  QCoro::Task<QVariant> image(QString id);
  void alias(const QString& localId, const QString& serverId);
  // Writes the attachment into the private temporary folder and opens it with the default
  // application; programs and scripts are refused. Throws on any failure.
  QCoro::Task<void> open(AttachmentInfo info);
  // For QML: open(info) with a failure logged as "[error] open attachment: ...".
  Q_INVOKABLE void openAttachment(const QVariant& info);
  void discardLocal(const QString& id);

  // The memory caches: both on sign-out and clearing, the bytes alone under memory pressure.
  void purge(PurgeReason reason);

  // The key lookups and fetches use: the alias of a local id, else the id.
  QString resolved(const QString& id) const;
  bool holdsLocal(const QString& id) const { return localBytes_.contains(id) || localImages_.contains(id); }
  std::optional<QString> aliasOf(const QString& localId) const;
  bool inMemory(const QString& id) const;

  static bool isLocal(const QString& id) { return id.startsWith(QLatin1String("local:")); }

private:
  struct Running;
  static QCoro::Task<void> runFetch(QPointer<AttachmentStore> self, std::shared_ptr<Running> running, QString key,
                                    bool skipDisk);
  LumoraAPI* api() const;
  void storeImage(const QString& key, const QVariant& image);

  Fetch fetchOverride_;
  LumoraAPI* api_ = nullptr;
  QPointer<QObject> apiOwner_;
  QCache<QString, QByteArray> byteCache_;
  QCache<QString, QVariant> imageCache_;
  QHash<QString, std::shared_ptr<Running>> inflight_;
  QHash<QString, QByteArray> localBytes_;
  QHash<QString, QVariant> localImages_;
  QHash<QString, QString> aliases_;
};
