/*
 * Turns each message into one line with a UTC time stamp and queues it for a background thread,
 * which opens the file, appends the line and closes it again. Callers hold the lock only while
 * queuing, so a slow disk does not delay them. One thread takes lines from the front, which keeps
 * the file in queue order.
 */
#include "Services/Log.h"

#include "Services/Paths.h"

#include <QDateTime>
#include <QFile>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kSizeLimit = 2'000'000;

void appendLine(const QByteArray& line) {
  const QByteArray path = QFile::encodeName(Log::filePath());
  struct stat st {};
  // The old log is deleted, not rotated: a file of 2,000,000 bytes still grows by one line, and
  // the line after that starts a new file.
  if (::stat(path.constData(), &st) == 0 && st.st_size > kSizeLimit)
    ::unlink(path.constData());
  // Appends to the file, or starts a new one that only the user can read.
  const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    return;
  qsizetype done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.constData() + done, size_t(line.size() - done));
    if (n < 0 && errno == EINTR)
      continue;
    // Any other error gives up on the rest of this line; the thread goes on with the next.
    if (n <= 0)
      break;
    done += n;
  }
  ::close(fd);
}

// The writer lives for the whole process; lines still queued at exit are lost.
class Writer {
public:
  Writer() {
    std::thread([this] { run(); }).detach();
  }

  void push(QByteArray line) {
    {
      std::lock_guard lock(m_);
      q_.push_back(std::move(line));
      ++queued_;
    }
    cv_.notify_all();
  }

  // Counts lines handled, not lines stored, so it also returns when the file cannot be opened.
  void flush() {
    std::unique_lock lock(m_);
    const quint64 target = queued_;
    done_cv_.wait(lock, [&] { return written_ >= target; });
  }

private:
  void run() {
    for (;;) {
      QByteArray line;
      {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return !q_.empty(); });
        line = std::move(q_.front());
        q_.pop_front();
      }
      appendLine(line);
      {
        std::lock_guard lock(m_);
        ++written_;
      }
      done_cv_.notify_all();
    }
  }

  std::mutex m_;
  std::condition_variable cv_, done_cv_;
  std::deque<QByteArray> q_;
  quint64 queued_ = 0, written_ = 0;
};

Writer& writer() {
  static Writer* w = new Writer; // never destroyed: the thread outlives static teardown
  return *w;
}

} // namespace

namespace Log {

QString folder() {
  const QString dir = Paths::stateFolder() + QStringLiteral("/VANTIK");
  Paths::makePrivateFolder(dir);
  return dir;
}

QString filePath() { return folder() + QStringLiteral("/vantik.log"); }

void write(const QString& message) {
  const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
  writer().push((stamp + QLatin1Char(' ') + message + QLatin1Char('\n')).toUtf8());
}

void flush() { writer().flush(); }

void failure(const QString& area, const QString& description) {
  write(QStringLiteral("[error] ") + area + QStringLiteral(": ") + description);
}

} // namespace Log
