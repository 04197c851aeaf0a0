/*
 * Loads the picture for a URL and paints it only while it belongs to that URL. setUrl hides the
 * old picture, then takes a cached hit at once or waits for the store in a coroutine; both end in
 * apply(), which swaps the image and its URL together and schedules a repaint.
 */
#include "DesignSystem/RemoteImage.h"

#include "DesignSystem/ImageStore.h"
#include "Services/Detach.h"

#include <QPainter>
#include <QPointer>

RemoteImageView::RemoteImageView(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void RemoteImageView::setFade(bool fade) {
  if (fade_ == fade)
    return;
  fade_ = fade;
  Q_EMIT fadeChanged();
}

void RemoteImageView::apply(const QImage& image, const QUrl& shown, bool fade) {
  const bool wasShowing = showing();
  // Set before showingChanged, so a handler of that signal reads the fade that belongs to this
  // change.
  setFade(fade);
  image_ = image;
  shownUrl_ = shown;
  if (showing() != wasShowing)
    Q_EMIT showingChanged();
  update();
}

void RemoteImageView::setUrl(const QUrl& url) {
  if (url == url_)
    return;
  const bool wasShowing = showing();
  const quint64 generation = ++generation_; // a load for the previous URL is dropped
  setFade(false);                           // the old picture goes at once
  url_ = url;
  Q_EMIT urlChanged();
  if (showing() != wasShowing)
    Q_EMIT showingChanged();
  update();

  if (url.isEmpty()) {
    apply(QImage(), shownUrl_, false);
    return;
  }
  if (const QImage hit = ImageStore::shared().cached(url); !hit.isNull()) {
    apply(hit, url, false);
    Q_EMIT loaded();
    return;
  }
  detach(this, QStringLiteral("remote image"), [url, generation](QPointer<RemoteImageView> self) -> QCoro::Task<> {
    auto loading = guarded(self, ImageStore::shared().image(url));
    const QImage result = co_await std::move(loading);
    // Comparing URLs would not be enough: after A, B, A the first load of A carries generation 1
    // against the current 3 and is dropped, though its URL matches.
    if (self->generation_ != generation)
      co_return;
    self->apply(result, url, true);
    Q_EMIT self->loaded();
  });
}

void RemoteImageView::paint(QPainter* painter) {
  // image_ can still hold the previous URL's picture here.
  if (!showing())
    return;
  const QRectF bounds = boundingRect();
  if (bounds.isEmpty())
    return;
  // Scaled to fill: the picture covers the bounds and is cropped around its centre.
  const QSizeF size = QSizeF(image_.size()).scaled(bounds.size(), Qt::KeepAspectRatioByExpanding);
  const QRectF target(bounds.center() - QPointF(size.width() / 2, size.height() / 2), size);
  painter->save();
  painter->setClipRect(bounds);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(target, image_);
  painter->restore();
}
