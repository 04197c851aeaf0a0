/*
 * Paints a picture given as an attachment id or as raw bytes, scaled to fill the item and
 * optionally clipped to rounded corners. An id is looked up in AttachmentStore and fetched
 * asynchronously when no image is held there; both sources end in setImage(), which asks for a
 * repaint. A generation number, raised at each load, tells a finished fetch whether its id is
 * still the wanted one.
 */
#include "AttachmentImage.h"

#include "Model/Thread/AttachmentStore.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <qcoro/qcorotask.h>

namespace {
// Everything is taken by value: the coroutine outlives the call in load(), and references to its
// arguments would dangle after the first suspension.
QCoro::Task<void> fetchImage(QPointer<AttachmentImage> item, QString id, quint64 generation,
                             std::function<bool(quint64)> current, std::function<void(QImage)> apply) {
  auto loading = AttachmentStore::shared().image(id);
  const QVariant image = co_await std::move(loading);
  // The item may be gone or may want another id by now. If A was loaded as generation 1 and B as
  // 2, A's late result compares 1 with 2 and is dropped.
  if (item && current(generation))
    apply(image.value<QImage>());
}
} // namespace

AttachmentImage::AttachmentImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  connect(this, &AttachmentImage::radiusChanged, this, [this] { update(); });
}

// Outdates a pending fetch as soon as destruction starts; QPointer clears only later, in the
// QObject destructor.
AttachmentImage::~AttachmentImage() { ++generation_; }

void AttachmentImage::setAttachmentId(const QString& id) {
  if (id == id_)
    return;
  id_ = id;
  emit attachmentIdChanged();
  load();
}

void AttachmentImage::setBytes(const QByteArray& bytes) {
  if (bytes == bytes_)
    return;
  bytes_ = bytes;
  emit bytesChanged();
  setImage(QImage::fromData(bytes_));
}

void AttachmentImage::load() {
  // Raised before the early returns, so that an emptied id or a held image also outdates a fetch
  // still under way.
  const quint64 generation = ++generation_;
  if (id_.isEmpty()) {
    setImage({});
    return;
  }
  const QVariant held = AttachmentStore::shared().getImage(id_);
  if (held.canConvert<QImage>() && !held.value<QImage>().isNull()) {
    setImage(held.value<QImage>());
    return;
  }
  // Clears the previous attachment's picture, which would otherwise stay up under the new id while
  // loading.
  setImage({});
  QPointer<AttachmentImage> self(this);
  fetchImage(
      self, id_, generation, [self](quint64 g) { return self && self->generation_ == g; },
      [self](QImage image) {
        if (self)
          self->setImage(std::move(image));
      });
}

void AttachmentImage::setImage(QImage image) {
  // Only null after null is skipped; images are not compared, so setting an equal one still
  // signals and repaints.
  if (image.isNull() && image_.isNull())
    return;
  image_ = std::move(image);
  emit imageChanged();
  update();
}

void AttachmentImage::paint(QPainter* painter) {
  if (image_.isNull())
    return;
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->setRenderHint(QPainter::Antialiasing);
  const QRectF box(0, 0, width(), height());
  if (radius_ > 0) {
    QPainterPath clip;
    clip.addRoundedRect(box, radius_, radius_);
    painter->setClipPath(clip);
  }
  // Fill the box with the aspect kept; the overflow is cut off.
  const QSizeF scaled = QSizeF(image_.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
  // Centred, so the offsets are zero or negative: a 200x100 image in a 50x50 box scales to 100x50
  // and starts at x = -25, leaving 25 outside on either side.
  const QRectF target((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2, scaled.width(),
                      scaled.height());
  painter->drawImage(target, image_);
}
