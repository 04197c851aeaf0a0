/*
 * Makes each call window from QML, places it and wraps it in an object that the caller shares. The
 * wrapper filters the window's events, so a close request from outside is put to the delegate
 * first, while its own close() passes unasked. Changes into and out of full screen go to the same
 * delegate. The wrapper only watches the window through a guarded pointer, so its methods do
 * nothing once the window is gone, and its end takes the window along.
 */
#include "App/QmlCallWindows.h"

#include "App/AppWindows.h"
#include "Model/Calls/LiveCall.h"
#include "Services/Log.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

QmlCallWindow::QmlCallWindow(QQuickWindow* window) : window_(window) {
  window_->installEventFilter(this);
  wasFullScreen_ = isFullScreen();
  connect(window_, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
    const bool full = state == Qt::WindowFullScreen;
    // The signal also comes for maximizing or minimizing; the delegate hears only of a change in
    // the full-screen state.
    if (full == wasFullScreen_)
      return;
    wasFullScreen_ = full;
    if (auto d = delegate_.lock(); d && d->fullScreenChanged)
      d->fullScreenChanged(full);
  });
}

QmlCallWindow::~QmlCallWindow() {
  if (!window_)
    return;
  window_->removeEventFilter(this);
  window_->hide();
  // The wrapper can be let go while its window is still handling an event, so the window is
  // deleted only once control is back in the event loop.
  window_->deleteLater();
}

QRectF QmlCallWindow::frame() const { return window_ ? QRectF(window_->geometry()) : QRectF(); }

void QmlCallWindow::setFrame(const QRectF& frame, bool) {
  // The window manager places and sizes at once; the size limits still apply.
  if (!window_)
    return;
  // With a minimum of 320x240, a request for 200x300 becomes 320x300. The maximum is applied last
  // and wins if the two limits conflict.
  const QSize size = frame.size().toSize().expandedTo(window_->minimumSize()).boundedTo(window_->maximumSize());
  window_->setGeometry(QRect(frame.topLeft().toPoint(), size));
}

bool QmlCallWindow::isFullScreen() const { return window_ && (window_->windowStates() & Qt::WindowFullScreen); }

void QmlCallWindow::toggleFullScreen() {
  if (!window_)
    return;
  if (isFullScreen())
    window_->showNormal();
  else
    window_->showFullScreen();
}

void QmlCallWindow::setFloating(bool floating) {
  if (!window_ || window_->flags().testFlag(Qt::WindowStaysOnTopHint) == floating)
    return;
  const bool shown = window_->isVisible();
  window_->setFlag(Qt::WindowStaysOnTopHint, floating);
  // A changed flag may hide a shown window on some platforms.
  if (shown && !window_->isVisible())
    window_->show();
}

void QmlCallWindow::bringToFront() {
  if (!window_)
    return;
  AppWindows::bringForward(window_);
}

void QmlCallWindow::close() {
  if (!window_)
    return;
  // QWindow::close() delivers the close event before it returns, so the flag covers just that
  // event and eventFilter() lets it through without asking shouldClose.
  closing_ = true;
  window_->close();
  closing_ = false;
}

void QmlCallWindow::setDelegate(std::weak_ptr<CallWindowDelegate> delegate) { delegate_ = std::move(delegate); }

bool QmlCallWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Close && !closing_) {
    // The delegate may let go of this window; it lasts until the event is answered.
    const std::shared_ptr<QmlCallWindow> keep = weak_from_this().lock();
    auto d = delegate_.lock();
    // Without a delegate or a shouldClose callback the window simply closes. To refuse, the event
    // is both ignored, which tells Qt the window stays, and kept from the window itself.
    if (d && d->shouldClose && !d->shouldClose()) {
      event->ignore();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

void QmlCallWindows::setEngine(QQmlEngine* engine) { engine_ = engine; }

std::shared_ptr<CallWindow> QmlCallWindows::openWindow(const CallWindowSpec& spec) {
  if (!engine_)
    return nullptr;
  QQmlComponent component(engine_, QUrl(QStringLiteral("qrc:/qt/qml/Vantik/App/CallWindow.qml")));
  const QVariantMap properties{
      {QStringLiteral("call"), QVariant::fromValue(static_cast<QObject*>(spec.call))},
      {QStringLiteral("minimumViewWidth"), spec.minimumViewSize.width()},
      {QStringLiteral("minimumViewHeight"), spec.minimumViewSize.height()},
  };
  QObject* made = component.createWithInitialProperties(properties);
  auto* window = qobject_cast<QQuickWindow*>(made);
  if (!window) {
    Log::failure(QStringLiteral("call window"), component.errorString());
    // The root may have been made but be no window; deleting null is harmless when nothing was
    // made.
    delete made;
    return nullptr;
  }
  // Keeps the QML engine's garbage collector from deleting the window, whose lifetime belongs to
  // the wrapper.
  QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
  window->setObjectName(spec.identifier);
  window->setTitle(spec.title);
  window->setMinimumSize(spec.minimumContentSize.toSize());
  // The minimum is set first because the opening size is raised to it here.
  window->resize(spec.contentSize.toSize().expandedTo(window->minimumSize()));
  window->setFlag(Qt::WindowStaysOnTopHint, spec.floating);
  // Centred on the screen of the main window (else the primary one).
  QScreen* screen = QGuiApplication::primaryScreen();
  if (QWindow* main = AppWindows::find(QStringLiteral("main")); main && main->screen())
    screen = main->screen();
  if (screen) {
    window->setScreen(screen);
    const QRect area = screen->availableGeometry();
    // Needs the final size: an 800x600 window in a 1920x1040 area at the origin has its corner at
    // (559, 219), from the centre (959, 519).
    window->setPosition(area.center() - QPoint(window->width() / 2, window->height() / 2));
  }
  // Wrapped before it is shown, so the close filter and the state listener are in place from the
  // start.
  auto host = std::make_shared<QmlCallWindow>(window);
  window->show();
  return host;
}

void QmlCallWindows::showMainWindow() { AppWindows::bringForward(AppWindows::find(QStringLiteral("main"))); }
