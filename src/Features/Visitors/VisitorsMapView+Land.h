#pragma once

#include "MapCamera.h"

#include <QColor>
#include <QFutureWatcher>
#include <QImage>
#include <QObject>

#include <optional>

// What a land image shows: its size in points (the view and half a view more on every side),
// pixels per degree, the world point at its top-left corner, and how it is coloured.
struct LandLook {
  QSizeF size;
  double scale = 0;
  double dpr = 0;
  QPointF corner; // (longitude, latitude)
  QColor land, border;
  friend bool operator==(const LandLook&, const LandLook&) = default;
};

struct LandImage {
  QImage image;
  LandLook look;
};

// The land of the painted map, cached in an image. Only the first image (or the first in new
// colours) is painted at once; after that, a zoom or a view that left the image is shown from
// the image there is, scaled and moved into place, while the new one is painted on a worker
// thread: one paint at a time, the latest request painted next.
class MapLand : public QObject {
  Q_OBJECT
public:
  MapLand();
  ~MapLand() override;

  // The image to draw for a view of `size` on `region`. With `settled` false (a flight under
  // way) a new image is asked for only where the one there is leaves part of the view empty.
  const LandImage& at(QSizeF size, const MapRegion& region, double dpr, QColor land, QColor border, bool settled);
  // The image drawn last.
  const LandImage& shown() const { return shown_; }
  // A paint under way or waiting.
  bool painting() const { return inFlight_.has_value() || next_.has_value(); }

  // The image of a view of `size` on `region`, painted here and now.
  static LandImage paint(const LandLook& look);
  static LandLook lookFor(QSizeF size, const MapRegion& region, double dpr, QColor land, QColor border);
  // The world point at the top-left corner of a view.
  static QPointF cornerOf(QSizeF size, const MapRegion& region);
  // Where `image` goes in a view of `size` on `region`, in the view's points.
  static QRectF placed(const LandLook& image, QSizeF size, const MapRegion& region);

signals:
  // A worker's image was taken in.
  void painted();

private:
  void start(const LandLook& look);
  void arrived();

  LandImage shown_;
  std::optional<LandLook> inFlight_, next_;
  QFutureWatcher<LandImage> watcher_;
};
