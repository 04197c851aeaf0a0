#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The on-disk cache of downloaded bytes (attachments, images): one flat folder, one
// file per entry, the modification time as the time of last use. Everything here can
// be downloaded again, so every failure just means "not cached". Reads, writes and
// removals run on the caller's thread; trims and clearing run one at a time on the
// cache's own utility thread.
class FileCache {
public:
  static constexpr qint64 kTrimThreshold = 1'073'741'824; // 1 GiB
  static constexpr qint64 kTrimTarget = 838'860'800;      // 800 MiB

  // "Files" under the application's cache folder; created on every access.
  static QString folder();

  // Id entries: the id must be a UUID; its lower-case form names the file.
  static bool valid(const QString& id);
  static void write(const QString& id, const QByteArray& data);
  static std::optional<QByteArray> read(const QString& id);
  static void remove(const QString& id);

  // Key entries: "k-" + SHA-256 of the key + ".bin". Keys are hashed as given.
  static QString path(const QString& key);
  static void writeKey(const QString& key, const QByteArray& data);
  static std::optional<QByteArray> readKey(const QString& key);
  static void removeKey(const QString& key);

  // Whole-file read; a missing, unreadable or empty file is a miss. A hit moves the
  // file's modification time to now, so trims remove the least recently used first.
  static std::optional<QByteArray> readAt(const QString& path);
  // Atomic write (temporary file, then rename over the target). Never reports failure:
  // a full disk logs and queues a trim to half the cache, anything else just logs.
  static void writeTo(const QByteArray& data, const QString& path);

  struct Usage {
    qint64 bytes = 0;
    int count = 0;
  };
  static Usage measure();

  // When the files add up to more than maxBytes, deletes the oldest until at most trimTo
  // remain. An entry used since the listing stays. Runs on the calling thread.
  static void trim(qint64 maxBytes, qint64 trimTo);
  // Queues trim(kTrimThreshold, kTrimTarget) on the utility thread and returns at once.
  static void trimInBackground();
  // Deletes everything in the folder, on the utility thread; the caller waits.
  static void clear();
  // Blocks until every upkeep pass queued so far has run (tests, orderly shutdown).
  static void waitForUpkeep();

  // Test hooks: a function run by trim() right after it listed the folder, and an errno
  // that the next writes fail with (0: none).
  static void setAfterTrimListing(std::function<void()> hook);
  static void setInjectedWriteError(int error);
};
