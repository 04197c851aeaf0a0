#include "StorageSettings.h"

#include <QClipboard>
#include <QGuiApplication>

// Apart from the sizes: Qt's X11 header names a type Display, as the size formatting does.
void StorageSettings::copyPath() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(folder());
}
