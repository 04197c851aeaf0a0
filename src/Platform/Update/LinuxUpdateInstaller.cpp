/*
 * Keeps a downloaded update on disk and swaps it in for the program at a later start. stage()
 * moves the download into the private folder and writes its version and two signatures beside it;
 * applyStaged() reads everything back from those files, so nothing has to survive in memory
 * between the two runs. It compares versions, copies the update next to the target, checks the
 * signatures on that copy and renames it over the target.
 */
#include "Platform/Update/LinuxUpdateInstaller.h"

#include "Core/Config/PlatformConfig.h"
#include "Platform/Update/UpdateSignature.h"
#include "Services/Log.h"
#include "Services/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

namespace {
// The update and the three files describing it have fixed names in one folder, so at most one
// update waits at a time.
constexpr const char* kStaged = "staged.update";
constexpr const char* kSignature = "staged.signature";
constexpr const char* kVersion = "staged.version";
constexpr const char* kVersionSignature = "staged.version-signature";

// A file that cannot be opened reads as empty, which the callers treat as no version or as a
// signature that cannot hold.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
bool writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}
} // namespace

LinuxUpdateInstaller::LinuxUpdateInstaller(std::optional<QString> target, QString folder, QByteArray publicKey,
                                           QString runningVersion)
    : target_(std::move(target)), folder_(std::move(folder)), key_(std::move(publicKey)),
      running_(std::move(runningVersion)) {}

LinuxUpdateInstaller LinuxUpdateInstaller::forThisProgram(QByteArray publicKey) {
  return LinuxUpdateInstaller(selfContainedTarget(), defaultFolder(), std::move(publicKey),
                              QCoreApplication::applicationVersion());
}

QString LinuxUpdateInstaller::defaultFolder() { return Paths::cacheFolder() + QStringLiteral("/updates"); }

std::optional<QString> LinuxUpdateInstaller::selfContainedTarget() {
  // Inside an AppImage the program's own path lies in the mounted image, so the image file itself
  // is what has to be replaced.
  const QString image = qEnvironmentVariable("APPIMAGE");
  if (!image.isEmpty() && QFileInfo(image).isFile())
    return QFileInfo(image).absoluteFilePath();
  const QFileInfo program(QCoreApplication::applicationFilePath());
  if (!program.isFile() || program.absoluteFilePath().startsWith(QLatin1String("/usr/")))
    return std::nullopt;
  // The folder must be writable too: the new file is created there and then renamed over the old
  // one.
  if (!program.isWritable() || !QFileInfo(program.absolutePath()).isWritable())
    return std::nullopt;
  return program.absoluteFilePath();
}

QString LinuxUpdateInstaller::downloadFolder() const {
  Paths::makePrivateFolder(folder_);
  return folder_;
}

QString LinuxUpdateInstaller::stagedFile() const { return folder_ + QLatin1Char('/') + QLatin1String(kStaged); }

void LinuxUpdateInstaller::discardStaged() const {
  for (const char* name : {kStaged, kSignature, kVersion, kVersionSignature})
    QFile::remove(folder_ + QLatin1Char('/') + QLatin1String(name));
}

bool LinuxUpdateInstaller::stage(const QString& file, const QString& version, const QByteArray& signature,
                                 const QByteArray& versionSignature) {
  // A package-managed installation takes no update, so the download is deleted instead of being
  // left behind.
  if (!target_) {
    QFile::remove(file);
    return false;
  }
  // An earlier update has to go first, because QFile::rename() does not overwrite an existing
  // file.
  discardStaged();
  if (!Paths::makePrivateFolder(folder_) || !QFile::rename(file, stagedFile()) ||
      !writeAll(folder_ + QLatin1Char('/') + QLatin1String(kSignature), signature.toBase64()) ||
      !writeAll(folder_ + QLatin1Char('/') + QLatin1String(kVersion), version.toUtf8()) ||
      !writeAll(folder_ + QLatin1Char('/') + QLatin1String(kVersionSignature), versionSignature.toBase64())) {
    Log::failure(QStringLiteral("update"), QStringLiteral("cannot keep the update for the next start"));
    // Depending on the step that failed, the download is still at its own path or already under
    // the staged name, so both are cleared.
    QFile::remove(file);
    discardStaged();
    return false;
  }
  Log::write(QStringLiteral("[update] ") + version + QStringLiteral(" installs at the next start"));
  return true;
}

std::optional<QString> LinuxUpdateInstaller::stagedVersion() const {
  if (!QFile::exists(stagedFile()))
    return std::nullopt;
  const QString version = QString::fromUtf8(readAll(folder_ + QLatin1Char('/') + QLatin1String(kVersion))).trimmed();
  return version.isEmpty() ? std::nullopt : std::optional<QString>(version);
}

bool LinuxUpdateInstaller::applyStaged() {
  if (!QFile::exists(stagedFile()))
    return false;
  const std::optional<QString> version = stagedVersion();
  const auto decoded = [this](const char* name) {
    const auto bytes = QByteArray::fromBase64Encoding(readAll(folder_ + QLatin1Char('/') + QLatin1String(name)),
                                                      QByteArray::AbortOnBase64DecodingErrors);
    return bytes ? bytes.decoded : QByteArray();
  };
  // Both versions must parse. A running 1.4.0 lets a staged 1.4.1 through, but not 1.4.0 or 1.3.9.
  const std::optional<SemVer> running = SemVer::parse(running_);
  const std::optional<SemVer> staged = SemVer::parse(version);
  // No longer ours to install, or no newer than what runs now (a program installed by
  // other means meanwhile): never run it.
  if (!target_ || !version || !running || !staged || !(*running < *staged)) {
    Log::write(target_ && version
                   ? QStringLiteral("[update] staged update refused: %1 is not newer than %2").arg(*version, running_)
                   : QStringLiteral("[update] staged update refused"));
    discardStaged();
    return false;
  }
  // A target /opt/app/vantik gets its copy at /opt/app/.vantik.update.
  const QFileInfo target(*target_);
  // The new file is written beside the target, so the rename stays on one file system and
  // replaces it in one step: a crash leaves either the old program or the new one. It is
  // copied in pieces, never held whole, and it is the copy whose signatures are checked.
  const QString next = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".update");
  QFile in(stagedFile());
  QFile out(next);
  bool ok = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::Truncate);
  while (ok && !in.atEnd()) {
    const QByteArray piece = in.read(1 << 20);
    // An empty piece before the end of the file means a read error; without this test the loop
    // might not finish.
    ok = !piece.isEmpty() && out.write(piece) == piece.size();
  }
  ok = ok && out.flush();
  // flush() only hands the data to the system. fsync() waits for the disk, so the rename does not
  // put the program's name on contents a power cut could still lose.
  if (ok)
    ok = ::fsync(out.handle()) == 0;
  out.close();
  in.close();
  // The version text read from disk is part of what the second signature covers, so an edited
  // version file fails here too.
  if (ok && !UpdateSignature::verifyRelease(key_, next, *version, decoded(kSignature), decoded(kVersionSignature))) {
    // Changed since it was checked: never run it.
    Log::write(QStringLiteral("[update] staged update refused: its signatures do not hold"));
    QFile::remove(next);
    discardStaged();
    return false;
  }
  // The copy needs execute permission before it takes the target's place; the flags add up to
  // 0755.
  ok = ok && QFile::setPermissions(next, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                             QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                             QFileDevice::ExeOther);
  // std::rename() replaces an existing target, which QFile::rename() refuses to do.
  if (ok &&
      std::rename(QFile::encodeName(next).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
    ok = false;
  if (!ok) {
    Log::failure(QStringLiteral("update"), QStringLiteral("cannot replace ") + target.absoluteFilePath());
    QFile::remove(next);
    // Left staged: the next start tries again.
    return false;
  }
  // The staged files go last. If the process dies just after the rename, the next start finds
  // them, sees that they are no newer than what then runs, and discards them.
  discardStaged();
  Log::write(QStringLiteral("[update] installed ") + version.value_or(QStringLiteral("?")));
  return true;
}
