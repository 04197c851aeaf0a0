#include "DesignSystem/Symbols.h"

#include "DesignSystem/MirroringWatch.h"

#include <QCache>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>
#include <QtDebug>

namespace {

struct Table {
  QHash<QString, Symbols::Entry> entries;
};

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
    for (auto it = symbols.begin(); it != symbols.end(); ++it)
      t.entries.insert(it.key(), {QStringLiteral(":/symbols/") + it.value().toString() + QStringLiteral(".svg")});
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

// One parsed renderer per icon, shared by every Symbol (GUI thread only).
QSvgRenderer* renderer(const QString& resource) {
  static QHash<QString, QSvgRenderer*> renderers;
  QSvgRenderer*& slot = renderers[resource];
  if (!slot)
    slot = new QSvgRenderer(resource);
  return slot;
}

// The black outline of an icon at a pixel size, shared by every Symbol so that a colour change
// only re-tints (GUI thread only).
QImage outline(const QString& resource, QSize pixels) {
  static QCache<QString, QImage> outlines(512);
  const QString key = resource + QLatin1Char('|') + QString::number(pixels.width()) + QLatin1Char('x') +
                      QString::number(pixels.height());
  if (const QImage* hit = outlines.object(key))
    return *hit;
  const QImage drawn = Symbol::render(resource, pixels);
  outlines.insert(key, new QImage(drawn));
  return drawn;
}

} // namespace

std::optional<Symbols::Entry> Symbols::find(const QString& name) {
  const auto& entries = table().entries;
  const auto it = entries.constFind(name);
  if (it == entries.constEnd())
    return std::nullopt;
  return *it;
}

QStringList Symbols::names() {
  QStringList list = table().entries.keys();
  list.sort();
  return list;
}

Symbol::Symbol(QQuickItem* parent) : QQuickPaintedItem(parent), mirroring_(new MirroringWatch(this)) {
  setImplicitSize(size_, size_);
  setAntialiasing(true);
  connect(mirroring_, &MirroringWatch::changed, this, [this] { update(); });
}

void Symbol::componentComplete() {
  QQuickPaintedItem::componentComplete();
  mirroring_->start();
  if (!name_.isEmpty() && !entry_)
    qWarning().noquote() << "[symbol] not in the symbol table:" << name_;
}

void Symbol::setName(const QString& name) {
  if (name == name_)
    return;
  name_ = name;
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

QImage Symbol::render(const QString& resource, QSize pixels) {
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

void Symbol::paint(QPainter* painter) {
  if (!entry_ || width() <= 0 || height() <= 0)
    return;
  // The glyph is a square centred in the item.
  const double side = std::min(width(), height());
  const QRectF target((width() - side) / 2, (height() - side) / 2, side, side);
  const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  const QSize pixels(qCeil(side * dpr), qCeil(side * dpr));
  const QString key = entry_->resource + QLatin1Char('|') + color_.name(QColor::HexArgb) + QLatin1Char('|') +
                      QString::number(pixels.width());
  if (key != tintedKey_) {
    tinted_ = outline(entry_->resource, pixels);
    QPainter tint(&tinted_);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(tinted_.rect(), color_);
    tint.end();
    tintedKey_ = key;
  }
  const bool rtl = mirroring_->mirrored();
  const bool flip =
      (entry_->flip == Symbols::Flip::inRightToLeft && rtl) || (entry_->flip == Symbols::Flip::inLeftToRight && !rtl);
  painter->save();
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  if (flip) {
    painter->translate(width(), 0);
    painter->scale(-1, 1);
  }
  painter->drawImage(target, tinted_);
  painter->restore();
}
