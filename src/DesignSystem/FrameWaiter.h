#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <atomic>

// Tells, on the main thread, that a frame was synchronised while `waiting` was true: what the
// scene held then is the frame being drawn, and changes made now go into the next one. The
// render thread reaches this object only while the main thread waits for the synchronisation.
class FrameWaiter : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
  Q_PROPERTY(bool waiting READ waiting WRITE setWaiting NOTIFY waitingChanged)

public:
  explicit FrameWaiter(QObject* parent = nullptr);
  ~FrameWaiter() override;

  QQuickWindow* window() const { return window_; }
  void setWindow(QQuickWindow* window);
  bool waiting() const { return waiting_; }
  void setWaiting(bool on);

signals:
  void windowChanged();
  void waitingChanged();
  // Once per wait, after the frame's synchronisation.
  void drawn();

private:
  void watch();
  void unwatch();
  void synced();

  QPointer<QQuickWindow> window_;
  bool waiting_ = false;
  std::atomic<bool> told_{false};
  QList<QMetaObject::Connection> watching_;
};
