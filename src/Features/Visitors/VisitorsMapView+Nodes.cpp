// How the map reaches the screen: with a hardware renderer the land is a triangle mesh and
// the borders a line mesh in degrees under one transform (panning only changes the matrix)
// and the dots one vertex-coloured mesh; with the software renderer the same outlines and
// dots are painted by a render node.
#include "VisitorsMapView.h"
#include "WorldOutlines.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QSGTransformNode>
#include <QSGVertexColorMaterial>

#include <cmath>

namespace {
// What one frame shows, worked out on the GUI thread while it is blocked for the sync.
struct Scene {
  QSizeF size;
  MapRegion region;
  QColor land, border, online, selected;
  struct Dot {
    QPointF at;
    QColor color;
    bool halo = false;
    bool selected = false;
  };
  QList<Dot> dots; // the selected dot last
};

QTransform worldToItem(const Scene& s) {
  const double k = MapCamera::scale(s.region, s.size);
  QTransform t;
  t.translate(s.size.width() / 2, s.size.height() / 2);
  t.scale(k, -k);
  t.translate(-s.region.lng, -s.region.lat);
  return t;
}

// The land painted once per zoom into an image half a view larger on every side, so a pan
// only moves the image; the dots stamped from a few prepared images.
class PaintedMapNode : public QSGRenderNode {
public:
  explicit PaintedMapNode(QQuickWindow* window) : window_(window) {}
  Scene scene;

  StateFlags changedStates() const override { return {}; }
  RenderingFlags flags() const override { return BoundedRectRendering; }
  QRectF rect() const override { return QRectF(QPointF(), scene.size); }

  void render(const RenderState* state) override {
    auto* p = static_cast<QPainter*>(
        window_->rendererInterface()->getResource(window_, QSGRendererInterface::PainterResource));
    if (!p)
      return;
    p->save();
    // The clip comes in window coordinates: set before the item's transform.
    if (const QRegion* clip = state->clipRegion(); clip && !clip->isEmpty())
      p->setClipRegion(*clip, Qt::ReplaceClip);
    p->setTransform(matrix()->toTransform());
    p->setOpacity(inheritedOpacity());
    const double dpr = window_->effectiveDevicePixelRatio();
    p->drawImage(land(dpr), land_);
    for (const Scene::Dot& d : scene.dots) {
      const QImage& dot = sprite(d, dpr);
      const QSizeF side = QSizeF(dot.size()) / dpr;
      p->drawImage(d.at - QPointF(side.width() / 2, side.height() / 2), dot);
    }
    p->restore();
  }

private:
  // Where the land image goes in the item, painting it again when the view left it.
  QPointF land(double dpr) {
    const double k = MapCamera::scale(scene.region, scene.size);
    const QSizeF size = scene.size;
    // The world point at the view's top-left corner.
    const QPointF corner(scene.region.lng - size.width() / 2 / k, scene.region.lat + size.height() / 2 / k);
    QPointF offset((corner.x() - landCorner_.x()) * k, (landCorner_.y() - corner.y()) * k);
    const QSizeF image = QSizeF(land_.size()) / dpr;
    const bool valid = !land_.isNull() && k == landScale_ && scene.land == landColor_ && scene.border == borderColor_ &&
                       dpr == landDpr_ && offset.x() >= 0 && offset.y() >= 0 &&
                       offset.x() + size.width() <= image.width() && offset.y() + size.height() <= image.height();
    if (!valid) {
      const QSizeF margin = size / 2;
      const QSize pixels = ((size + 2 * margin) * dpr).toSize();
      land_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
      land_.setDevicePixelRatio(dpr);
      land_.fill(Qt::transparent);
      landScale_ = k;
      landColor_ = scene.land;
      borderColor_ = scene.border;
      landDpr_ = dpr;
      landCorner_ = QPointF(corner.x() - margin.width() / k, corner.y() + margin.height() / k);
      QPainter painter(&land_);
      painter.setRenderHint(QPainter::Antialiasing, true);
      QTransform world;
      world.scale(k, -k);
      world.translate(-landCorner_.x(), -landCorner_.y());
      const QRectF seen = world.inverted().mapRect(QRectF(QPointF(), size + 2 * margin));
      painter.setTransform(world);
      QPen pen(scene.border, 0.8);
      pen.setCosmetic(true);
      painter.setPen(pen);
      painter.setBrush(scene.land);
      for (const QPolygonF& ring : WorldOutlines::world().rings)
        if (ring.boundingRect().intersects(seen))
          painter.drawPolygon(ring);
      offset = QPointF(margin.width(), margin.height());
    }
    return -offset;
  }

  const QImage& sprite(const Scene::Dot& d, double dpr) {
    const QString key = d.color.name(QColor::HexArgb) + (d.halo ? u'h' : u'-') + (d.selected ? u's' : u'-') +
                        scene.online.name(QColor::HexArgb) + scene.selected.name(QColor::HexArgb) +
                        QString::number(dpr);
    auto it = sprites_.find(key);
    if (it != sprites_.end())
      return *it;
    const double grow = d.selected ? VisitorsMapView::kSelectedScale : 1;
    const double side = std::ceil(VisitorsMapView::kFrame * grow + 4);
    QImage image(QSize(int(side * dpr), int(side * dpr)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    const QPointF c(side / 2, side / 2);
    if (d.halo) {
      QColor halo = scene.online;
      halo.setAlphaF(0.22f);
      painter.setBrush(halo);
      const double r = VisitorsMapView::kHalo / 2 * grow;
      painter.drawEllipse(c, r, r);
    }
    const double r = VisitorsMapView::kDot / 2 * grow;
    painter.setBrush(QColor(0, 0, 0, 60));
    painter.drawEllipse(c + QPointF(0, 1), r + 0.5, r + 0.5);
    painter.setBrush(d.selected ? scene.selected : QColor(Qt::white));
    painter.drawEllipse(c, r, r);
    painter.setBrush(d.color);
    painter.drawEllipse(c, r - 2 * grow, r - 2 * grow);
    painter.end();
    if (sprites_.size() > 32)
      sprites_.clear();
    return *sprites_.insert(key, image);
  }

  QQuickWindow* window_;
  QImage land_;
  QPointF landCorner_;
  double landScale_ = 0;
  double landDpr_ = 0;
  QColor landColor_, borderColor_;
  QHash<QString, QImage> sprites_;
};

// Filled circles as triangles of one vertex-coloured mesh.
void addDisc(QList<QSGGeometry::ColoredPoint2D>& out, QPointF at, double r, QColor c) {
  constexpr int kSides = 20;
  const auto premul = [&c](float x, float y) {
    QSGGeometry::ColoredPoint2D v;
    const float a = c.alphaF();
    v.set(x, y, uchar(c.red() * a), uchar(c.green() * a), uchar(c.blue() * a), uchar(c.alpha()));
    return v;
  };
  for (int i = 0; i < kSides; ++i) {
    const double a0 = 2 * M_PI * i / kSides, a1 = 2 * M_PI * (i + 1) / kSides;
    out << premul(float(at.x()), float(at.y()))
        << premul(float(at.x() + r * std::cos(a0)), float(at.y() + r * std::sin(a0)))
        << premul(float(at.x() + r * std::cos(a1)), float(at.y() + r * std::sin(a1)));
  }
}

QSGGeometryNode* meshNode(const QList<QPointF>& points, unsigned int mode, QColor color) {
  auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), int(points.size()));
  geometry->setDrawingMode(mode);
  geometry->setLineWidth(1);
  QSGGeometry::Point2D* v = geometry->vertexDataAsPoint2D();
  for (qsizetype i = 0; i < points.size(); ++i)
    v[i].set(float(points.at(i).x()), float(points.at(i).y()));
  auto* node = new QSGGeometryNode;
  node->setGeometry(geometry);
  node->setFlag(QSGNode::OwnsGeometry);
  auto* material = new QSGFlatColorMaterial;
  material->setColor(color);
  node->setMaterial(material);
  node->setFlag(QSGNode::OwnsMaterial);
  return node;
}

void recolor(QSGNode* node, QColor color) {
  auto* g = static_cast<QSGGeometryNode*>(node);
  auto* m = static_cast<QSGFlatColorMaterial*>(g->material());
  if (m->color() != color) {
    m->setColor(color);
    g->markDirty(QSGNode::DirtyMaterial);
  }
}

// The hardware tree: transform(land, borders), dots.
class MeshMapNode : public QSGNode {
public:
  QSGTransformNode* world = nullptr;
  QSGGeometryNode* dots = nullptr;

  MeshMapNode() {
    const WorldOutlines& outlines = WorldOutlines::world();
    world = new QSGTransformNode;
    world->appendChildNode(meshNode(outlines.triangles, QSGGeometry::DrawTriangles, Qt::gray));
    QList<QPointF> lines;
    for (const QPolygonF& ring : outlines.rings)
      for (qsizetype i = 0; i + 1 < ring.size(); ++i)
        lines << ring.at(i) << ring.at(i + 1);
    world->appendChildNode(meshNode(lines, QSGGeometry::DrawLines, Qt::white));
    appendChildNode(world);
    dots = new QSGGeometryNode;
    auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    dots->setGeometry(geometry);
    dots->setFlag(QSGNode::OwnsGeometry);
    dots->setMaterial(new QSGVertexColorMaterial);
    dots->setFlag(QSGNode::OwnsMaterial);
    appendChildNode(dots);
  }

  void show(const Scene& s) {
    world->setMatrix(QMatrix4x4(worldToItem(s)));
    recolor(world->firstChild(), s.land);
    recolor(world->lastChild(), s.border);
    QList<QSGGeometry::ColoredPoint2D> v;
    v.reserve(s.dots.size() * 60 * 4);
    for (const Scene::Dot& d : s.dots) {
      const double grow = d.selected ? VisitorsMapView::kSelectedScale : 1;
      const double r = VisitorsMapView::kDot / 2 * grow;
      if (d.halo) {
        QColor halo = s.online;
        halo.setAlphaF(0.22f);
        addDisc(v, d.at, VisitorsMapView::kHalo / 2 * grow, halo);
      }
      addDisc(v, d.at + QPointF(0, 1), r + 0.5, QColor(0, 0, 0, 60));
      addDisc(v, d.at, r, d.selected ? s.selected : QColor(Qt::white));
      addDisc(v, d.at, r - 2 * grow, d.color);
    }
    QSGGeometry* g = dots->geometry();
    g->allocate(int(v.size()));
    std::copy(v.begin(), v.end(), g->vertexDataAsColoredPoint2D());
    dots->markDirty(QSGNode::DirtyGeometry);
  }
};
} // namespace

QSGNode* VisitorsMapView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  if (width() <= 0 || height() <= 0 || !window()) {
    delete old;
    return nullptr;
  }
  Scene scene;
  scene.size = size();
  scene.region = region_;
  scene.land = landColor_;
  scene.border = borderColor_;
  scene.online = onlineColor_;
  scene.selected = selectedColor_;
  const QString selected = model_ ? model_->selectedIdText() : QString();
  const QRectF bounds = QRectF(QPointF(), size()).adjusted(-kFrame, -kFrame, kFrame, kFrame);
  std::optional<Scene::Dot> chosen;
  scene.dots.reserve(pins_.size());
  for (const Dot& d : pins_) {
    const QPointF at = MapCamera::project(region_, size(), d.lat, d.lng);
    if (!bounds.contains(at))
      continue;
    Scene::Dot dot{at, statusColor(d.status, onlineColor_), d.status == QLatin1String("online"),
                   !selected.isEmpty() && d.id == selected};
    if (dot.selected)
      chosen = dot;
    else
      scene.dots.append(dot);
  }
  if (chosen)
    scene.dots.append(*chosen);

  if (window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
    auto* node = static_cast<PaintedMapNode*>(old);
    if (!node)
      node = new PaintedMapNode(window());
    node->scene = std::move(scene);
    node->markDirty(QSGNode::DirtyMaterial);
    return node;
  }
  auto* node = static_cast<MeshMapNode*>(old);
  if (!node)
    node = new MeshMapNode;
  node->show(scene);
  return node;
}
