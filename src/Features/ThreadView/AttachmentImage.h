#pragma once

#include <QByteArray>
#include <QImage>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

// A picture filling the item (aspect kept, overflow cut off): an attachment's decoded image
// from the shared attachment cache, loaded when the item is made and whenever the id changes,
// or the picture decoded from `bytes` on a worker (at most `decodeSide` pixels on its shorter
// side when set, for a small tile). `loaded` and `imageSize` tell the view what came.
class AttachmentImage : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString attachmentId READ attachmentId WRITE setAttachmentId NOTIFY attachmentIdChanged)
  Q_PROPERTY(QByteArray bytes READ bytes WRITE setBytes NOTIFY bytesChanged)
  Q_PROPERTY(int decodeSide READ decodeSide WRITE setDecodeSide NOTIFY decodeSideChanged)
  Q_PROPERTY(double radius MEMBER radius_ NOTIFY radiusChanged)
  Q_PROPERTY(bool loaded READ loaded NOTIFY imageChanged)
  Q_PROPERTY(QSizeF imageSize READ imageSize NOTIFY imageChanged)

public:
  explicit AttachmentImage(QQuickItem* parent = nullptr);
  ~AttachmentImage() override;

  QString attachmentId() const { return id_; }
  void setAttachmentId(const QString& id);
  QByteArray bytes() const { return bytes_; }
  void setBytes(const QByteArray& bytes);
  int decodeSide() const { return decodeSide_; }
  void setDecodeSide(int side);
  bool loaded() const { return !image_.isNull(); }
  QSizeF imageSize() const { return image_.isNull() ? QSizeF() : QSizeF(image_.size()); }

  void paint(QPainter* painter) override;

signals:
  void attachmentIdChanged();
  void bytesChanged();
  void decodeSideChanged();
  void radiusChanged();
  void imageChanged();

private:
  void setImage(QImage image);
  void load();
  void decodeBytes();

  QString id_;
  QByteArray bytes_;
  QImage image_;
  int decodeSide_ = 0;
  double radius_ = 0;
  quint64 generation_ = 0;
};
