#pragma once

#include <QString>

class QUrl;

// Hands a local file to the desktop's default application for its type. The desktop
// backend lives with the GUI (it uses QDesktopServices) and is installed at start-up;
// tests install one that records what would be opened. Without a backend nothing opens.
// Callers never pass files of their own choosing here directly: received files go through
// TempFileOpener, which decides what may be opened at all.
class SystemOpener {
public:
  virtual ~SystemOpener() = default;
  // False when the desktop could not open it.
  virtual bool openFile(const QString& path) = 0;
  // A link for another application (a "mailto:" address). Callers build the link from
  // encoded parts only; false when nothing could open it.
  virtual bool openUrl(const QUrl& url) {
    (void)url;
    return false;
  }

  // The installed backend, or nullptr.
  static SystemOpener* shared();
  // Not owned; nullptr removes it.
  static void setShared(SystemOpener* opener);
};
