#pragma once

#include "Platform/SystemOpener.h"

// The desktop backend of SystemOpener: the freedesktop default application, through
// QDesktopServices (xdg-open or the OpenURI portal).
class DesktopOpener final : public SystemOpener {
public:
  bool openFile(const QString& path) override;
  bool openUrl(const QUrl& url) override;
  // Installs one process-wide instance as SystemOpener::shared().
  static void install();
};
