#pragma once

#include "Model/Calls/CallWindowHost.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>

// The call windows as QML windows (CallWindow.qml) of the application's engine, carrying out
// what the call coordinator decides. A window closes only when the coordinator closes it or
// its delegate agrees; it is released when the coordinator lets go of it.
class QmlCallWindow final : public QObject, public CallWindow, public std::enable_shared_from_this<QmlCallWindow> {
  Q_OBJECT
public:
  explicit QmlCallWindow(QQuickWindow* window);
  ~QmlCallWindow() override;

  QRectF frame() const override;
  void setFrame(const QRectF& frame, bool animate) override;
  bool isFullScreen() const override;
  void toggleFullScreen() override;
  void setFloating(bool floating) override;
  void bringToFront() override;
  void close() override;
  void setDelegate(std::weak_ptr<CallWindowDelegate> delegate) override;

  QQuickWindow* window() const { return window_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QPointer<QQuickWindow> window_;
  std::weak_ptr<CallWindowDelegate> delegate_;
  bool closing_ = false;
  bool wasFullScreen_ = false;
};

class QmlCallWindows final : public CallWindowHost {
public:
  // The engine the windows are made in; none: no window opens.
  void setEngine(QQmlEngine* engine);

  std::shared_ptr<CallWindow> openWindow(const CallWindowSpec& spec) override;
  void showMainWindow() override;

private:
  QPointer<QQmlEngine> engine_;
};
