#pragma once

#include "Platform/Update/UpdateInstaller.h"

#include <QByteArray>
#include <QString>

#include <optional>

// UpdateInstaller for Linux. The installation is self-contained when it is one file the
// user may replace: an AppImage ($APPIMAGE), or a program outside /usr in a folder the user
// can write. Anything else (a Debian package, a system-wide copy) is package-managed.
// A staged update waits in a private folder and replaces that file at the next start, in
// one rename on the file's own file system, once its signatures have been checked again
// and its version is above the running one.
class LinuxUpdateInstaller final : public UpdateInstaller {
public:
  // `target`: the file a self-contained installation is (none: package-managed);
  // `folder`: the private folder for downloads and the staged update; `runningVersion`:
  // the version of the program now running, which only a newer one replaces.
  LinuxUpdateInstaller(std::optional<QString> target, QString folder, QByteArray publicKey, QString runningVersion);
  // The running program's installation (the application's version), with the folder under
  // the user's cache.
  static LinuxUpdateInstaller forThisProgram(QByteArray publicKey);
  static std::optional<QString> selfContainedTarget();
  static QString defaultFolder();

  Kind kind() const override { return target_ ? Kind::selfContained : Kind::packageManaged; }
  QString downloadFolder() const override;
  bool stage(const QString& file, const QString& version, const QByteArray& signature,
             const QByteArray& versionSignature) override;
  std::optional<QString> stagedVersion() const override;

  // At start, before anything else: replaces the target with the staged update when its
  // signatures still hold and it is newer than the running program (a staged file that
  // fails either is deleted). True when replaced; the caller then starts the new program in
  // place of this one.
  bool applyStaged();
  const std::optional<QString>& target() const { return target_; }

private:
  QString stagedFile() const;
  void discardStaged() const;

  std::optional<QString> target_;
  QString folder_;
  QByteArray key_;
  QString running_;
};
