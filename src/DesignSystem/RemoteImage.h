#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The picture half of RemoteImage.qml: asks the shared image store for `url` and paints
// the result filling its bounds. `showing` is true only while the picture belongs to the
// current URL; `fade` says whether that last change should animate (a memory hit and a
// hide do not).
class RemoteImageView : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged)
  Q_PROPERTY(bool showing READ showing NOTIFY showingChanged)
  Q_PROPERTY(bool fade READ fade NOTIFY fadeChanged)
public:
  explicit RemoteImageView(QQuickItem* parent = nullptr);

  QUrl url() const { return url_; }
  void setUrl(const QUrl& url);
  bool showing() const { return !image_.isNull() && shownUrl_ == url_; }
  bool fade() const { return fade_; }
  QImage image() const { return image_; }

  void paint(QPainter* painter) override;

Q_SIGNALS:
  void urlChanged();
  void showingChanged();
  void fadeChanged();
  // The store answered for the current URL (with or without a picture).
  void loaded();

private:
  void apply(const QImage& image, const QUrl& shown, bool fade);
  void setFade(bool fade);

  QUrl url_;
  QUrl shownUrl_;
  QImage image_;
  bool fade_ = false;
  quint64 generation_ = 0;
};
