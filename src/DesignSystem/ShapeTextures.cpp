/*
 * Draws shapes into textures with QPainter and shares them among the scene graph nodes of one
 * window. ShapeTextures::node() finds or makes a ShapeNode, and when its key changes takes a
 * texture from the window's WindowTextures, which draws on a miss and counts the users. A node
 * gives its key back when it shows another one or is destroyed. A static map behind one mutex
 * holds the WindowTextures of each window; the lock covers that map, not the entries inside.
 */
#include "DesignSystem/ShapeTextures.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <mutex>

namespace {

// The textures of one window by key, with how many nodes show each. Kept by window rather than
// as a child of it (the window lives on the GUI thread, the textures on its render thread).
class WindowTextures {
public:
  static WindowTextures* of(QQuickWindow* window, bool create) {
    const std::lock_guard hold(lock());
    auto it = all().find(window);
    if (it != all().end())
      return *it;
    // Releasing and counting pass false, so a node destroyed after the window's textures were
    // dropped finds nothing instead of making a new, empty set.
    if (!create)
      return nullptr;
    auto* made = new WindowTextures;
    all().insert(window, made);
    // Takes the entry out of the map before deleting it, so whichever signal comes second gets a
    // null pointer and deletes nothing.
    const auto drop = [window] {
      const std::lock_guard hold(lock());
      delete all().take(window);
    };
    // A direct connection runs the drop on the thread that emits the signal, the render thread in
    // a threaded scene graph, where the textures belong; a queued one would run on the GUI thread.
    QObject::connect(window, &QQuickWindow::sceneGraphInvalidated, window, drop, Qt::DirectConnection);
    QObject::connect(window, &QObject::destroyed, drop);
    return made;
  }

  QSGTexture* acquire(QQuickWindow* window, const QString& key, QSize pixels, const ShapeTextures::Draw& draw) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
      QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      {
        // The inner scope ends the painter before the image is handed over as a texture.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter, pixels);
      }
      QSGTexture* texture = window->createTextureFromImage(image);
      texture->setFiltering(QSGTexture::Linear);
      it = entries_.insert(key, {texture, 0});
    }
    // Leaving zero users takes the key off the idle list; otherwise a later eviction could delete
    // a texture that is on show.
    if (it->users++ == 0)
      idle_.removeOne(key);
    return it->texture;
  }

  // The last user's release makes the texture idle rather than deleting it. With 32 idle keys
  // already, the new one makes 33 and the first in the list, idle the longest, is deleted.
  void release(const QString& key) {
    auto it = entries_.find(key);
    if (it == entries_.end() || --it->users > 0)
      return;
    idle_.append(key);
    if (idle_.size() > kKeptIdle) {
      const QString oldest = idle_.takeFirst();
      delete entries_.take(oldest).texture;
    }
  }

  int count() const { return int(entries_.size()); }

  ~WindowTextures() {
    for (const Entry& e : std::as_const(entries_))
      delete e.texture;
  }

private:
  // Textures no node shows, kept for rows that come back; the oldest go first.
  static constexpr qsizetype kKeptIdle = 32;
  struct Entry {
    QSGTexture* texture = nullptr;
    int users = 0;
  };
  static std::mutex& lock() {
    static std::mutex m;
    return m;
  }
  static QHash<QQuickWindow*, WindowTextures*>& all() {
    static QHash<QQuickWindow*, WindowTextures*> windows;
    return windows;
  }
  QHash<QString, Entry> entries_;
  QList<QString> idle_;
};

// Holds its texture for as long as it shows it.
class ShapeNode : public QSGNode {
public:
  ShapeNode(QQuickWindow* window, QSGImageNode* image) : window_(window), image_(image) {
    image_->setFlag(OwnedByParent);
    appendChildNode(image_);
  }
  ~ShapeNode() override { show(QString(), nullptr); }

  QSGImageNode* image() const { return image_; }
  const QString& key() const { return key_; }
  // Expects `texture` to be acquired already under `key`, and gives back the previous key's use.
  // The destructor passes an empty key to do only the giving back.
  void show(const QString& key, QSGTexture* texture) {
    if (!key_.isEmpty())
      if (WindowTextures* textures = WindowTextures::of(window_, false))
        textures->release(key_);
    key_ = key;
    if (texture)
      image_->setTexture(texture);
  }

private:
  QQuickWindow* window_;
  QSGImageNode* image_;
  QString key_;
};

} // namespace

QSGNode* ShapeTextures::node(QQuickWindow* window, QSGNode* old, const QString& key, QSize pixels, const QRectF& rect,
                             const Draw& draw) {
  if (!window || pixels.isEmpty() || rect.isEmpty()) {
    delete old;
    return nullptr;
  }
  auto* node = static_cast<ShapeNode*>(old);
  if (!node) {
    QSGImageNode* image = window->createImageNode();
    image->setOwnsTexture(false);
    image->setFiltering(QSGTexture::Linear);
    node = new ShapeNode(window, image);
  }
  // An unchanged key keeps the texture without calling `draw`, so the key must tell apart
  // everything that alters the picture, pixel size included.
  if (node->key() != key)
    node->show(key, WindowTextures::of(window, true)->acquire(window, key, pixels, draw));
  node->image()->setRect(rect);
  node->image()->setSourceRect(QRectF(0, 0, pixels.width(), pixels.height()));
  return node;
}

int ShapeTextures::count(QQuickWindow* window) {
  const WindowTextures* textures = WindowTextures::of(window, false);
  return textures ? textures->count() : 0;
}
