#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// Where the file dialogs open: the user's pictures folder for images (avatars, image
// attachments), the documents folder for everything else (the desktop's user folders, as
// xdg-user-dirs names them), the home folder when that one is missing. Never the working
// directory the program happened to start in.
class FileChooser : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

public:
  Q_INVOKABLE static QUrl startFolder(bool images);
};
