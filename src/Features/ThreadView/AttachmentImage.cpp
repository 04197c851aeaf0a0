/*
 * Gets a picture either from the shared attachment store by id or from raw bytes decoded on a
 * worker, and paints it over the item. Both sources end in setImage and share one picture, so the
 * latest request wins. Each request takes a new number from generation_, and a result that arrives
 * late is dropped unless its number is still the current one.
 */
#include "AttachmentImage.h"

#include "Model/Thread/AttachmentStore.h"
#include "Services/Detach.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorotask.h>

#include <algorithm>

AttachmentImage::AttachmentImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  // The radius is a MEMBER property without a setter, so its change signal is where the repaint is
  // asked for.
  connect(this, &AttachmentImage::radiusChanged, this, [this] { update(); });
}

AttachmentImage::~AttachmentImage() { ++generation_; }

void AttachmentImage::setAttachmentId(const QString& id) {
  if (id == id_)
    return;
  id_ = id;
  emit attachmentIdChanged();
  load();
}

namespace {
// Decodes a picture, at most `side` pixels on its shorter side when `side` is set: a reader
// that can decode small (JPEG) does so, the others are scaled down after. Worker thread.
QImage decodeSmall(const QByteArray& bytes, int side) {
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  // A reader that cannot tell the size up front gives an invalid one, and the picture is then read
  // in full. With side 200 a 4000x3000 photo is read as 266x200; one only 180 high is left alone,
  // so nothing is scaled up.
  if (side > 0 && size.isValid() && std::min(size.width(), size.height()) > side)
    reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatioByExpanding));
  return reader.read();
}
} // namespace

void AttachmentImage::setBytes(const QByteArray& bytes) {
  if (bytes == bytes_)
    return;
  bytes_ = bytes;
  emit bytesChanged();
  decodeBytes();
}

void AttachmentImage::setDecodeSide(int side) {
  if (side == decodeSide_)
    return;
  decodeSide_ = side;
  emit decodeSideChanged();
  // Without bytes the picture may have come from the id, and decodeBytes would clear it.
  if (!bytes_.isEmpty())
    decodeBytes();
}

void AttachmentImage::decodeBytes() {
  const quint64 generation = ++generation_;
  if (bytes_.isEmpty()) {
    setImage({});
    return;
  }
  // Off the window's thread: a photo of several megabytes takes long to decode.
  auto* watcher = new QFutureWatcher<QImage>(this);
  // If request 6 starts while decode 5 still runs, the result of 5 is discarded here. The
  // connection comes before setFuture so that a quick finish is not missed.
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
    if (generation == generation_)
      setImage(watcher->result());
    watcher->deleteLater();
  });
  // The worker gets its own copies of the bytes and the side, so it does not read fields that may
  // change meanwhile.
  watcher->setFuture(QtConcurrent::run([bytes = bytes_, side = decodeSide_] { return decodeSmall(bytes, side); }));
}

void AttachmentImage::load() {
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
  // The former picture goes before the wait, so it does not stand under the new id while loading.
  setImage({});
  detach(this, QStringLiteral("attachment image"),
         [id = id_, generation](QPointer<AttachmentImage> self) -> QCoro::Task<void> {
           auto loading = guarded(self, AttachmentStore::shared().image(id));
           const QVariant image = co_await std::move(loading);
           if (self->generation_ == generation)
             self->setImage(image.value<QImage>());
         });
}

void AttachmentImage::setImage(QImage image) {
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
  // Centres the scaled picture: 400x200 in a 100x100 box becomes 200x100 and starts at x = -50,
  // losing 50 on each side.
  const QRectF target((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2, scaled.width(),
                      scaled.height());
  painter->drawImage(target, image_);
}
