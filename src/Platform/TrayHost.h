#pragma once

#include <QObject>

// Whether the desktop shows status items at all: without a host the status item is invisible
// and a window closed "to the tray" could never be reached again. Linux: a StatusNotifier
// host registered with org.kde.StatusNotifierWatcher. Main thread only.
class TrayHost : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  ~TrayHost() override = default;

  // A host shows status items now.
  bool present() const { return present_; }
  // The first answer came (until then present() is false).
  bool known() const { return known_; }

Q_SIGNALS:
  // present() or known() changed.
  void changed();

protected:
  void setPresent(bool present) {
    if (known_ && present == present_)
      return;
    known_ = true;
    present_ = present;
    emit changed();
  }

private:
  bool present_ = false;
  bool known_ = false;
};
