/*
 * Gives the coordinator real but plain windows and records what was done to them, so that a test
 * can check it afterwards. The host makes each window, keeps one shared pointer in its list and
 * returns another, so a window stays readable after the coordinator drops it. A close by the user
 * asks the delegate, which may refuse, while a close by the program skips the question. The
 * delegate is held weakly and locked at each use. A QGuiApplication with a primary screen must
 * exist before a window is opened.
 */
#pragma once

// Call windows as plain QWindows on the offscreen platform: what the frame does with its
// QML windows, without the views. Tests press the close button with userClose().

#include "Model/Calls/CallWindowHost.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <memory>

namespace call_testing {

class QtCallWindow final : public CallWindow {
public:
  class Window final : public QWindow {
  public:
    explicit Window(QtCallWindow* owner) : owner_(owner) {}

  protected:
    bool event(QEvent* e) override {
      // Only a close that the program did not start is put to the delegate. An ignored event tells
      // the sender that the window stays open. With no delegate, or none that answers, the window
      // closes.
      if (e->type() == QEvent::Close && !owner_->closing_) {
        auto d = owner_->delegate_.lock();
        if (d && d->shouldClose && !d->shouldClose()) {
          e->ignore();
          return true;
        }
        owner_->closed_ = true;
      }
      return QWindow::event(e);
    }

  private:
    QtCallWindow* owner_;
  };

  // window_ gets this pointer before the other members exist, which works because its constructor
  // only stores it. Events start with show(), at the end of the body.
  explicit QtCallWindow(const CallWindowSpec& spec) : window_(this), spec_(spec) {
    window_.setObjectName(spec.identifier);
    window_.setTitle(spec.title);
    window_.setMinimumSize(spec.minimumContentSize.toSize());
    window_.resize(spec.contentSize.toSize());
    window_.setFlag(Qt::WindowStaysOnTopHint, spec.floating);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centring uses the window's size, so it must follow the resize.
    window_.setPosition(screen.center() - QPoint(window_.width() / 2, window_.height() / 2));
    // Other state changes arrive here too. Going from normal to maximized leaves full at false,
    // equal to the stored value, so the delegate hears nothing.
    QObject::connect(&window_, &QWindow::windowStateChanged, [this](Qt::WindowState state) {
      const bool full = state == Qt::WindowFullScreen;
      if (full == wasFullScreen_)
        return;
      wasFullScreen_ = full;
      if (auto d = delegate_.lock(); d && d->fullScreenChanged)
        d->fullScreenChanged(full);
    });
    window_.show();
  }

  QRectF frame() const override { return QRectF(window_.geometry()); }
  void setFrame(const QRectF& frame, bool animate) override {
    window_.setGeometry(frame.toRect());
    animated_ = animate;
  }
  bool isFullScreen() const override { return window_.windowStates() & Qt::WindowFullScreen; }
  void toggleFullScreen() override {
    ++toggles_;
    if (isFullScreen())
      window_.showNormal();
    else
      window_.showFullScreen();
  }
  void setFloating(bool floating) override { window_.setFlag(Qt::WindowStaysOnTopHint, floating); }
  void bringToFront() override {
    ++fronts_;
    window_.show();
    window_.raise();
    window_.requestActivate();
  }
  void close() override {
    // Set before the window closes, because closing sends a Close event that would otherwise ask
    // the delegate.
    closing_ = true;
    closed_ = true;
    window_.close();
  }
  void setDelegate(std::weak_ptr<CallWindowDelegate> delegate) override { delegate_ = std::move(delegate); }

  // The user clicks the close button; true when the window closed.
  bool userClose() {
    // A close event starts out accepted and is delivered synchronously, so afterwards it shows
    // whether the delegate refused.
    QCloseEvent e;
    QCoreApplication::sendEvent(&window_, &e);
    if (e.isAccepted())
      window_.close();
    return e.isAccepted();
  }

  Window& window() { return window_; }
  const CallWindowSpec& spec() const { return spec_; }
  bool closed() const { return closed_; }
  bool animated() const { return animated_; }
  int fronts() const { return fronts_; }
  int toggles() const { return toggles_; }
  bool hasDelegate() const { return !delegate_.expired(); }
  bool floating() const { return window_.flags().testFlag(Qt::WindowStaysOnTopHint); }

private:
  Window window_;
  CallWindowSpec spec_;
  std::weak_ptr<CallWindowDelegate> delegate_;
  bool closing_ = false;
  bool closed_ = false;
  bool animated_ = false;
  bool wasFullScreen_ = false;
  int fronts_ = 0;
  int toggles_ = 0;
};

class QtCallWindows final : public CallWindowHost {
public:
  std::shared_ptr<CallWindow> openWindow(const CallWindowSpec& spec) override {
    if (refuse)
      return nullptr;
    auto w = std::make_shared<QtCallWindow>(spec);
    opened.append(w);
    return w;
  }
  void showMainWindow() override { ++mainShown; }

  QList<std::shared_ptr<QtCallWindow>> opened;
  int mainShown = 0;
  bool refuse = false; // gives no window (the platform could not make one)
};

} // namespace call_testing
