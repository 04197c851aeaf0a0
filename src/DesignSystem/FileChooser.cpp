/*
 * Picks a dialog's starting folder by asking the platform for the standard location and checking
 * that it exists as a directory.
 */
#include "DesignSystem/FileChooser.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QUrl FileChooser::startFolder(bool images) {
  const QString folder =
      QStandardPaths::writableLocation(images ? QStandardPaths::PicturesLocation : QStandardPaths::DocumentsLocation);
  const QFileInfo info(folder);
  return QUrl::fromLocalFile(!folder.isEmpty() && info.isDir() ? info.absoluteFilePath() : QDir::homePath());
}
