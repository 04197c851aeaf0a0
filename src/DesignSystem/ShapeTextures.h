#pragma once

#include <QSGNode>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;
class QQuickWindow;
class QSGImageNode;

// Drawn shapes (gradients, bubbles) as textures shared by every item of a window that draws
// the same thing: the first item draws it once with QPainter, the others show the same
// texture, and nothing is repainted while a list scrolls or reuses its rows. A texture lives
// while a node shows it and a little longer (the last few let go are kept, for rows that
// scroll back), and goes with the window's graphics. Used from the render thread only.
class ShapeTextures {
public:
  using Draw = std::function<void(QPainter&, QSize pixels)>;

  // The node showing `key`'s texture over `rect` (item coordinates), drawn by `draw` on an
  // `pixels`-sized transparent image when no node of the window shows it yet. `old` is the
  // node the item returned last time (or null); the result replaces it.
  static QSGNode* node(QQuickWindow* window, QSGNode* old, const QString& key, QSize pixels, const QRectF& rect,
                       const Draw& draw);

  // How many textures the window holds (shown or kept).
  static int count(QQuickWindow* window);
};
