// How the map reaches the screen: with a hardware renderer the land is a triangle mesh and
// the borders a line mesh in degrees under one transform (panning only changes the matrix);
// the dots are one textured quad each, one mesh per look sharing one small texture, built in
// pixels-per-degree under a translation, so they are built again only when the pins, the
// selection, the colours or the zoom change, and a few visitors who moved have only their
// quads written again. With the software renderer a render node draws the land from an image
// of the outlines (MapLand, painted on a worker after the first) and stamps the dots from the
// same few images.
#include "VisitorsMapView.h"
#include "WorldOutlines.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QSGTexture>
#include <QSGTextureMaterial>
#include <QSGTransformNode>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {
// A dot's image: its status look, plain or selected.
constexpr int kSprites = VisitorsMapView::kLooks * 2;
int spriteOf(int look, bool selected) { return look * 2 + (selected ? 1 : 0); }

struct Colors {
  QColor online, selected;
  double dpr = 0;
  friend bool operator==(const Colors&, const Colors&) = default;
};

double spriteSide(bool selected) {
  return std::ceil(VisitorsMapView::kFrame * (selected ? VisitorsMapView::kSelectedScale : 1) + 4);
}

QImage paintSprite(int sprite, const Colors& c) {
  const int look = sprite / 2;
  const bool selected = sprite % 2;
  const double grow = selected ? VisitorsMapView::kSelectedScale : 1;
  const double side = spriteSide(selected);
  QImage image(QSize(int(side * c.dpr), int(side * c.dpr)), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(c.dpr);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  const QPointF centre(side / 2, side / 2);
  if (look == VisitorsMapView::OnlineLook) {
    QColor halo = c.online;
    halo.setAlphaF(0.22f);
    painter.setBrush(halo);
    const double r = VisitorsMapView::kHalo / 2 * grow;
    painter.drawEllipse(centre, r, r);
  }
  const double r = VisitorsMapView::kDot / 2 * grow;
  painter.setBrush(QColor(0, 0, 0, 60));
  painter.drawEllipse(centre + QPointF(0, 1), r + 0.5, r + 0.5);
  painter.setBrush(selected ? c.selected : QColor(Qt::white));
  painter.drawEllipse(centre, r, r);
  painter.setBrush(VisitorsMapView::lookColor(look, c.online));
  painter.drawEllipse(centre, r - 2 * grow, r - 2 * grow);
  painter.end();
  return image;
}

// What one frame of the painted map shows, worked out on the GUI thread during the sync.
struct Scene {
  QSizeF size;
  MapRegion region;
  LandImage land;
  Colors colors;
  struct Dot {
    QPointF at;
    int sprite = 0;
  };
  std::vector<Dot> dots; // the selected ones last
};

QTransform worldToItem(QSizeF size, const MapRegion& region) {
  const double k = MapCamera::scale(region, size);
  QTransform t;
  t.translate(size.width() / 2, size.height() / 2);
  t.scale(k, -k);
  t.translate(-region.lng, -region.lat);
  return t;
}

// The land from MapLand's image, which a pan only moves; the dots stamped from a few
// prepared images.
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
    const QRectF land = MapLand::placed(scene.land.look, scene.size, scene.region);
    if (land.size() == scene.land.look.size)
      p->drawImage(land.topLeft(), scene.land.image);
    else // a zoom's first frames: the image there is, stretched into place until the new one comes
      p->drawImage(land, scene.land.image);
    if (!(spriteColors_ == scene.colors)) {
      spriteColors_ = scene.colors;
      for (int i = 0; i < kSprites; ++i)
        sprites_[i] = paintSprite(i, spriteColors_);
    }
    for (const Scene::Dot& d : scene.dots) {
      const QImage& dot = sprites_[d.sprite];
      const QSizeF side = QSizeF(dot.size()) / dpr;
      p->drawImage(d.at - QPointF(side.width() / 2, side.height() / 2), dot);
    }
    p->restore();
  }

private:
  QQuickWindow* window_;
  Colors spriteColors_;
  std::array<QImage, kSprites> sprites_;
};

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

// What the dot meshes were last built from.
struct DotsKey {
  quint64 pins = 0;
  QString selected;
  double scale = 0;
  quint64 drawn = 0; // MapDotPick::stamp()
  friend bool operator==(const DotsKey&, const DotsKey&) = default;
};

// One dot's two triangles, centred on (x, y).
void quad(QSGGeometry::TexturedPoint2D* v, float x, float y, float half) {
  v[0].set(x - half, y - half, 0, 0);
  v[1].set(x + half, y - half, 1, 0);
  v[2].set(x - half, y + half, 0, 1);
  v[3].set(x + half, y - half, 1, 0);
  v[4].set(x + half, y + half, 1, 1);
  v[5].set(x - half, y + half, 0, 1);
}

// The hardware tree: transform(land, borders), translation(one textured mesh per sprite).
class MeshMapNode : public QSGNode {
public:
  QSGTransformNode* world = nullptr;
  QSGTransformNode* dots = nullptr;

  MeshMapNode() {
    const WorldOutlines& outlines = WorldOutlines::world();
    world = new QSGTransformNode;
    world->appendChildNode(meshNode(WorldOutlines::worldTriangles(), QSGGeometry::DrawTriangles, Qt::gray));
    QList<QPointF> lines;
    for (const QPolygonF& ring : outlines.rings)
      for (qsizetype i = 0; i + 1 < ring.size(); ++i)
        lines << ring.at(i) << ring.at(i + 1);
    world->appendChildNode(meshNode(lines, QSGGeometry::DrawLines, Qt::white));
    appendChildNode(world);
    dots = new QSGTransformNode;
    // The plain looks first, the selected ones over them.
    for (bool selected : {false, true})
      for (int look = 0; look < VisitorsMapView::kLooks; ++look) {
        auto* node = new QSGGeometryNode;
        auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 0);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        auto* material = new QSGTextureMaterial;
        material->setFiltering(QSGTexture::Linear);
        node->setMaterial(material);
        node->setFlag(QSGNode::OwnsMaterial);
        meshes_[spriteOf(look, selected)] = node;
        dots->appendChildNode(node);
      }
    appendChildNode(dots);
  }
  ~MeshMapNode() override {
    for (QSGTexture* t : textures_)
      delete t;
  }

  void show(QQuickWindow* window, QSizeF size, const MapRegion& region, QColor land, QColor border,
            const Colors& colors, const VisitorMapDots& pins, const QList<int>& drawn, const DotsKey& key) {
    world->setMatrix(QMatrix4x4(worldToItem(size, region)));
    recolor(world->firstChild(), land);
    recolor(world->lastChild(), border);
    const double k = key.scale;
    QTransform shift;
    shift.translate(size.width() / 2 - region.lng * k, size.height() / 2 + region.lat * k);
    dots->setMatrix(QMatrix4x4(shift));
    if (!(colors == textureColors_)) {
      textureColors_ = colors;
      for (int i = 0; i < kSprites; ++i) {
        delete textures_[i];
        textures_[i] = window->createTextureFromImage(paintSprite(i, colors));
        static_cast<QSGTextureMaterial*>(meshes_[i]->material())->setTexture(textures_[i]);
        meshes_[i]->markDirty(QSGNode::DirtyMaterial);
      }
    }
    if (key == built_)
      return;
    const auto chosen = [&](int i) { return !key.selected.isEmpty() && pins.pins.at(i).id == key.selected; };
    // The same dots drawn, a few of them moved: only their quads are written again.
    if (key.drawn == built_.drawn && key.selected == built_.selected && key.scale == built_.scale &&
        pins.base == built_.pins && pins.changed && moveDots(pins, *pins.changed, key)) {
      built_ = key;
      return;
    }
    built_ = key;
    std::array<int, kSprites> counts{};
    for (int i : drawn)
      ++counts[spriteOf(pins.spots[size_t(i)].look, chosen(i))];
    std::array<QSGGeometry::TexturedPoint2D*, kSprites> out{};
    for (int i = 0; i < kSprites; ++i) {
      QSGGeometry* g = meshes_[i]->geometry();
      g->allocate(counts[i] * 6);
      out[i] = g->vertexDataAsTexturedPoint2D();
      meshes_[i]->markDirty(QSGNode::DirtyGeometry);
    }
    slotOfRow_.assign(pins.spots.size(), -1);
    spriteOfRow_.assign(pins.spots.size(), 0);
    std::array<int, kSprites> used{};
    for (int i : drawn) {
      const VisitorMapSpot& d = pins.spots[size_t(i)];
      const bool selected = chosen(i);
      const int sprite = spriteOf(d.look, selected);
      slotOfRow_[size_t(i)] = used[sprite]++;
      spriteOfRow_[size_t(i)] = sprite;
      quad(out[sprite], float(d.lng * key.scale), float(-d.lat * key.scale), float(spriteSide(selected) / 2));
      out[sprite] += 6;
    }
  }

private:
  // Writes the quads of `rows` where they are now; false when one of them changed its sprite.
  bool moveDots(const VisitorMapDots& pins, const QList<int>& rows, const DotsKey& key) {
    if (slotOfRow_.size() != pins.spots.size())
      return false;
    for (int row : rows) {
      const int slot = slotOfRow_.at(size_t(row));
      const VisitorMapSpot& d = pins.spots.at(size_t(row));
      if (slot >= 0 && spriteOfRow_.at(size_t(row)) != spriteOf(d.look, spriteOfRow_.at(size_t(row)) % 2))
        return false;
    }
    for (int row : rows) {
      const int slot = slotOfRow_.at(size_t(row));
      if (slot < 0)
        continue;
      const int sprite = spriteOfRow_.at(size_t(row));
      const VisitorMapSpot& d = pins.spots.at(size_t(row));
      QSGGeometry::TexturedPoint2D* v = meshes_[sprite]->geometry()->vertexDataAsTexturedPoint2D() + slot * 6;
      quad(v, float(d.lng * key.scale), float(-d.lat * key.scale), float(spriteSide(sprite % 2) / 2));
      meshes_[sprite]->markDirty(QSGNode::DirtyGeometry);
    }
    return true;
  }

private:
  std::array<QSGGeometryNode*, kSprites> meshes_{};
  std::array<QSGTexture*, kSprites> textures_{};
  Colors textureColors_;
  DotsKey built_;
  std::vector<int> slotOfRow_; // each drawn row's quad in its sprite's mesh, -1 for the others
  std::vector<int> spriteOfRow_;
};
} // namespace

QColor VisitorsMapView::lookColor(int look, const QColor& online) {
  if (look == OnlineLook)
    return online;
  if (look == IdleLook)
    return QColor(0xF5, 0xA5, 0x24);
  return QColor(0x98, 0xA2, 0xB3);
}

QSGNode* VisitorsMapView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  if (width() <= 0 || height() <= 0 || !window()) {
    delete old;
    return nullptr;
  }
  const QString selected = model_ ? model_->selectedIdText() : QString();
  const Colors colors{onlineColor_, selectedColor_, window()->effectiveDevicePixelRatio()};
  const double scale = MapCamera::scale(region_, size());
  const VisitorMapDots& dots = *dots_;
  if (drawn_.version != dots.version || drawn_.scale != scale || drawn_.selected != selected) {
    // A few rows changed since the last pick: only their cells are picked again.
    if (drawn_.version == dots.base && dots.changed && dots.changed->size() <= MapDotPick::kRepickMost &&
        drawn_.scale == scale && drawn_.selected == selected)
      drawn_.pick.update(dots, *dots.changed);
    else
      drawn_.pick.build(dots, scale, selected);
    drawn_.version = dots.version;
    drawn_.scale = scale;
    drawn_.selected = selected;
  }
  const QList<int>& drawn = drawn_.pick.drawn();
  if (window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
    auto* node = static_cast<PaintedMapNode*>(old);
    if (!node)
      node = new PaintedMapNode(window());
    Scene& scene = node->scene;
    scene.size = size();
    scene.region = region_;
    scene.land = land_.at(size(), region_, colors.dpr, landColor_, borderColor_, !flying());
    scene.colors = colors;
    scene.dots.clear();
    const QRectF bounds = QRectF(QPointF(), size()).adjusted(-kFrame, -kFrame, kFrame, kFrame);
    // As the meshes draw them: look over look, each in row order, the selected ones last.
    std::vector<Scene::Dot> byLook[kLooks], chosen;
    for (int i : drawn) {
      const VisitorMapSpot& d = dots.spots[size_t(i)];
      const QPointF at = MapCamera::project(region_, size(), d.lat, d.lng);
      if (!bounds.contains(at))
        continue;
      if (!selected.isEmpty() && dots.pins.at(i).id == selected)
        chosen.push_back({at, spriteOf(d.look, true)});
      else
        byLook[d.look].push_back({at, spriteOf(d.look, false)});
    }
    for (const std::vector<Scene::Dot>& look : byLook)
      scene.dots.insert(scene.dots.end(), look.begin(), look.end());
    scene.dots.insert(scene.dots.end(), chosen.begin(), chosen.end());
    node->markDirty(QSGNode::DirtyMaterial);
    return node;
  }
  auto* node = static_cast<MeshMapNode*>(old);
  if (!node)
    node = new MeshMapNode;
  node->show(window(), size(), region_, landColor_, borderColor_, colors, dots, drawn,
             {dots.version, selected, scale, drawn_.pick.stamp()});
  return node;
}
