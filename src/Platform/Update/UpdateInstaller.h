#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// How a verified update reaches the installation. A self-contained installation (one file
// the user owns) is replaced by the update at the next start; one made by a package manager
// is updated by that package manager, never by us.
class UpdateInstaller {
public:
  enum class Kind { selfContained, packageManaged };
  virtual ~UpdateInstaller() = default;
  virtual Kind kind() const = 0;
  // A private folder where downloads are written and checked before they are staged.
  virtual QString downloadFolder() const = 0;
  // Keeps the verified download `file` (moved, not copied) with its signatures for the next
  // start. False (logged) when it cannot; the file is deleted then.
  virtual bool stage(const QString& file, const QString& version, const QByteArray& signature,
                     const QByteArray& versionSignature) = 0;
  // The version waiting for the next start.
  virtual std::optional<QString> stagedVersion() const = 0;
};
