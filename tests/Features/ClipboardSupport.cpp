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
