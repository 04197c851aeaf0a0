/*
 * Looks up symbol names in a JSON table and draws their SVG icons as tinted scene graph textures.
 * Symbol::setName() resolves the entry on the item's side; updatePaintNode() then asks the
 * window's SymbolTextures for a texture. A miss there goes to outline(), which caches black
 * pictures for all windows, and from there to Symbol::render() and the shared SVG renderer. One
 * recursive mutex guards renderers and outlines, another guards the map of windows, and each
 * window's own textures are touched without a lock.
 */
#include "DesignSystem/Symbols.h"

#include "DesignSystem/MirroringWatch.h"

#include <QCache>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QSvgRenderer>
#include <QtDebug>
#include <QtMath>

#include <mutex>

namespace {

struct Table {
  QHash<QString, Symbols::Entry> entries;
};

// Loaded on first use and constant afterwards, so it can be read without a lock. If the resource
// cannot be opened the table stays empty and every name counts as unknown.
const Table& table() {
  static const Table loaded = [] {
    Table t;
    QFile file(QStringLiteral(":/symbols/symbols.json"));
    if (!file.open(QIODevice::ReadOnly)) {
      qWarning("[symbol] the symbol table is missing from the resources");
      return t;
    }
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject symbols = root.value(QLatin1String("symbols")).toObject();
    // The value is a path without folder or extension: "bold/x" becomes ":/symbols/bold/x.svg".
    // Each entry starts with Flip::never.
    for (auto it = symbols.begin(); it != symbols.end(); ++it)
      t.entries.insert(it.key(), {QStringLiteral(":/symbols/") + it.value().toString() + QStringLiteral(".svg")});
    // Must run after the entries are filled, since a listed name without an entry is skipped. A
    // name in both lists ends with the later call's value.
    const auto flip = [&](const char* key, Symbols::Flip how) {
      for (const QJsonValue name : root.value(QLatin1String(key)).toArray())
        if (auto found = t.entries.find(name.toString()); found != t.entries.end())
          found->flip = how;
    };
    flip("mirroredInRightToLeft", Symbols::Flip::inRightToLeft);
    flip("mirroredInLeftToRight", Symbols::Flip::inLeftToRight);
    return t;
  }();
  return loaded;
}

// The renderers and outlines are shared by every window, and a threaded scene graph asks for
// them from each window's render thread.
std::recursive_mutex& drawing() {
  // Recursive because the calls nest on one thread: outline() holds it while calling
  // Symbol::render(), which holds it while calling renderer(). A plain mutex would deadlock there.
  static std::recursive_mutex lock;
  return lock;
}

// One parsed renderer per icon, shared by every Symbol.
QSvgRenderer* renderer(const QString& resource) {
  const std::lock_guard hold(drawing());
  static QHash<QString, QSvgRenderer*> renderers;
  QSvgRenderer*& slot = renderers[resource];
  if (!slot)
    slot = new QSvgRenderer(resource);
  return slot;
}

// The black outline of an icon at a pixel size, shared by every Symbol so that a colour change
// only re-tints.
QImage outline(const QString& resource, QSize pixels) {
  const std::lock_guard hold(drawing());
  // Each outline is inserted at the default cost of 1, so the limit is 512 pictures, whatever
  // their size.
  static QCache<QString, QImage> outlines(512);
  const QString key = resource + QLatin1Char('|') + QString::number(pixels.width()) + QLatin1Char('x') +
                      QString::number(pixels.height());
  if (const QImage* hit = outlines.object(key))
    return *hit;
  const QImage drawn = Symbol::render(resource, pixels);
  // The cache owns the copy it is given and may delete it at a later insert, so callers get their
  // own QImage, which shares the pixels.
  outlines.insert(key, new QImage(drawn));
  return drawn;
}

// The tinted textures of one window, by icon, colour and pixel size. Used from the window's
// render thread while the scene graph syncs, so they are kept by window rather than as a child
// of it (the window lives on the GUI thread), and dropped with the window's graphics.
class SymbolTextures {
public:
  static SymbolTextures* of(QQuickWindow* window) {
    const std::lock_guard hold(windowsLock());
    SymbolTextures*& slot = windows()[window];
    if (!slot) {
      slot = new SymbolTextures(window);
      // Runs directly on the emitting thread, so that the textures are deleted where the scene
      // graph used them. The second connection covers a window destroyed with its set still in the
      // map; after a first drop, take() returns null.
      QObject::connect(
          window, &QQuickWindow::sceneGraphInvalidated, window,
          [window] {
            const std::lock_guard hold(windowsLock());
            delete windows().take(window);
          },
          Qt::DirectConnection);
      QObject::connect(window, &QObject::destroyed, [window] {
        const std::lock_guard hold(windowsLock());
        delete windows().take(window);
      });
    }
    return slot;
  }
  QSGTexture* texture(const QString& resource, const QColor& color, QSize pixels) {
    // HexArgb puts the alpha in the key, so a translucent and an opaque version of one colour get
    // separate textures.
    const QString key = resource + QLatin1Char('|') + color.name(QColor::HexArgb) + QLatin1Char('|') +
                        QString::number(pixels.width()) + QLatin1Char('x') + QString::number(pixels.height());
    QSGTexture*& slot = textures_[key];
    if (!slot) {
      // Painting on this image detaches it from the cached outline, which stays black for the next
      // colour.
      QImage tinted = outline(resource, pixels);
      QPainter tint(&tinted);
      // SourceIn keeps the outline's alpha and replaces its colour, so the antialiased edges
      // survive the tint.
      tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
      tint.fillRect(tinted.rect(), color);
      tint.end();
      slot = window_->createTextureFromImage(tinted);
      slot->setFiltering(QSGTexture::Linear);
    }
    return slot;
  }
  ~SymbolTextures() { qDeleteAll(textures_); }

private:
  explicit SymbolTextures(QQuickWindow* window) : window_(window) {}
  static std::mutex& windowsLock() {
    static std::mutex lock;
    return lock;
  }
  static QHash<QQuickWindow*, SymbolTextures*>& windows() {
    static QHash<QQuickWindow*, SymbolTextures*> all;
    return all;
  }
  QQuickWindow* window_;
  QHash<QString, QSGTexture*> textures_;
};

} // namespace

std::optional<Symbols::Entry> Symbols::find(const QString& name) {
  const auto& entries = table().entries;
  const auto it = entries.constFind(name);
  if (it == entries.constEnd())
    return std::nullopt;
  return *it;
}

// The hash has no stable order, hence the sort.
QStringList Symbols::names() {
  QStringList list = table().entries.keys();
  list.sort();
  return list;
}

Symbol::Symbol(QQuickItem* parent) : QQuickItem(parent), mirroring_(new MirroringWatch(this)) {
  // Without this flag the scene graph does not call updatePaintNode().
  setFlag(ItemHasContents);
  setImplicitSize(size_, size_);
  connect(mirroring_, &MirroringWatch::changed, this, [this] { update(); });
}

void Symbol::componentComplete() {
  QQuickItem::componentComplete();
  mirroring_->start();
  // Reports a bad name set while the item was still being created; setName() stays silent until
  // then, so it is logged once.
  if (!name_.isEmpty() && !entry_)
    qWarning().noquote() << "[symbol] not in the symbol table:" << name_;
}

void Symbol::setName(const QString& name) {
  if (name == name_)
    return;
  name_ = name;
  // Resolved before nameChanged is emitted, because `known` shares that signal and reads entry_.
  entry_ = Symbols::find(name);
  if (!name.isEmpty() && !entry_ && isComponentComplete())
    qWarning().noquote() << "[symbol] not in the symbol table:" << name;
  Q_EMIT nameChanged();
  update();
}

void Symbol::setColor(const QColor& color) {
  if (color == color_)
    return;
  color_ = color;
  Q_EMIT colorChanged();
  update();
}

void Symbol::setSize(double size) {
  if (qFuzzyCompare(size, size_))
    return;
  size_ = size;
  setImplicitSize(size, size);
  Q_EMIT sizeChanged();
  update();
}

// Returns a fully transparent image of the asked size when the SVG is not valid. The lock is held
// through the drawing, as the renderer is shared between threads.
QImage Symbol::render(const QString& resource, QSize pixels) {
  const std::lock_guard hold(drawing());
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QSvgRenderer* svg = renderer(resource);
  if (!svg->isValid())
    return image;
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  svg->render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
  return image;
}

void Symbol::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size())
    update();
}

void Symbol::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  // A new pixel ratio changes the pixel size wanted, and another window has its own set of
  // textures.
  if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange)
    update();
}

QSGNode* Symbol::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  if (!entry_ || width() <= 0 || height() <= 0 || !window()) {
    delete old;
    return nullptr;
  }
  // The glyph is a square centred in the item, drawn at the window's pixel density.
  const double side = std::min(width(), height());
  const QRectF target((width() - side) / 2, (height() - side) / 2, side, side);
  const double dpr = window()->effectiveDevicePixelRatio();
  // Rounded up so that the texture is not smaller than its target. An item of 20 x 12.5 at ratio
  // 1.5 has a side of 12.5, a target at (3.75, 0) and 18.75 pixels, so 19 x 19.
  const QSize pixels(qCeil(side * dpr), qCeil(side * dpr));
  auto* node = static_cast<QSGImageNode*>(old);
  if (!node) {
    node = window()->createImageNode();
    // The texture belongs to SymbolTextures and may be shown by other nodes, so deleting this node
    // must leave it alone.
    node->setOwnsTexture(false);
    node->setFiltering(QSGTexture::Linear);
  }
  // Set on each update, since name, colour, size or pixel ratio may have changed; an unchanged
  // combination is only a hash lookup.
  node->setTexture(SymbolTextures::of(window())->texture(entry_->resource, color_, pixels));
  node->setRect(target);
  node->setSourceRect(QRectF(0, 0, pixels.width(), pixels.height()));
  const bool rtl = mirroring_->mirrored();
  const bool flip =
      (entry_->flip == Symbols::Flip::inRightToLeft && rtl) || (entry_->flip == Symbols::Flip::inLeftToRight && !rtl);
  // Mirrors the texture coordinates, so both directions share one texture.
  node->setTextureCoordinatesTransform(flip ? QSGImageNode::MirrorHorizontally : QSGImageNode::NoTransform);
  return node;
}
