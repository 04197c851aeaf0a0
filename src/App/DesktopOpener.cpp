/*
 * Passes files and URLs alike to QDesktopServices; the installed opener is static, so the shared
 * pointer outlives install().
 */
#include "App/DesktopOpener.h"

#include <QDesktopServices>
#include <QUrl>

bool DesktopOpener::openFile(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

bool DesktopOpener::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

void DesktopOpener::install() {
  static DesktopOpener opener;
  SystemOpener::setShared(&opener);
}
