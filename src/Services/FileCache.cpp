/*
 * Each entry is written under a temporary name and renamed into place, so a reader opens either
 * the old bytes or the new ones, never a half-written file. Id and key entries differ only in how
 * the file name is built; both then go through readAt and writeTo on the caller's thread. A
 * successful read refreshes the file's modification time and trim deletes in that order, so the
 * folder itself is the usage record and no index is kept in memory. Queued trims and clear share
 * one worker thread, so they never overlap each other.
 */
#include "Services/FileCache.h"

#include "Services/Log.h"
#include "Services/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// One serial queue of low priority for trims and clearing. It lives for the whole
// process; work still queued at exit is dropped.
class Upkeep {
public:
  // The thread starts in the constructor's body, when the mutex, queue and counters declared below
  // are already initialised.
  Upkeep() {
    std::thread([this] { run(); }).detach();
  }

  void post(std::function<void()> fn) {
    {
      std::lock_guard lock(m_);
      q_.push_back(std::move(fn));
      ++queued_;
    }
    cv_.notify_all();
  }

  // Waits for a count, not for an empty queue: with 5 jobs queued and 3 finished it returns once
  // finished_ reaches 5, even if others keep posting. A job must not call it, because that job is
  // in queued_ but not yet in finished_ and would wait for itself.
  void waitForAll() {
    std::unique_lock lock(m_);
    const quint64 target = queued_;
    done_.wait(lock, [&] { return finished_ >= target; });
  }

private:
  void run() {
    // The closest Linux has to a "utility" quality of service: a niced thread.
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10);
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return !q_.empty(); });
        fn = std::move(q_.front());
        q_.pop_front();
      }
      // Runs without the lock, so callers of post() are not held up by a long trim. finished_ goes
      // up only after the job has returned.
      fn();
      {
        std::lock_guard lock(m_);
        ++finished_;
      }
      done_.notify_all();
    }
  }

  std::mutex m_;
  std::condition_variable cv_, done_;
  std::deque<std::function<void()>> q_;
  quint64 queued_ = 0, finished_ = 0;
};

Upkeep& upkeep() {
  static Upkeep* queue = new Upkeep; // never destroyed: the thread may still be waiting at exit
  return *queue;
}

std::mutex g_hookMutex;
std::function<void()> g_afterListing;
std::atomic<int> g_injectedWriteError{0};

QByteArray native(const QString& path) { return QFile::encodeName(path); }

bool isUuid(const QString& id) {
  // Only the plain 8-4-4-4-12 form counts (no braces), so nothing else reaches a file name.
  if (id.size() != 36)
    return false;
  for (int i = 0; i < 36; ++i) {
    // Code units from 128 up become 0, which is no hex digit; isxdigit is only defined for values
    // that fit an unsigned char.
    const QChar c = id.at(i);
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != QLatin1Char('-'))
        return false;
    } else if (!std::isxdigit(c.unicode() < 128 ? c.unicode() : 0)) {
      return false;
    }
  }
  return true;
}

QString idPath(const QString& id) {
  return FileCache::folder() + QLatin1Char('/') + id.toLower() + QStringLiteral(".bin");
}

// A write in progress: "<entry>.tmp-<hex>". It is never an entry of its own.
constexpr QByteArrayView kTempMark = ".tmp-";

// "x.bin.tmp-1f" counts as temporary. ".tmp-1f" has nothing before the mark, "x.bin.tmp-" has no
// digits after it, and neither counts.
bool isTemporary(QByteArrayView name) {
  const qsizetype at = name.lastIndexOf(kTempMark);
  if (at <= 0 || at + kTempMark.size() == name.size())
    return false;
  for (char c : name.sliced(at + kTempMark.size()))
    if (!std::isxdigit(static_cast<unsigned char>(c)))
      return false;
  return true;
}

qint64 nanos(const struct timespec& t) { return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

struct Listed {
  QByteArray path;
  qint64 size = 0;
  qint64 mtime = std::numeric_limits<qint64>::min(); // unknown: the oldest
};

enum class Temporaries { skipped, listed };

// The folder's entries in the order the file system lists them.
std::vector<Listed> listFolder(const QString& folder, Temporaries temporaries = Temporaries::skipped) {
  std::vector<Listed> out;
  const QByteArray base = native(folder);
  DIR* dir = ::opendir(base.constData());
  if (!dir)
    return out;
  while (dirent* e = ::readdir(dir)) {
    if (qstrcmp(e->d_name, ".") == 0 || qstrcmp(e->d_name, "..") == 0)
      continue;
    if (temporaries == Temporaries::skipped && isTemporary(e->d_name))
      continue;
    Listed item;
    item.path = base + '/' + e->d_name;
    struct stat st {};
    // lstat describes a symbolic link itself, not its target. Anything but a regular file counts
    // as 0 bytes yet stays in the list, and an entry that vanished after readdir keeps the
    // defaults: no size, oldest time.
    if (::lstat(item.path.constData(), &st) == 0) {
      item.size = S_ISREG(st.st_mode) ? qint64(st.st_size) : 0;
      item.mtime = nanos(st.st_mtim);
    }
    out.push_back(std::move(item));
  }
  ::closedir(dir);
  return out;
}

// Temporaries left by a writer that was killed. A live writer holds a lock on its file, so
// a second instance's write in progress is left alone.
void removeStaleTemporaries(const QByteArray& folder) {
  DIR* dir = ::opendir(folder.constData());
  if (!dir)
    return;
  while (dirent* e = ::readdir(dir)) {
    if (!isTemporary(e->d_name))
      continue;
    const QByteArray path = folder + '/' + e->d_name;
    // O_NONBLOCK keeps a FIFO with a matching name from blocking the open. O_NOFOLLOW makes a
    // symbolic link fail with ELOOP, and then the link itself is deleted.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
      if (errno == ELOOP)
        ::unlink(path.constData());
      continue;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlink(path.constData());
    ::close(fd);
  }
  ::closedir(dir);
}

// The size is measured when the job runs, not when the write failed. A threshold of 0 lets any
// cache that holds bytes be trimmed: 600 bytes are cut to at most 300. Two failed writes queue two
// passes, the second halving what the first left.
void halveAfterDiskFull() {
  upkeep().post([] {
    const FileCache::Usage usage = FileCache::measure();
    FileCache::trim(0, usage.bytes / 2);
  });
}

} // namespace

QString FileCache::folder() {
  const QString dir = Paths::cacheFolder() + QStringLiteral("/Files");
  Paths::makePrivateFolder(dir);
  // The first use in a process opens the cache; every other caller waits for it.
  static std::once_flag opened;
  // The folder is passed in, because a call to folder() from inside call_once would wait on the
  // same flag forever.
  std::call_once(opened, [&] { removeStaleTemporaries(native(dir)); });
  return dir;
}

bool FileCache::valid(const QString& id) { return isUuid(id); }

void FileCache::write(const QString& id, const QByteArray& data) {
  // Empty data is dropped before the file is touched, so an existing entry keeps its old bytes.
  if (!valid(id) || data.isEmpty())
    return;
  writeTo(data, idPath(id));
}

std::optional<QByteArray> FileCache::read(const QString& id) {
  if (!valid(id))
    return std::nullopt;
  return readAt(idPath(id));
}

void FileCache::remove(const QString& id) {
  if (!valid(id))
    return;
  Paths::removeNoFollow(native(idPath(id)));
}

// The digest is 64 hex digits whatever the key's length or characters, so slashes in a key never
// reach the file name. The "k-" prefix keeps these names apart from id entries.
QString FileCache::path(const QString& key) {
  const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
  return folder() + QStringLiteral("/k-") + QString::fromLatin1(digest) + QStringLiteral(".bin");
}

void FileCache::writeKey(const QString& key, const QByteArray& data) {
  if (data.isEmpty())
    return;
  writeTo(data, path(key));
}

std::optional<QByteArray> FileCache::readKey(const QString& key) { return readAt(path(key)); }

void FileCache::removeKey(const QString& key) { Paths::removeNoFollow(native(path(key))); }

std::optional<QByteArray> FileCache::readAt(const QString& path) {
  const QByteArray p = native(path);
  const int fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return std::nullopt;
  QByteArray bytes;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    // The size is only a hint for the allocation; the loop below reads until end of file.
    bytes.reserve(qsizetype(st.st_size));
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) {
        bytes.append(buf, qsizetype(n));
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        // An error halfway drops the bytes read so far, so a caller never gets a truncated entry.
        ok = false;
        break;
      }
    }
  }
  if (ok && !bytes.isEmpty()) {
    // The access time is left alone; only the modification time, which trim sorts by, moves to
    // now.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    ::futimens(fd, times); // a failed touch only makes the entry look older
  }
  ::close(fd);
  if (!ok || bytes.isEmpty())
    return std::nullopt;
  return bytes;
}

void FileCache::writeTo(const QByteArray& data, const QString& path) {
  const QByteArray target = native(path);
  // The random suffix gives two writers of the same entry separate files; the later rename wins.
  const QByteArray temp = target + ".tmp-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
  // An injected error skips all file work and goes straight to the reporting at the end.
  int error = g_injectedWriteError.load();
  if (error == 0) {
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      error = errno;
    } else {
      ::flock(fd, LOCK_EX); // marks the write as live until the file is closed
      qsizetype done = 0;
      // write() may take fewer bytes than asked, so the loop goes on from where it stopped.
      while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0) {
          if (errno == EINTR)
            continue;
          error = errno;
          break;
        }
        done += n;
      }
      // close() can report a write error late, so it is checked before the rename. An earlier
      // error is kept, since it decides below whether the disk counts as full.
      if (::close(fd) != 0 && error == 0)
        error = errno;
      if (error == 0 && ::rename(temp.constData(), target.constData()) != 0)
        error = errno;
      if (error != 0)
        ::unlink(temp.constData());
    }
  }
  if (error == 0)
    return;
  if (error == ENOSPC || error == EDQUOT) {
    Log::write(QStringLiteral("[files] disk full, not cached"));
    halveAfterDiskFull();
  } else {
    Log::write(QStringLiteral("[files] write failed"));
  }
}

FileCache::Usage FileCache::measure() {
  Usage usage;
  for (const Listed& item : listFolder(folder())) {
    usage.bytes += item.size;
    ++usage.count;
  }
  return usage;
}

void FileCache::trim(qint64 maxBytes, qint64 trimTo) {
  std::vector<Listed> entries = listFolder(folder());
  {
    // The hook is copied under the lock and called outside it, so it may itself call
    // setAfterTrimListing.
    std::function<void()> hook;
    {
      std::lock_guard lock(g_hookMutex);
      hook = g_afterListing;
    }
    if (hook)
      hook();
  }
  qint64 total = 0;
  for (const Listed& e : entries)
    total += e.size;
  // With the default limits, a total of exactly 1 GiB is left alone and one byte more is cut to
  // 800 MiB or less.
  if (total <= maxBytes)
    return;
  std::stable_sort(entries.begin(), entries.end(), [](const Listed& a, const Listed& b) { return a.mtime < b.mtime; });
  int removed = 0;
  // Example, oldest first: sizes 50, 40 and 30 with maxBytes 100 and trimTo 60. The total goes
  // from 120 to 70 to 30, so two files go and the newest stays. An entry skipped as fresh keeps
  // its bytes in the total, and the loop moves on to newer ones.
  for (const Listed& e : entries) {
    if (total <= trimTo)
      break;
    struct stat st {};
    // A fresh look: an entry read or rewritten since the listing stays.
    if (::lstat(e.path.constData(), &st) == 0 && nanos(st.st_mtim) > e.mtime)
      continue;
    Paths::removeNoFollow(e.path);
    total -= e.size;
    ++removed;
  }
  Log::write(QStringLiteral("[files] trimmed ") + QString::number(removed) + QStringLiteral(" files"));
}

void FileCache::trimInBackground() {
  upkeep().post([] { trim(kTrimThreshold, kTrimTarget); });
}

// The job uses this function's locals by reference, which works because the function does not
// return before done is set. It must not be called from the upkeep thread, which would then wait
// for a job only it can run.
void FileCache::clear() {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  upkeep().post([&] {
    // Temporaries are included, so a write in progress loses its file, its rename fails and that
    // entry is not cached.
    for (const Listed& item : listFolder(folder(), Temporaries::listed))
      Paths::removeNoFollow(item.path);
    // The lock is held across notify_all, so the waiter cannot return and destroy cv while it is
    // still in use.
    std::lock_guard lock(m);
    done = true;
    cv.notify_all();
  });
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return done; });
}

void FileCache::waitForUpkeep() { upkeep().waitForAll(); }

void FileCache::setAfterTrimListing(std::function<void()> hook) {
  std::lock_guard lock(g_hookMutex);
  g_afterListing = std::move(hook);
}

void FileCache::setInjectedWriteError(int error) { g_injectedWriteError.store(error); }
