#pragma once

#include "Core/Cache/ConversationLists.h"
#include "Core/Cache/LocalStore.h"
#include "Model/App/Seams.h"
#include "Services/StopToken.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class AppModel;
class MemoryMonitor;

// The local cache of the open workspace and the upkeep of every cache: the store of the
// user and workspace with its list loader, emptying all caches on request, the file-cache
// trim every 900 s and dropping memory caches when the system is short of memory.
class LocalCache : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of AppModel")
  Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
  Q_PROPERTY(bool clearing READ clearing NOTIFY clearingChanged)

public:
  static constexpr double kTrimInterval = 900;
  static constexpr const char* ownerKey = "localStore.owner";

  explicit LocalCache(AppModel& app);
  ~LocalCache() override;

  // The store of the signed-in user (else the remembered owner) and the open workspace,
  // pruned in the background, and a list loader that writes only into it. Without an
  // owner there is no store and lists come from the server alone. `readFirst`: that list is read
  // from the store at once, ahead of the upkeep, for the view about to be built.
  void open(std::optional<InboxFilter> readFirst = std::nullopt);
  // Drops both; the store closes in the background and nothing waits for it.
  void close();
  // Empties the file cache, every other store and the open one, the memory caches and
  // the loaded lists, then reconciles ("cache cleared").
  QCoro::Task<void> clear();
  // Once per process: the 900 s file-cache trim and the memory-pressure handler.
  void startUpkeep(MemoryMonitor* monitor);

  LocalStore* store() const { return store_.get(); }
  std::shared_ptr<LocalStore> sharedStore() const { return store_; }
  ConversationLists* lists() const { return lists_.get(); }
  bool isOpen() const { return bool(store_); }
  bool clearing() const { return clearing_; }

  // A memory cache of a section (attachments, images): emptied on sign-out and clearing,
  // and on memory pressure. The cache stays registered while `owner` lives.
  using Purge = std::function<void(PurgeReason)>;
  void registerMemoryCache(QObject* owner, Purge purge);
  void purgeMemoryCaches(PurgeReason reason);

  // The owner remembered for this machine's cache ("localStore.owner").
  static std::optional<QString> rememberedOwner();
  static void rememberOwner(const QString& userId);
  static void forgetOwner();

Q_SIGNALS:
  void openChanged();
  void clearingChanged();

private:
  static QCoro::Task<void> trimLoop(StopToken stop);

  AppModel& app_;
  std::shared_ptr<LocalStore> store_;
  std::unique_ptr<ConversationLists> lists_;
  bool clearing_ = false;
  std::optional<StopSource> upkeep_;
  QPointer<MemoryMonitor> monitor_;
  quint64 nextCache_ = 1;
  std::map<quint64, std::pair<QPointer<QObject>, Purge>> caches_;
};
