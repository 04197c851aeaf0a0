/*
 * Measures the message store and the file cache on a worker thread and clears the cache on
 * request. Results go out through two signals, one for the sizes and one for the clearing flags.
 * The work runs in detached coroutines that hold the object through a QPointer, and a clearing
 * ends with the same measurement, so it is reported as done only once fresh sizes are stored.
 */
#include "StorageSettings.h"

#include "Core/Cache/LocalStore.h"
#include "Core/Inbox/Display.h"
#include "Model/Settings/SettingsModel.h"
#include "Platform/SystemOpener.h"
#include "Services/Detach.h"
#include "Services/FileCache.h"

#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

#include <utility>

StorageSettings::StorageSettings(SettingsModel& model) : model_(model) {}

QString StorageSettings::folder() { return FileCache::folder(); }

QString StorageSettings::sizeText(qint64 bytes) const {
  // Without preferences there are no strings to write the unit with, so the text is empty.
  const PreferencesState* preferences = model_.inputs().preferences;
  return preferences ? Display::fileSize(bytes, preferences->strings()) : QString();
}

namespace {
using Sizes = std::pair<qint64, qint64>; // messages, files

QCoro::Task<Sizes> measureOffThread() {
  // One task walks the files and then the messages. The pair is put together as messages, files,
  // the order in which remeasure() unpacks it.
  QFuture<Sizes> walking = QtConcurrent::run([] {
    const qint64 files = FileCache::measure().bytes;
    return Sizes(LocalStore::measure(), files);
  });
  co_return co_await walking;
}
} // namespace

QCoro::Task<void> StorageSettings::remeasure(QPointer<StorageSettings> self) {
  QCoro::Task<Sizes> walking = measureOffThread();
  const Sizes sizes = co_await guarded(self, std::move(walking));
  self->messages_ = sizes.first;
  self->files_ = sizes.second;
  self->measured_ = true;
  emit self->usageChanged();
}

void StorageSettings::activate() {
  // At the first showing both flags are false and nothing is signalled. Later the old sizes stay
  // in place while measured_ is false.
  if (measured_ || cleared_) {
    measured_ = false;
    cleared_ = false;
    emit usageChanged();
    emit clearingChanged();
  }
  measure();
}

void StorageSettings::measure() { detach(this, QStringLiteral("storage sizes"), &StorageSettings::remeasure); }

void StorageSettings::clear() {
  // One clearing at a time: a second call while the first runs does nothing.
  if (clearing_ || !model_.inputs().connected())
    return;
  clearing_ = true;
  emit clearingChanged();
  QPointer<LocalCache> cache = model_.inputs().cache;
  detach(this, QStringLiteral("clear cache"), [cache](QPointer<StorageSettings> self) -> QCoro::Task<void> {
    if (cache) {
      auto clearing = guarded(self, cache->clear());
      co_await std::move(clearing);
    }
    // The sizes keep their old values until the new ones are in.
    auto measuring = guarded(self, remeasure(self));
    co_await std::move(measuring);
    // Both flags change before the one signal, so listeners see the end and its result together.
    self->clearing_ = false;
    self->cleared_ = true;
    emit self->clearingChanged();
  });
}

void StorageSettings::reveal() {
  if (SystemOpener* opener = SystemOpener::shared())
    opener->openFile(folder());
}
