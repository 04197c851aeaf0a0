#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <atomic>

// Tells, on the main thread, that a frame synchronised while `waiting` was true is on screen:
// what the list held then has been drawn. With the threaded render loop the frame is swapped
// on the render thread; the main thread waits while a frame is synchronised.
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
  // Once per wait.
  void drawn();

private:
  void watch();
  void unwatch();
  void swapped();

  QPointer<QQuickWindow> window_;
  bool waiting_ = false;
  std::atomic<bool> synced_{false};
  QList<QMetaObject::Connection> watching_;
};
