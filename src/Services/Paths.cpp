#include "Services/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Paths {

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
  QDir().mkpath(dir);
  QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return dir;
}

QString safeComponent(const QString& id) {
  bool plain = !id.isEmpty() && id.size() <= 128 && id != QLatin1String(".") && id != QLatin1String("..") &&
               !id.startsWith(QLatin1Char('.'));
  for (QChar c : id) {
    if (!plain)
      break;
    const ushort u = c.unicode();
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
  if (::lstat(path.constData(), &st) != 0)
    return;
  if (!S_ISDIR(st.st_mode)) {
    ::unlink(path.constData());
    return;
  }
  if (DIR* dir = ::opendir(path.constData())) {
    while (dirent* e = ::readdir(dir)) {
      if (qstrcmp(e->d_name, ".") == 0 || qstrcmp(e->d_name, "..") == 0)
        continue;
      removeNoFollow(path + '/' + e->d_name);
    }
    ::closedir(dir);
  }
  ::rmdir(path.constData());
}

} // namespace Paths
