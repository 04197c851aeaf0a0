/*
 * Works out the per-user folders from the XDG variables and provides the file-system helpers that
 * keep them private. The folder functions accept a variable only when it holds an absolute path
 * and otherwise fall back to a default. tempFolder() also creates its folder through
 * makePrivateFolder(), while the other two only return a path.
 */
#include "Services/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Paths {

// This is the shared base folder, without an application name, unlike cacheFolder().
QString stateFolder() {
  const QString xdg = qEnvironmentVariable("XDG_STATE_HOME");
  if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
    return QDir::cleanPath(xdg);
  return QDir::homePath() + QStringLiteral("/.local/state");
}

QString cacheFolder() {
  const QString xdg = qEnvironmentVariable("XDG_CACHE_HOME");
  const QString base = (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) ? QDir::cleanPath(xdg)
                                                                     : QDir::homePath() + QStringLiteral("/.cache");
  return base + QStringLiteral("/Vantik");
}

QString tempFolder() {
  QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
  QString dir = (!base.isEmpty() && QDir::isAbsolutePath(base)) ? QDir::cleanPath(base) + QStringLiteral("/VANTIK")
                                                                : cacheFolder() + QStringLiteral("/tmp");
  makePrivateFolder(dir);
  return dir;
}

bool makePrivateFolder(const QString& path) {
  const QByteArray target = QFile::encodeName(QDir::cleanPath(path));
  struct stat st {};
  if (::stat(target.constData(), &st) != 0) {
    // Each missing folder is made 0700 at its creation, from the outermost one in.
    for (qsizetype slash = target.indexOf('/', 1); slash != -1; slash = target.indexOf('/', slash + 1))
      ::mkdir(target.left(slash).constData(), 0700);
    ::mkdir(target.constData(), 0700);
    if (::stat(target.constData(), &st) != 0)
      return false;
  }
  if (!S_ISDIR(st.st_mode))
    return false;
  // Only the last folder is tightened, not its parents. Masking with 0700 keeps the owner's bits
  // as they are: 0755 becomes 0700, 0550 becomes 0500.
  if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
    ::chmod(target.constData(), st.st_mode & 0700);
  return true;
}

QString safeComponent(const QString& id) {
  bool plain = !id.isEmpty() && id.size() <= 128 && id != QLatin1String(".") && id != QLatin1String("..") &&
               !id.startsWith(QLatin1Char('.'));
  for (QChar c : id) {
    if (!plain)
      break;
    const ushort u = c.unicode();
    // The range check must come first, since std::isalnum is undefined for values beyond unsigned
    // char. So "a/b" or a name with an umlaut falls through to the hash, 34 characters with its
    // prefix.
    plain = (u < 128) && (std::isalnum(u) || u == '_' || u == '-' || u == '.');
  }
  if (plain)
    return id;
  // Anything else is named by its hash, so two different ids never share a folder.
  return QStringLiteral("h-") +
         QString::fromLatin1(QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

void removeNoFollow(const QByteArray& path) {
  struct stat st {};
  // lstat describes the link itself, so a link to a folder counts as a non-folder here and is
  // unlinked with its target untouched.
  if (::lstat(path.constData(), &st) != 0)
    return;
  if (!S_ISDIR(st.st_mode)) {
    ::unlink(path.constData());
    return;
  }
  if (DIR* dir = ::opendir(path.constData())) {
    while (dirent* e = ::readdir(dir)) {
      // Following these two entries would recurse without end or climb into the parent folder.
      if (qstrcmp(e->d_name, ".") == 0 || qstrcmp(e->d_name, "..") == 0)
        continue;
      removeNoFollow(path + '/' + e->d_name);
    }
    ::closedir(dir);
  }
  ::rmdir(path.constData());
}

} // namespace Paths
