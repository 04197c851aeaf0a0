// Clipboard contents for the paste tests, apart from the files that include Display.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

void putFileOnClipboard(const QString& path) {
  auto* data = new QMimeData;
  data->setUrls({QUrl::fromLocalFile(path)});
  QGuiApplication::clipboard()->setMimeData(data);
}

QString clipboardText() { return QGuiApplication::clipboard()->text(); }
void clearClipboard() { QGuiApplication::clipboard()->clear(); }
